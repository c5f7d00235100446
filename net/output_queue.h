#pragma once
// OutputQueue: bytes waiting to be written to a socket, in order. Data is
// copied in once, into blocks of at most 1 MiB; a block is freed as soon
// as its last byte has been written, so a large reply shrinks as it goes.
// Small writes share a block. Not thread-safe; the owner locks.

#include <cstddef>
#include <deque>
#include <memory>

namespace net {

class OutputQueue {
public:
    static constexpr std::size_t kBlockSize = 1024 * 1024;
    static constexpr std::size_t kMinBlockSize = 4096;

    bool empty() const { return m_blocks.empty(); }
    std::size_t size() const { return m_size; }

    void append(const char* data, std::size_t length);
    // The first unwritten bytes, contiguous; empty() must be false.
    const char* front() const;
    std::size_t frontLength() const;
    // Drops `length` written bytes from the front (at most frontLength()).
    void consume(std::size_t length);
    void clear();

private:
    struct Block {
        std::unique_ptr<char[]> data;
        std::size_t capacity = 0;
        std::size_t begin = 0;  // first unwritten byte
        std::size_t end = 0;    // one past the last stored byte
    };

    std::deque<Block> m_blocks;
    std::size_t m_size = 0;
};

}  // namespace net
