#pragma once
// OutputQueue: bytes waiting to be written to a socket, in order. Data is
// copied in once, into blocks of at most 1 MiB; a block is freed as soon
// as its last byte has been written, so a large reply shrinks as it goes.
// Small writes share a block. A file is queued as a block of its own that
// names the open file and holds none of its bytes. Not thread-safe; the
// owner locks.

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
    // The first `length` bytes of the open file `fd`, which the queue now
    // owns and closes.
    void appendFile(int fd, std::size_t length);
    // True when the front block is a file; then frontFile and
    // frontFileOffset say where its unwritten bytes are, else front does.
    bool frontIsFile() const { return m_blocks.front().fd >= 0; }
    int frontFile() const { return m_blocks.front().fd; }
    std::size_t frontFileOffset() const { return m_blocks.front().begin; }
    // The first unwritten bytes, contiguous; empty() must be false.
    const char* front() const;
    std::size_t frontLength() const;
    // Drops `length` written bytes from the front (at most frontLength()).
    void consume(std::size_t length);
    void clear();

private:
    struct Block {
        Block() = default;
        Block(Block&& other) noexcept;
        Block& operator=(Block&& other) noexcept;
        ~Block();

        int fd = -1;  // a file block: its bytes are in the file, not in data
        std::unique_ptr<char[]> data;
        std::size_t capacity = 0;
        std::size_t begin = 0;  // first unwritten byte
        std::size_t end = 0;    // one past the last stored byte
    };

    std::deque<Block> m_blocks;
    std::size_t m_size = 0;
};

}  // namespace net
