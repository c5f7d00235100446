/*
 * Checks that bytes leave the queue in the order they went in, whatever the append sizes and
 * however small the drain steps. It also checks that a write after a partial drain lands behind
 * the bytes still queued.
 */
#include "net/output_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace net {
namespace {

std::string pattern(std::size_t length, std::size_t seed) {
    std::string bytes(length, '\0');
    // Values repeat every 251 bytes, which divides neither block size, and each piece gets its own
    // seed, so a block copied out of place shows as a mismatch.
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((seed + i) % 251);
    return bytes;
}

// Takes everything out in pieces of at most `step` bytes.
std::string drainInSteps(OutputQueue& queue, std::size_t step) {
    std::string out;
    while (!queue.empty()) {
        // Capped at frontLength so a take never crosses a block edge; only data blocks are queued
        // in these tests.
        const std::size_t take = std::min(step, queue.frontLength());
        out.append(queue.front(), take);
        queue.consume(take);
    }
    return out;
}

TEST(OutputQueue, KeepsBytesInOrderAcrossBlocks) {
    const std::size_t kBlock = OutputQueue::kBlockSize;
    struct Case {
        const char* name;
        std::vector<std::size_t> appends;
        std::size_t step;
    };
    const Case cases[] = {
        {"small writes share a block", {2, 8, 4, 1000, 1}, 3},
        {"write that exactly fills a block", {kBlock}, 4096},
        {"large write split over blocks", {3 * kBlock + 17}, kBlock},
        {"small write after a large one", {kBlock + 1, 5, 2}, 7777},
        {"writes straddling the minimum block", {4000, 200, 4096, 1}, 100},
    };
    for (const Case& c : cases) {
        OutputQueue queue;
        std::string expected;
        for (std::size_t i = 0; i < c.appends.size(); ++i) {
            const std::string piece = pattern(c.appends[i], i * 31);
            queue.append(piece.data(), piece.size());
            expected += piece;
        }
        EXPECT_EQ(queue.size(), expected.size()) << c.name;
        // The front block must stay within the 1 MiB cap.
        EXPECT_LE(queue.frontLength(), kBlock) << c.name;
        EXPECT_TRUE(drainInSteps(queue, c.step) == expected) << c.name;
        EXPECT_EQ(queue.size(), 0u) << c.name;
    }
}

TEST(OutputQueue, AppendAfterPartialConsumeGoesBehindTheRest) {
    OutputQueue queue;
    queue.append("abcdef", 6);
    queue.consume(4);
    // After consume(4) the block holds "ef" at begin 4, end 6; "gh" goes into its free room after
    // end, so the queue reads "efgh".
    queue.append("gh", 2);
    EXPECT_EQ(queue.size(), 4u);
    EXPECT_EQ(drainInSteps(queue, 1), "efgh");
    // Once empty, a new write starts a fresh queue.
    queue.append("xy", 2);
    EXPECT_EQ(drainInSteps(queue, 10), "xy");
}

}  // namespace
}  // namespace net
