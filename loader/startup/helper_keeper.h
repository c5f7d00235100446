#pragma once
// HelperKeeper: keeps the cache server (vornhelper) running while loader
// runs. The pages reach the game's resources only through it; when it ends
// for any reason (killed, crashed: its crash reporter writes its report as
// always), a thread of the keeper starts it again the way the start-up does
// (Env::startProgram), no more than once per interval, which grows while the
// server keeps ending soon after each start (RestartPace). The
// resource bridge's client reconnects by itself.
//
// The thread looks at the running server through a process watch, found by
// name once and then cheap to ask, several times a second; it looks the
// program up by name again only while none runs.
//
// Threads: the constructor starts the thread, the destructor stops and joins
// it; restarts() from any thread.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "loader/startup/restart_pace.h"
#include "platform/env.h"

class HelperKeeper {
public:
    static constexpr std::chrono::milliseconds kRestartInterval{3000};

    // Keeps the program `name` of the program directory running. The
    // start-up started it (or found it running) just before: that counts as
    // a start for the pace.
    HelperKeeper(platform::Env& env, std::string name,
                 std::chrono::milliseconds interval = kRestartInterval);
    ~HelperKeeper();
    HelperKeeper(const HelperKeeper&) = delete;
    HelperKeeper& operator=(const HelperKeeper&) = delete;

    // Starts made by the keeper so far.
    int restarts() const;

private:
    void run();
    // Whether the program runs; keeps a watch on the process found.
    bool running();
    void dropWatch();

    platform::Env& m_env;
    const std::string m_name;
    RestartPace m_pace;
    // The keeper's thread alone:
    platform::ProcessId m_pid = 0;
    platform::ProcessWatch m_watch = platform::kNoProcessWatch;

    mutable std::mutex m_mutex;  // guards the two below
    std::condition_variable m_wake;
    bool m_stopping = false;
    int m_restarts = 0;

    std::thread m_thread;
};
