#include "helper/main_loop.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/thread/thread.hpp>
#include <utility>

#include "common/general.h"
#include "platform/env.h"

namespace helper {

std::int32_t fileTimeToMilliseconds(std::uint64_t nFileTime) {
    const std::uint32_t nSeconds = static_cast<std::uint32_t>(nFileTime / 10000000u);
    const std::uint32_t nSecondsMs = nSeconds * 1000u;  // wraps modulo 2^32
    const std::uint32_t nFraction = static_cast<std::uint32_t>((nFileTime % 10000000u) / 10u / 1000u);
    return static_cast<std::int32_t>(nSecondsMs + nFraction);
}

std::uint32_t choosePassMilliseconds(std::optional<int> configured) {
    if (!configured) return kDefaultPassMilliseconds;
    if (*configured < 1 || static_cast<std::uint32_t>(*configured) > kMaxPassMilliseconds) {
        general::outputstderror("helper_pass_ms %d is outside 1..%u, using %u", *configured,
                                kMaxPassMilliseconds, kDefaultPassMilliseconds);
        return kDefaultPassMilliseconds;
    }
    return static_cast<std::uint32_t>(*configured);
}

MainLoop::MainLoop(std::uint32_t nPassMilliseconds, Clock clock, Sleep sleep)
    : m_nPassMilliseconds(nPassMilliseconds), m_clock(std::move(clock)), m_sleep(std::move(sleep)) {}

void MainLoop::run(const Running& running, const Pass& pass) {
    while (running()) {
        pass();
        finishPass();
    }
}

void MainLoop::finishPass() {
    if (!m_bHavePrevious) {
        // The first pass measures from after its own updates: about 0 ms.
        m_nPrevious = m_clock();
        m_bHavePrevious = true;
    }
    const std::int64_t nNow = m_clock();
    const std::uint32_t nElapsed = static_cast<std::uint32_t>(nNow - m_nPrevious);
    m_nPrevious = nNow;

    if (nElapsed >= m_nBudget + m_nPassMilliseconds) {
        m_nBudget = 0;
        return;
    }
    m_nBudget = m_nBudget + m_nPassMilliseconds - nElapsed;
    m_sleep(m_nBudget);
}

MainLoop makeSystemMainLoop(std::uint32_t nPassMilliseconds) {
    return MainLoop(
        nPassMilliseconds,
        [] { return fileTimeToMilliseconds(platform::Env::get().systemTimeAsFileTime()); },
        [](std::uint32_t nMilliseconds) {
            // The main thread is not a Boost thread, so the sleep is never
            // interrupted: the plain sleep of the system, no condition
            // variable behind it.
            boost::this_thread::no_interruption_point::sleep(
                boost::posix_time::milliseconds(nMilliseconds));
        });
}

}  // namespace helper
