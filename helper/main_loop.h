#pragma once
// The fixed-rate main loop of the cache server: one pass (the connection
// manager's and the resource manager's updates) every pass length, on
// average. A sleep budget carries the remainder of each pass into the next
// sleep, so a pass that runs long or a sleep that wakes late is made up
// by the next sleep; a pass that overruns the whole budget starts the next
// one at once and the budget starts again from 0.

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/env.h"

namespace helper {

constexpr std::uint32_t kDefaultPassMilliseconds = 50;
constexpr std::uint32_t kMaxPassMilliseconds = 10000;

// The pass length from its optional setting: the default when it is absent;
// a value outside 0..kMaxPassMilliseconds is reported on the error output
// and the default is used. 0 means passes on demand.
std::uint32_t choosePassMilliseconds(std::optional<int> configured);

// The wall clock in milliseconds from a count of 100-ns units since 1601:
// whole seconds times 1000 wrap in 32 bits, and the sum is a signed 32-bit
// value. Only differences of two readings, modulo 2^32, are meaningful.
std::int32_t fileTimeToMilliseconds(std::uint64_t nFileTime);

// What a pass leaves behind.
enum class PassWork {
    None,     // nothing outstanding: wait until something arrives
    Waiting,  // work under way elsewhere (a download): keep the pace
    Ready,    // work the next pass can do at once
};

class MainLoop {
public:
    using Clock = std::function<std::int32_t()>;       // milliseconds, see above
    using Sleep = std::function<void(std::uint32_t)>;  // milliseconds
    using IdleWait = std::function<void()>;            // until work may have arrived
    using Running = std::function<bool()>;
    using Pass = std::function<PassWork()>;

    // Without an idle wait the loop keeps its pace whatever the work, and a
    // pass length of 0 never sleeps.
    MainLoop(std::uint32_t nPassMilliseconds, Clock clock, Sleep sleep,
             IdleWait idleWait = IdleWait());

    // Runs passes until `running` is false at the start of one.
    void run(const Running& running, const Pass& pass);
    // One pass after `pass` has run: the time measurement and the sleep, or
    // the idle wait.
    void finishPass(PassWork work = PassWork::Waiting);

    // The budget the last pass ended with (0 after an overrun).
    std::uint32_t budget() const { return m_budget; }

private:
    std::uint32_t m_passMilliseconds;
    Clock m_clock;
    Sleep m_sleep;
    IdleWait m_idleWait;
    bool m_havePrevious = false;
    std::int64_t m_previous = 0;  // the previous clock reading
    std::uint32_t m_budget = 0;
};

// The loop of the running server: the clock of `env` and a sleep of the
// main thread.
MainLoop makeSystemMainLoop(std::uint32_t nPassMilliseconds, MainLoop::IdleWait idleWait,
                            platform::Env& env = platform::Env::get());

}  // namespace helper
