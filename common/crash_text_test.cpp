/*
 * Checks CrashText's formatting against the printf results expected for each conversion it
 * understands, its all-or-nothing append at the edge of the buffer, and the fixed names
 * CrashReporter::exceptionName gives exception codes. Each format case runs in a lambda returning
 * the text, so one table drives the comparisons and a failing case is reported by its description.
 */
#include "common/crash_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/crash_reporter.h"

namespace {

struct FormatCase {
    const char* what;
    std::string (*run)();
    const char* expected;
};

// Formats into a fresh 256-character buffer; a text that does not fit gives the empty string,
// since a failed append on an empty text leaves it empty.
template <typename... Args>
std::string formatted(const char* format, Args... args) {
    char buffer[256];
    CrashText text(buffer, sizeof buffer);
    text.append(format, args...);
    return text.text();
}

TEST(CrashTextTest, FormatsLikePrintfForTheConversionsItKnows) {
    const FormatCase cases[] = {
        {"zero-filled hex", [] { return formatted("%08X", 0xC0000094u); }, "C0000094"},
        {"short value widened", [] { return formatted("%08X", 0x5u); }, "00000005"},
        {"64-bit hex", [] { return formatted("%016llX", 0x7FFDEADBEEFull); }, "000007FFDEADBEEF"},
        {"64-bit top bit", [] { return formatted("%016llX", ~0ull); }, "FFFFFFFFFFFFFFFF"},
        {"segment", [] { return formatted("%04X", 0x33u); }, "0033"},
        {"plain decimals", [] { return formatted("%d:%d:%d", 7, 5, 9); }, "7:5:9"},
        {"negative", [] { return formatted("%d", -2147483647 - 1); }, "-2147483648"},
        {"zero-filled negative", [] { return formatted("%05d", -42); }, "-0042"},
        {"unsigned", [] { return formatted("%u", 4294967295u); }, "4294967295"},
        {"zero-filled date", [] { return formatted("%04u%02u%02u", 2026u, 1u, 9u); }, "20260109"},
        {"lower hex", [] { return formatted("0x%llx", 0xABCull); }, "0xabc"},
        {"string padded", [] { return formatted("[%5s]", "ab"); }, "[   ab]"},
        {"null string", [] { return formatted("%s", static_cast<const char*>(nullptr)); },
         "(null)"},
        {"percent", [] { return formatted("100%%"); }, "100%"},
        {"character", [] { return formatted("%c", 'x'); }, "x"},
    };
    for (const FormatCase& c : cases) {
        EXPECT_EQ(c.run(), c.expected) << c.what;
    }
}

TEST(CrashTextTest, AppendsWholeOrNotAtAllAndNeverPastTheBuffer) {
    // Four guard bytes beyond the 16 given to CrashText, filled with '#', reveal any write past
    // the capacity, including partial writes of a failed append.
    char buffer[16 + 4];
    std::memset(buffer, '#', sizeof buffer);
    CrashText text(buffer, 16);
    EXPECT_TRUE(text.append("%s", "0123456789"));
    EXPECT_FALSE(text.append("%s", "ABCDEF"));  // needs 6 of the 5 left
    EXPECT_STREQ(text.text(), "0123456789");
    EXPECT_TRUE(text.append("%s", "ABCDE"));  // exactly fills it
    EXPECT_STREQ(text.text(), "0123456789ABCDE");
    // Of the 16 places, 15 hold text and one the terminating zero, so none is left.
    EXPECT_EQ(text.room(), 0u);
    EXPECT_FALSE(text.append("x"));
    for (std::size_t i = 16; i < sizeof buffer; ++i)
        EXPECT_EQ(buffer[i], '#') << "written past the buffer at " << i;
}

TEST(CrashReporterNames, KnownCodesHaveFixedNamesOthersNone) {
    EXPECT_STREQ(CrashReporter::exceptionName(0xC0000094), "INT_DIVIDE_BY_ZERO");
    EXPECT_STREQ(CrashReporter::exceptionName(0xC00000FD), "STACK_OVERFLOW");
    EXPECT_STREQ(CrashReporter::exceptionName(0x80000003), "BREAKPOINT");
    // Codes without a fixed name, whether close to a named code or a small value, give null.
    EXPECT_EQ(CrashReporter::exceptionName(0xC0000097), nullptr);
    EXPECT_EQ(CrashReporter::exceptionName(6), nullptr);
}

}  // namespace
