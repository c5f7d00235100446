/*
 * run calls the caller's pass and hands what it left to finishPass, which either gives an idle
 * pass to the idle wait or measures the time since the previous pass on the injected clock and
 * sleeps what is left of the budget. Clock, sleep and idle wait come from the caller, so tests can
 * drive them with simulated time; makeSystemMainLoop supplies the system ones.
 */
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
    // 10,000 ticks make a millisecond, so 5,000,000 ticks past the whole second give 500 ms.
    const std::uint32_t nFraction =
        static_cast<std::uint32_t>((nFileTime % 10000000u) / 10u / 1000u);
    return static_cast<std::int32_t>(nSecondsMs + nFraction);
}

std::uint32_t choosePassMilliseconds(std::optional<int> configured) {
    if (!configured) return kDefaultPassMilliseconds;
    if (*configured < 0 || static_cast<std::uint32_t>(*configured) > kMaxPassMilliseconds) {
        general::outputstderror("helper_pass_ms %d is outside 0..%u, using %u", *configured,
                                kMaxPassMilliseconds, kDefaultPassMilliseconds);
        return kDefaultPassMilliseconds;
    }
    return static_cast<std::uint32_t>(*configured);
}

MainLoop::MainLoop(std::uint32_t nPassMilliseconds, Clock clock, Sleep sleep, IdleWait idleWait)
    : m_passMilliseconds(nPassMilliseconds),
      m_clock(std::move(clock)),
      m_sleep(std::move(sleep)),
      m_idleWait(std::move(idleWait)) {}

void MainLoop::run(const Running& running, const Pass& pass) {
    while (running()) finishPass(pass());
}

void MainLoop::finishPass(PassWork work) {
    const bool bOnDemand = m_passMilliseconds == 0;
    const bool bIdle = work == PassWork::None || (bOnDemand && work == PassWork::Waiting);
    if (bIdle && m_idleWait) {
        m_idleWait();
        // The pace starts again with the pass that handles what arrived.
        m_havePrevious = false;
        m_budget = 0;
        return;
    }
    if (bOnDemand) return;
    if (!m_havePrevious) {
        // The first pass measures from after its own updates: about 0 ms.
        m_previous = m_clock();
        m_havePrevious = true;
    }
    const std::int64_t nNow = m_clock();
    // The 64-bit difference cast to 32 bits is the modular difference, so a reading that wrapped
    // past the int32 maximum still gives the true step. A clock set back gives a huge value, which
    // counts as an overrun.
    const std::uint32_t nElapsed = static_cast<std::uint32_t>(nNow - m_previous);
    m_previous = nNow;

    if (nElapsed >= m_budget + m_passMilliseconds) {
        m_budget = 0;
        return;
    }
    // E.g. budget 50 after the first pass, then a 50 ms sleep and 10 ms of updates: elapsed 60,
    // and the new budget is 50 + 50 - 60 = 40.
    m_budget = m_budget + m_passMilliseconds - nElapsed;
    m_sleep(m_budget);
}

MainLoop makeSystemMainLoop(std::uint32_t nPassMilliseconds, MainLoop::IdleWait idleWait,
                            platform::Env& env) {
    // The clock lambda keeps env by reference, so env must outlive the returned loop.
    return MainLoop(
        nPassMilliseconds, [&env] { return fileTimeToMilliseconds(env.systemTimeAsFileTime()); },
        [](std::uint32_t nMilliseconds) {
            // The main thread is not a Boost thread, so the sleep is never
            // interrupted: the plain sleep of the system, no condition
            // variable behind it.
            boost::this_thread::no_interruption_point::sleep(
                boost::posix_time::milliseconds(nMilliseconds));
        },
        std::move(idleWait));
}

}  // namespace helper
