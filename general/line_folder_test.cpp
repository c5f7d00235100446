/*
 * Replays copies of one line at chosen instants through admit, then drains with everything and
 * compares what was written and what was owed. Times are passed in, so no case waits on the real
 * clock. A second test checks that channel and text each make a separate place, and that a plain
 * drain returns only an idle place that owes a count.
 */
#include "general/line_folder.h"

#include <gtest/gtest.h>

namespace {

using general::LineFolder;
using std::chrono::milliseconds;

// Copies of one line at given times: what is written, and what the end of
// the process still writes.
TEST(LineFolderTest, CopiesBeyondTheBurstBecomeOneCountPerSecond) {
    const std::string text = "IF_NOT(x) in y, 1";
    const auto burst = LineFolder::kBurst;
    const struct {
        const char* what;
        std::vector<int> atMs;  // arrival times of the copies
        std::vector<std::string> written;
        std::vector<std::string> atEnd;
    } cases[] = {
        {"one copy", {0}, {text}, {}},
        {"copies a second apart", {0, 1000, 2000}, {text, text, text}, {}},
        {"a burst of twice the limit",
         std::vector<int>(2 * burst, 5),
         std::vector<std::string>(burst, text),
         {LineFolder::folded(text, burst)}},
        {"the flood goes on into the next second",
         [&] {
             // 23 copies at 10 ms and one at 1010 ms: 20 are written, 3 are held, and the late
             // copy carries 3 + 1 = 4, so nothing is owed at the end.
             std::vector<int> t(burst + 3, 10);
             t.push_back(1010);
             return t;
         }(),
         [&] {
             std::vector<std::string> w(burst, text);
             w.push_back(LineFolder::folded(text, 4));
             return w;
         }(),
         {}},
    };
    for (const auto& c : cases) {
        LineFolder folder;
        // An hour past the clock's zero point keeps every instant well after the default
        // m_lastDrain.
        const auto start = LineFolder::Clock::time_point() + std::chrono::hours(1);
        std::vector<std::string> written;
        for (int ms : c.atMs) {
            std::string line;
            if (folder.admit("iferr", text, start + milliseconds(ms), line))
                written.push_back(line);
        }
        EXPECT_EQ(written, c.written) << c.what;
        std::vector<std::string> atEnd;
        // Draining everything at the last arrival time makes idleness irrelevant; every debt comes
        // back.
        for (const auto& owed : folder.drain(start + milliseconds(c.atMs.back()), true)) {
            EXPECT_EQ(owed.first, "iferr");
            atEnd.push_back(owed.second);
        }
        EXPECT_EQ(atEnd, c.atEnd) << c.what;
    }
}

TEST(LineFolderTest, ChannelsAndTextsAreSeparatePlaces) {
    LineFolder folder;
    const auto now = LineFolder::Clock::now();
    std::string line;
    for (std::uint64_t i = 0; i < LineFolder::kBurst; ++i)
        ASSERT_TRUE(folder.admit("a", "x", now, line));
    EXPECT_FALSE(folder.admit("a", "x", now, line));
    EXPECT_TRUE(folder.admit("b", "x", now, line));
    EXPECT_TRUE(folder.admit("a", "y", now, line));
    // An idle place gives its count back a second later.
    const auto owed = folder.drain(now + milliseconds(1000), false);
    ASSERT_EQ(owed.size(), 1u);
    EXPECT_EQ(owed[0].second, LineFolder::folded("x", 1));
}

}  // namespace
