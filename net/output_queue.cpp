/*
 * Keeps outgoing bytes as a deque of blocks. append fills the free room of the last data block,
 * then starts new blocks; appendFile adds a block that owns a file descriptor. The writer reads
 * front (or the front file and its offset) and then calls consume, which pops a block once its
 * begin reaches its end. m_size counts every queued byte, file bytes included.
 */
#include "net/output_queue.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include <unistd.h>

namespace net {

// Sets the source's fd to -1 so that only one Block ever closes the file.
OutputQueue::Block::Block(Block&& other) noexcept
    : fd(std::exchange(other.fd, -1)),
      data(std::move(other.data)),
      capacity(other.capacity),
      begin(other.begin),
      end(other.end) {}

OutputQueue::Block& OutputQueue::Block::operator=(Block&& other) noexcept {
    if (this != &other) {
        if (fd >= 0) ::close(fd);
        fd = std::exchange(other.fd, -1);
        data = std::move(other.data);
        capacity = other.capacity;
        begin = other.begin;
        end = other.end;
    }
    return *this;
}

OutputQueue::Block::~Block() {
    if (fd >= 0) ::close(fd);
}

// A zero-length file is closed at once and never queued, so no block is ever queued with begin
// equal to end.
void OutputQueue::appendFile(int fd, std::size_t length) {
    if (length == 0) {
        ::close(fd);
        return;
    }
    Block block;
    block.fd = fd;
    block.end = length;
    m_blocks.push_back(std::move(block));
    m_size += length;
}

void OutputQueue::append(const char* data, std::size_t length) {
    m_size += length;
    if (!m_blocks.empty() && m_blocks.back().fd >= 0 && length > 0) {
        // Bytes after a file go into a block of their own.
        Block block;
        block.capacity = std::max(kMinBlockSize, std::min(kBlockSize, length));
        block.data.reset(new char[block.capacity]);
        m_blocks.push_back(std::move(block));
    }
    if (!m_blocks.empty() && length > 0) {
        Block& last = m_blocks.back();
        const std::size_t room = std::min(last.capacity - last.end, length);
        std::memcpy(last.data.get() + last.end, data, room);
        last.end += room;
        data += room;
        length -= room;
    }
    while (length > 0) {
        Block block;
        // Example: 10 bytes after a file get a 4096-byte block. 3 MiB + 17 bytes on an empty queue
        // become three full 1 MiB blocks and a 4096-byte block holding 17.
        block.capacity = std::max(kMinBlockSize, std::min(kBlockSize, length));
        block.data.reset(new char[block.capacity]);
        block.end = std::min(block.capacity, length);
        std::memcpy(block.data.get(), data, block.end);
        data += block.end;
        length -= block.end;
        m_blocks.push_back(std::move(block));
    }
}

const char* OutputQueue::front() const {
    const Block& first = m_blocks.front();
    return first.data.get() + first.begin;
}

std::size_t OutputQueue::frontLength() const {
    const Block& first = m_blocks.front();
    return first.end - first.begin;
}

// Popping the last byte of a file block destroys the block, which closes its descriptor.
void OutputQueue::consume(std::size_t length) {
    Block& first = m_blocks.front();
    first.begin += length;
    m_size -= length;
    if (first.begin == first.end) m_blocks.pop_front();
}

void OutputQueue::clear() {
    m_blocks.clear();
    m_size = 0;
}

}  // namespace net
