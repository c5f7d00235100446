/*
 * Each test builds WarmFill from a manifest made by listed() and a record text, then checks how
 * many resources it plans to fetch, the order and number of requests next() hands out, the
 * launcher text after each finished() call, and what a fresh WarmFill built from the first one's
 * record() still fetches. Several tests feed one fill's record into the next, so record parsing
 * and writing are checked against each other.
 */
#include "loader/startup/warm_fill.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using loader::WarmFill;

// Both are 64 characters long. Every listed entry carries kHashA; kHashB stands for a resource
// that changed since the record was written.
const std::string kHashA(64, 'a');
const std::string kHashB(64, 'b');

// Entries are named "r/0.png" up to "r/<count-1>.png", all of size 10 and all at kHashA, so only
// the record decides which entries are skipped.
manifest::Manifest listed(const std::string& baseUrl, std::size_t count) {
    manifest::Manifest m;
    m.baseUrl = baseUrl;
    for (std::size_t i = 0; i < count; ++i)
        m.entries.push_back({"r/" + std::to_string(i) + ".png", 10, kHashA});
    return m;
}

// Which resources a fill fetches, given the previous start's record.
TEST(WarmFillTest, FetchesWhatTheRecordDoesNotHoldAtItsHash) {
    const std::string base = "http://op/res/v7/";
    // With four listed: "part fetched" holds r/0 and r/3, so 4 - 2 = 2 remain. The upper-case hash
    // still matches r/1, leaving 3. A different base URL drops the whole record, and damaged lines
    // match nothing, so both leave 4.
    struct Case {
        const char* name;
        std::string record;
        std::size_t expectedTotal;
    } cases[] = {
        {"no record", "", 4},
        {"all fetched",
         "base " + base + "\n" + kHashA + " r/0.png\n" + kHashA + " r/1.png\n" + kHashA +
             " r/2.png\n" + kHashA + " r/3.png\n",
         0},
        {"part fetched", "base " + base + "\n" + kHashA + " r/0.png\n" + kHashA + " r/3.png\n", 2},
        {"other hash", "base " + base + "\n" + kHashB + " r/0.png\n", 4},
        {"upper-case hash in record", "base " + base + "\n" + std::string(64, 'A') + " r/1.png\n",
         3},
        {"other version", "base http://op/res/v6/\n" + kHashA + " r/0.png\n", 4},
        {"damaged lines", "base " + base + "\nxyz r/0.png\n" + kHashA + "r/1.png\n", 4},
    };
    for (const Case& c : cases) {
        WarmFill fill(listed(base, 4), c.record);
        EXPECT_EQ(fill.total(), c.expectedTotal) << c.name;
        EXPECT_EQ(fill.ended(), c.expectedTotal == 0) << c.name;
        // The text is empty only when nothing is to be fetched.
        if (c.expectedTotal == 0) {
            EXPECT_EQ(fill.progressText(), "") << c.name;
        }
    }
}

// At most `limit` outstanding, in the manifest's order, topped up as
// requests end.
TEST(WarmFillTest, KeepsAtMostLimitOutstanding) {
    // A limit of 2 over five entries: the third next() call gets nothing until a request ends.
    WarmFill fill(listed("http://op/v1/", 5), "", 2);
    auto a = fill.next();
    auto b = fill.next();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->name, "r/0.png");
    EXPECT_EQ(b->name, "r/1.png");
    EXPECT_FALSE(fill.next());
    // The freed slot goes to r/2, the next unstarted entry, and r/0 is not handed out again.
    fill.finished(a->name, true);
    auto c = fill.next();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->name, "r/2.png");
    EXPECT_FALSE(fill.next());
    EXPECT_EQ(fill.outstanding(), 2u);
}

// What the launcher shows, step by step, and what the next start skips.
TEST(WarmFillTest, ProgressAndRecord) {
    const std::string base = "http://op/v1/";
    struct Step {
        bool ok;
        const char* expectedText;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        // Only successes enter the record, so this equals the number of failures.
        std::size_t nextTotal;  // what the next start fetches
    } cases[] = {
        {"all ok", {{true, "资源 1/3"}, {true, "资源 2/3"}, {true, "资源 3/3 已就绪"}}, 0},
        {"one fails",
         {{true, "资源 1/3"}, {false, "资源 2/3"}, {true, "资源 2/3，1 个失败，下次启动重试"}},
         1},
        {"all fail",
         {{false, "资源 1/3"}, {false, "资源 2/3"}, {false, "资源 0/3，3 个失败，下次启动重试"}},
         3},
    };
    for (const Case& c : cases) {
        // A limit of 1 makes each step exactly one next() and finished() pair. The count shown
        // while running includes failures, as in "2/3" after one success and one failure. At the
        // end it counts only successes: 2 ok and 1 failed gives "2/3，1 个失败".
        WarmFill fill(listed(base, 3), "", 1);
        EXPECT_EQ(fill.progressText(), "资源 0/3") << c.name;
        for (const Step& step : c.steps) {
            auto entry = fill.next();
            ASSERT_TRUE(entry) << c.name;
            fill.finished(entry->name, step.ok);
            EXPECT_EQ(fill.progressText(), step.expectedText) << c.name;
        }
        EXPECT_TRUE(fill.ended()) << c.name;
        EXPECT_FALSE(fill.next()) << c.name;
        WarmFill again(listed(base, 3), fill.record(), 1);
        EXPECT_EQ(again.total(), c.nextTotal) << c.name;
    }
}

// A fill stopped part-way (loader ends) keeps what it fetched; the rest is
// fetched at the next start.
TEST(WarmFillTest, StoppedFillResumes) {
    const std::string base = "http://op/v1/";
    // r/1 is still outstanding when the record is taken, so the record holds only r/0. The next
    // start fetches three, beginning with r/1 because manifest order is kept.
    WarmFill fill(listed(base, 4), "", 3);
    auto a = fill.next();
    auto b = fill.next();
    fill.finished(a->name, true);
    WarmFill again(listed(base, 4), fill.record());
    EXPECT_EQ(again.total(), 3u);
    auto first = again.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name, b->name);
}

}  // namespace
