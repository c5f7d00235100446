/*
 * Checks CIni::Parse against a table of small texts, each named for the rule it shows. Also checks
 * the file-loading CIni on texts written to a temporary directory. The table runs as one
 * parameterised test whose instances carry the case names, so a failure points to the broken rule.
 */
#include "update/ini.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace {

using Sections = CIni::Sections;

struct ParseCase {
    const char* name;
    std::string content;
    Sections expected;
};

// The case's name says which case failed; its bytes would say nothing.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

// With "k=" in front, 1021 bytes make a 1023-byte line; the expected result shows the reader
// returns that much and then gives "y=z" as a line of its own.
const std::string kLongValue(1021, 'x');

// The length rule shows in several cases: "a=" and "x=" are dropped while "ab=" keeps an empty
// value. In the CRLF case, "a=" before CR LF is dropped too, so the CR does not count. The NUL
// case's 15 bytes include the NUL and the final line feed, and the text after the NUL is not read
// as a key.
const ParseCase kParseCases[] = {
    {"blanks around equals and a trailing comment",
     "[URL]\nurl_update = http://h/u ; the update server\n",
     {{"URL", {{"url_update", "http://h/u"}}}}},
    {"value ends at the first blank, tab or semicolon",
     "[S]\na=\tv w\nb=v;c\nc=v\td\n",
     {{"S", {{"a", "v"}, {"b", "v"}, {"c", "v"}}}}},
    {"trailing blanks of the key are removed", "[S]\nkey \t = v\n", {{"S", {{"key", "v"}}}}},
    {"comment and indented lines are ignored",
     "[S]\n;a=1\n/b=2\n c=3\n\td=4\n=e5\n\\f=6\ng=7\n",
     {{"S", {{"g", "7"}}}}},
    {"short lines are skipped", "[S]\na=\nab=\nabc\nx=1\n", {{"S", {{"ab", ""}, {"x", "1"}}}}},
    {"a two-character last line without line end is skipped", "[S]\nx=", {{"S", {}}}},
    {"a line without equals is ignored", "[S]\nnovalue here\n", {{"S", {}}}},
    {"the last line of a key wins", "[S]\na=1\na=2\n", {{"S", {{"a", "2"}}}}},
    {"a repeated section replaces the earlier block",
     "[S]\na=1\nb=2\n[T]\nc=3\n[S]\nd=4\n",
     {{"S", {{"d", "4"}}}, {"T", {{"c", "3"}}}}},
    {"lines before the first header are ignored", "a=1\nb=2\n[S]\nc=3\n", {{"S", {{"c", "3"}}}}},
    {"an empty header opens a section whose keys are dropped",
     "[]\na=1\n[S]\nb=2\n",
     {{"", {}}, {"S", {{"b", "2"}}}}},
    {"a bracket line without closing bracket is a key line",
     "[S]\n[abc=1\n",
     {{"S", {{"[abc", "1"}}}}},
    {"the header name is untrimmed and text after it ignored",
     "[ S ] trailing\nk=v\n",
     {{" S ", {{"k", "v"}}}}},
    {"CRLF line ends count as one line feed",
     "[S]\r\nkey=val\r\na=\r\n",
     {{"S", {{"key", "val"}}}}},
    {"a line longer than the buffer is read as two lines",
     "[S]\nk=" + kLongValue + "y=z\n",
     {{"S", {{"k", kLongValue}, {"y", "z"}}}}},
    {"an embedded NUL ends the line", std::string("[S]\nk=v\0junk=1\n", 15), {{"S", {{"k", "v"}}}}},
    {"empty text", "", {}},
};

class IniParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(IniParseTest, GivesTheExpectedSections) {
    EXPECT_EQ(CIni::Parse(GetParam().content), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Rules, IniParseTest, ::testing::ValuesIn(kParseCases),
                         [](const ::testing::TestParamInfo<ParseCase>& info) {
                             std::string name;
                             // gtest accepts only letters, digits and underscores in test names,
                             // so every other character of a case name becomes "_".
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST(IniFileTest, LoadsTheFileAsParseReadsItsText) {
    testsupport::TempDir dir;
    // The text uses CRLF line ends, and the expected count of 2 shows that both UpdateFiles keys
    // survive them.
    const std::string content =
        "[Version]\r\nversion = 1.0.4\r\n[UpdateFiles]\r\n2=b.dll\r\n1=a.exe\r\n";
    dir.writeFile("update.ini", content);
    CIni ini(dir.file("update.ini"));
    EXPECT_EQ(ini.GetFileName(), dir.file("update.ini"));
    EXPECT_EQ(ini.GetValue("Version", "version"), std::optional<std::string>("1.0.4"));
    EXPECT_TRUE(ini.HasSection("UpdateFiles"));
    EXPECT_EQ(ini.GetKeyCount("UpdateFiles"), 2);
}

TEST(IniFileTest, MissingFileGivesAnEmptyObject) {
    testsupport::TempDir dir;
    CIni ini(dir.file("absent.ini"));
    EXPECT_FALSE(ini.HasSection("URL"));
    EXPECT_EQ(ini.GetValue("URL", "url_update"), std::nullopt);
    EXPECT_EQ(ini.GetKeyCount("URL"), 0);
}

TEST(IniFileTest, KeysAreOrderedByteWise) {
    testsupport::TempDir dir;
    dir.writeFile("order.ini", "[S]\nb=2\n\xC3\xA4=4\nB=1\na=3\n10=x\n9=y\n");
    CIni ini(dir.file("order.ini"));
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"10", "x"}, {"9", "y"}, {"B", "1"}, {"a", "3"}, {"b", "2"}, {"\xC3\xA4", "4"}};
    ASSERT_EQ(ini.GetKeyCount("S"), static_cast<int>(expected.size()));
    for (int i = 0; i < ini.GetKeyCount("S"); ++i) {
        std::string key, value;
        ASSERT_TRUE(ini.GetKeyAt("S", i, key, value));
        EXPECT_EQ(std::make_pair(key, value), expected[static_cast<std::size_t>(i)]) << i;
    }
    std::string key, value;
    // Position GetKeyCount is one past the end, so it must fail just as -1 and an absent section
    // do.
    EXPECT_FALSE(ini.GetKeyAt("S", ini.GetKeyCount("S"), key, value));
    EXPECT_FALSE(ini.GetKeyAt("S", -1, key, value));
    EXPECT_FALSE(ini.GetKeyAt("T", 0, key, value));
    EXPECT_EQ(ini.GetValue("S", "c"), std::nullopt);
    EXPECT_EQ(ini.GetValue("T", "a"), std::nullopt);
}

}  // namespace
