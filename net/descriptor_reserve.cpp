/*
 * Keeps one spare descriptor open on /dev/null from construction to destruction, so spend() can
 * briefly free it for another use.
 */
#include "net/descriptor_reserve.h"

#include <fcntl.h>
#include <unistd.h>

namespace net {

DescriptorReserve::DescriptorReserve() {
    take();
}

DescriptorReserve::~DescriptorReserve() {
    release();
}

void DescriptorReserve::take() {
    if (m_fd < 0) m_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

void DescriptorReserve::release() {
    if (m_fd >= 0) ::close(m_fd);
    // Marking the slot empty lets the next take() open a fresh descriptor.
    m_fd = -1;
}

}  // namespace net
