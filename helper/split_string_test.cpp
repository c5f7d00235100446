/*
 * Checks splitString against a table of texts and delimiters, each run as its own parameterised
 * case, and adds two direct tests: it appends rather than replaces, and it keeps embedded zero
 * bytes.
 */
#include "helper/split_string.h"

#include <gtest/gtest.h>

namespace {

struct SplitCase {
    const char* text;
    const char* delimiter;
    std::vector<std::string> pieces;
};

// GoogleTest calls this to name a failing parameter, showing the text and delimiter instead of the
// struct's raw bytes.
void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << "[" << c.text << "] split on [" << c.delimiter << "]";
}

class SplitStringTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitStringTest, YieldsThePieces) {
    const SplitCase& c = GetParam();
    std::vector<std::string> vecOut;
    splitString(vecOut, c.text, c.delimiter);
    EXPECT_EQ(vecOut, c.pieces) << "text [" << c.text << "] delimiter [" << c.delimiter << "]";
}

// The multi-character cases show the two rules: "YXYab" loses Y, X and Y one by one at the start,
// but in "aXbXYc" the lone X stays inside a piece because only the whole XY cuts.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitStringTest,
    ::testing::Values(SplitCase{"", ",", {}}, SplitCase{",", ",", {}}, SplitCase{",,,", ",", {}},
                      SplitCase{"a", ",", {"a"}},
                      SplitCase{"getfile,ui/a.swf", ",", {"getfile", "ui/a.swf"}},
                      SplitCase{"getfile,,ui/a.swf", ",", {"getfile", "ui/a.swf"}},
                      SplitCase{",a,,b,", ",", {"a", "b"}},
                      SplitCase{"http://h/ver7/", "/", {"http:", "h", "ver7"}},
                      SplitCase{"http://h/ver7", "/", {"http:", "h", "ver7"}},
                      SplitCase{"res/ui/icons/a.png", "/", {"res", "ui", "icons", "a.png"}},
                      // Several characters: the whole delimiter cuts, its characters alone
                      // do not (except at the very start).
                      SplitCase{"abXYcd", "XY", {"ab", "cd"}},
                      SplitCase{"aXbXYc", "XY", {"aXb", "c"}}, SplitCase{"XabXY", "XY", {"ab"}},
                      SplitCase{"YXYab", "XY", {"ab"}}, SplitCase{"abXYXYcd", "XY", {"ab", "cd"}},
                      SplitCase{"abXYX", "XY", {"ab", "X"}},
                      // An empty delimiter must not loop forever.
                      SplitCase{"abc", "", {"abc"}}));

TEST(SplitString, AppendsToWhatIsThere) {
    // Pre-filled to prove vecOut is not cleared first.
    std::vector<std::string> vecOut{"x"};
    splitString(vecOut, "a,b", ",");
    EXPECT_EQ(vecOut, (std::vector<std::string>{"x", "a", "b"}));
}

TEST(SplitString, KeepsZeroBytesInsidePieces) {
    std::vector<std::string> vecOut;
    // The length 5 keeps the zero byte, where a char pointer constructor would stop at it.
    splitString(vecOut, std::string("a\0b,c", 5), ",");
    EXPECT_EQ(vecOut, (std::vector<std::string>{std::string("a\0b", 3), "c"}));
}

}  // namespace
