/*
 * Tests manifest::parse on a table of texts, each either accepted or rejected at a given line,
 * then checks the values a read keeps. It also checks that text made by manifest::format reads
 * back to equal values. Every case text builds on a two-line header: a version line, then a base
 * line. Each entry after it is a hash, a size and a name, separated by single spaces.
 */
#include "manifest/manifest.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

// Sixty-four lower-case hex digits, the length a hash must have; the "short hash" case shows 63
// digits are refused.
const std::string kHashA(64, 'a');
// The same length in upper case: parse accepts it but stores the hash as lowerHex gives it.
const std::string kHashUpper = "ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789";
const std::string kHead = "kestavar-manifest 1\nbase http://game.example/res/v7/\n";

struct Case {
    const char* label;
    std::string text;
    bool valid;
    std::size_t faultLine;  // when not valid
};

// Prints only the label, so a failure shows the case name instead of texts that may hold zero
// bytes.
std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << c.label;
}

class ManifestParse : public ::testing::TestWithParam<Case> {};

// A rejected text must give both its line and a non-empty error; accepted values are checked in
// the tests below.
TEST_P(ManifestParse, AcceptsOnlyTheFormat) {
    const Case& c = GetParam();
    const manifest::Parsed parsed = manifest::parse(c.text);
    EXPECT_EQ(parsed.manifest.has_value(), c.valid) << parsed.error;
    if (!c.valid) {
        EXPECT_EQ(parsed.line, c.faultLine);
        EXPECT_FALSE(parsed.error.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ManifestParse,
    ::testing::Values(
        Case{"empty list", kHead, true, 0},
        Case{"one entry", kHead + kHashA + " 10 ui/a.png\n", true, 0},
        Case{"last line without newline", kHead + kHashA + " 10 ui/a.png", true, 0},
        Case{"name with a space", kHead + kHashA + " 0 ui/my pic.png\n", true, 0},
        Case{"largest size", kHead + kHashA + " 18446744073709551615 a\n", true, 0},
        Case{"nothing", "", false, 1},
        Case{"other format version", "kestavar-manifest 2\nbase http://g/v/\n", false, 1},
        Case{"windows line ends", "kestavar-manifest 1\r\nbase http://g/v/\r\n", false, 1},
        Case{"no base line", "kestavar-manifest 1\n", false, 2},
        Case{"base without a trailing slash", "kestavar-manifest 1\nbase http://g/v7\n", false, 2},
        Case{"base of another scheme", "kestavar-manifest 1\nbase ftp://g/v7/\n", false, 2},
        Case{"base without host", "kestavar-manifest 1\nbase http:///v7/\n", false, 2},
        Case{"base with a comma", "kestavar-manifest 1\nbase http://g/a,b/\n", false, 2},
        Case{"base with a space", "kestavar-manifest 1\nbase http://g/a b/\n", false, 2},
        Case{"blank line", kHead + "\n", false, 3},
        Case{"short hash", kHead + std::string(63, 'a') + " 1 a\n", false, 3},
        Case{"non-hex hash", kHead + std::string(63, 'a') + "g 1 a\n", false, 3},
        Case{"size with sign", kHead + kHashA + " +1 a\n", false, 3},
        Case{"size with leading zero", kHead + kHashA + " 01 a\n", false, 3},
        Case{"size beyond 64 bits", kHead + kHashA + " 18446744073709551616 a\n", false, 3},
        Case{"no name", kHead + kHashA + " 1 \n", false, 3},
        Case{"no size", kHead + kHashA + " a\n", false, 3},
        Case{"two spaces after hash", kHead + kHashA + "  1 a\n", false, 3},
        Case{"absolute name", kHead + kHashA + " 1 /etc/passwd\n", false, 3},
        Case{"dot-dot piece", kHead + kHashA + " 1 ui/../../x\n", false, 3},
        Case{"dot piece", kHead + kHashA + " 1 ./x\n", false, 3},
        Case{"doubled slash", kHead + kHashA + " 1 ui//x\n", false, 3},
        Case{"trailing slash", kHead + kHashA + " 1 ui/\n", false, 3},
        Case{"backslash", kHead + kHashA + " 1 ui\\x\n", false, 3},
        Case{"comma in name", kHead + kHashA + " 1 a,b\n", false, 3},
        Case{"carriage return in name", kHead + kHashA + " 1 a\r\n", false, 3},
        Case{"zero byte in name", kHead + kHashA + " 1 a" + std::string(1, '\0') + "\n", false, 3},
        Case{"name listed twice", kHead + kHashA + " 1 a\n" + kHashA + " 2 a\n", false, 4}),
    [](const ::testing::TestParamInfo<Case>& info) {
        // Builds the test name from the label, with each non-alphanumeric byte turned into '_',
        // e.g. "dot-dot piece" gives "dot_dot_piece".
        std::string name;
        for (const char* p = info.param.label; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

// The last entry lacks a newline and its name has a space. find matches a whole name exactly and
// by case, so neither a prefix nor "UI/" matches.
TEST(ManifestRead, KeepsTheListedValuesWithHashesInLowerCase) {
    const manifest::Parsed parsed =
        manifest::parse(kHead + kHashUpper + " 1234 ui/hero.png\n" + kHashA + " 0 level one.json");
    ASSERT_TRUE(parsed.manifest.has_value()) << parsed.error;
    const manifest::Manifest& read = *parsed.manifest;
    EXPECT_EQ(read.baseUrl, "http://game.example/res/v7/");
    ASSERT_EQ(read.entries.size(), 2u);
    EXPECT_EQ(read.entries[0].name, "ui/hero.png");
    EXPECT_EQ(read.entries[0].size, 1234u);
    EXPECT_EQ(read.entries[0].sha256, manifest::lowerHex(kHashUpper));
    ASSERT_NE(read.find("level one.json"), nullptr);
    EXPECT_EQ(read.find("level one.json")->size, 0u);
    EXPECT_EQ(read.find("level"), nullptr);
    EXPECT_EQ(read.find("UI/hero.png"), nullptr);
}

// The base uses another scheme and a port, unlike the header's. Entries are compared whole, so
// name, size and hash must all survive format and parse.
TEST(ManifestRead, WrittenTextReadsBackTheSame) {
    manifest::Manifest written;
    written.baseUrl = "https://cdn.example:8443/game/v12/";
    written.entries = {{"a.swf", 5, kHashA}, {"ui/b c.png", 7, manifest::lowerHex(kHashUpper)}};
    const manifest::Parsed parsed = manifest::parse(manifest::format(written));
    ASSERT_TRUE(parsed.manifest.has_value()) << parsed.error;
    EXPECT_EQ(parsed.manifest->baseUrl, written.baseUrl);
    EXPECT_EQ(parsed.manifest->entries, written.entries);
}

}  // namespace
