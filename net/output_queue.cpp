#include "net/output_queue.h"

#include <algorithm>
#include <cstring>

namespace net {

void OutputQueue::append(const char* data, std::size_t length) {
    m_size += length;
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
