/*
 * Tests Value and quoteSql: quoting, a new value's defaults, literals for each mix of null, value
 * type and field type, leading-number parsing, and timestamp display under a fixture that pins TZ
 * to UTC so local time is predictable.
 */
#include "sql/value.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace sql {
namespace {

// The type is set before assignText, which leaves it as is, so the helper yields a non-null value
// of any type.
Value textValue(const std::string& text, FieldType type = none) {
    Value value;
    value.type = type;
    value.assignText(text);
    return value;
}

TEST(QuoteSql, DoublesEverySingleQuote) {
    const struct {
        const char* raw;
        const char* quoted;
    } cases[] = {
        {"", ""},       {"plain", "plain"},   {"O'Brien", "O''Brien"},      {"'", "''"},
        {"''", "''''"}, {"a'b'c", "a''b''c"}, {"\"double\"", "\"double\""},
    };
    for (const auto& c : cases) EXPECT_EQ(quoteSql(c.raw), c.quoted) << c.raw;
}

TEST(Value, NewValueIsNullTextlessAndUntyped) {
    Value value;
    EXPECT_TRUE(value.isNull);
    EXPECT_EQ(value.text, "");
    EXPECT_EQ(value.type, none);
}

TEST(Value, AssignTextClearsNullAndKeepsType) {
    Value value;
    value.type = timestamp;
    value.assignText("12");
    EXPECT_FALSE(value.isNull);
    EXPECT_EQ(value.text, "12");
    EXPECT_EQ(value.type, timestamp);
}

TEST(Value, SqlLiteral) {
    Value null;
    Value nullTimestamp;
    nullTimestamp.type = timestamp;
    // Null wins over every type; after that the field type decides, so text quotes, a timestamp
    // value is cut to its number, and anything else, an out-of-range type code included, passes
    // through bare.
    const struct {
        const char* what;
        Value value;
        FieldType fieldType;
        const char* literal;
    } cases[] = {
        {"null in a text field", null, text, "null"},
        {"null in an integer field", null, integer, "null"},
        {"null timestamp", nullTimestamp, timestamp, "null"},
        {"empty text", textValue(""), text, "''"},
        {"quote doubled", textValue("O'Brien"), text, "'O''Brien'"},
        {"integer unquoted", textValue("42"), integer, "42"},
        {"untyped field unquoted", textValue("abc"), none, "abc"},
        {"unknown type code unquoted", textValue("x y"), static_cast<FieldType>(3), "x y"},
        {"timestamp 0 unquoted", textValue("0", timestamp), timestamp, "0"},
        {"timestamp written as its number", textValue("1700000000junk", timestamp), integer,
         "1700000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value.sqlLiteral(c.fieldType), c.literal) << c.what;
}

TEST(Value, ToInt64ReadsTheLeadingNumber) {
    // strtoll stops at the first non-digit and gives 0 when no digit leads; the two extremes come
    // back as exactly INT64_MAX and INT64_MIN.
    const struct {
        const char* text;
        std::int64_t number;
    } cases[] = {
        {"0", 0},
        {"42", 42},
        {"-7", -7},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
    };
    for (const auto& c : cases) EXPECT_EQ(textValue(c.text).toInt64(), c.number) << c.text;

    Value null;
    null.text = "99";  // ignored while null
    EXPECT_EQ(null.toInt64(), 0);
}

class UtcTimestamp : public ::testing::Test {
protected:
    // tzset makes localtime_r use the changed TZ; TearDown restores the earlier value, or removes
    // TZ when there was none, so later tests see the original zone.
    void SetUp() override {
        const char* old = std::getenv("TZ");
        m_hadTz = old != nullptr;
        if (m_hadTz) m_oldTz = old;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override {
        if (m_hadTz)
            setenv("TZ", m_oldTz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_hadTz = false;
    std::string m_oldTz;
};

TEST_F(UtcTimestamp, ShownAsLocalTime) {
    // 86399 is one second short of a day, so 23:59 on the first day; -86400 is a whole day
    // earlier; garbage parses to 0 and shows as time 0.
    const struct {
        const char* stored;
        const char* shown;
    } cases[] = {
        {"0", "01-01-1970 00:00, Thu"},          {"86399", "01-01-1970 23:59, Thu"},
        {"1700000000", "14-11-2023 22:13, Tue"}, {"-86400", "31-12-1969 00:00, Wed"},
        {"garbage", "01-01-1970 00:00, Thu"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(textValue(c.stored, timestamp).toText(), c.shown) << c.stored;

    // toText does not check isNull: toInt64 gives 0, so a null timestamp shows as time 0, not as
    // an empty string.
    Value null;
    null.type = timestamp;
    EXPECT_EQ(null.toText(), "01-01-1970 00:00, Thu");
}

// The field's type decides quoting before the value's own type.
TEST_F(UtcTimestamp, TimestampInATextFieldIsQuotedAsShown) {
    EXPECT_EQ(textValue("0", timestamp).sqlLiteral(text), "'01-01-1970 00:00, Thu'");
}

TEST_F(UtcTimestamp, UnconvertibleTimestampShowsEmpty) {
    // Far beyond any representable year.
    EXPECT_EQ(textValue("9223372036854775807", timestamp).toText(), "");
}

TEST(Value, OtherTypesShowTheStoredText) {
    EXPECT_EQ(textValue("1700000000", integer).toText(), "1700000000");
    EXPECT_EQ(textValue("O'Brien", text).toText(), "O'Brien");
}

}  // namespace
}  // namespace sql
