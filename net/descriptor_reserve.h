#pragma once
// DescriptorReserve: one descriptor held back (an open /dev/null), so that
// a process that has run out of descriptors can still accept a connection
// it cannot serve, and close it. Without it such a connection stays queued
// on the listener: its client waits forever, and the listener reports it
// again and again. One thread uses a reserve.

namespace net {

class DescriptorReserve {
public:
    // Takes the reserve; a process already out of descriptors starts
    // without one and takes it at the next spend.
    DescriptorReserve();
    ~DescriptorReserve();
    DescriptorReserve(const DescriptorReserve&) = delete;
    DescriptorReserve& operator=(const DescriptorReserve&) = delete;

    // Frees the held descriptor for `use`, then takes it again. False (and
    // `use` not run) when none was held and none can be taken now.
    template <typename Use>
    bool spend(Use use) {
        if (m_fd < 0) take();
        if (m_fd < 0) return false;
        release();
        use();
        take();
        return true;
    }
    bool held() const { return m_fd >= 0; }

private:
    void take();
    void release();

    int m_fd = -1;
};

}  // namespace net
