#include "loader/startup/helper_keeper.h"

#include "common/general.h"

namespace {

using namespace std::chrono_literals;

// How often the keeper looks at the server.
constexpr auto kLookEvery = 200ms;
const char kLogChannel[] = "loader";

}  // namespace

HelperKeeper::HelperKeeper(platform::Env& env, std::string name, std::chrono::milliseconds interval)
    : m_env(env), m_name(std::move(name)), m_pace(interval) {
    m_pace.started(RestartPace::Clock::now());
    m_thread = std::thread([this] { run(); });
}

HelperKeeper::~HelperKeeper() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
    dropWatch();
}

int HelperKeeper::restarts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_restarts;
}

void HelperKeeper::run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopping) {
        lock.unlock();
        bool bStarted = false;
        const auto now = RestartPace::Clock::now();
        if (!running() && m_pace.mayStart(now)) {
            // A started program shows under its name a moment later: until
            // then the pace keeps a second one from starting.
            m_pace.started(now);
            bStarted = m_env.startProgram(m_name);
            general::outputstring(
                kLogChannel, "%s had ended: %s; if it ends again, the next start after %lld s",
                m_name.c_str(), bStarted ? "started again" : "it could not be started",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::seconds>(m_pace.interval()).count()));
        }
        lock.lock();
        if (bStarted) ++m_restarts;
        m_wake.wait_for(lock, kLookEvery, [this] { return m_stopping; });
    }
}

bool HelperKeeper::running() {
    if (m_pid != 0) {
        const bool bRuns = m_watch != platform::kNoProcessWatch
                               ? !m_env.processEnded(m_watch)
                               : m_env.processHasName(m_pid, m_name);
        if (bRuns) return true;
        dropWatch();
    }
    m_pid = m_env.findProcessByName(m_name);
    if (m_pid == 0) return false;
    // The watch is kept only once the process behind it is confirmed to be
    // the program (its id may have gone to another one meanwhile).
    m_watch = m_env.watchProcess(m_pid);
    if (!m_env.processHasName(m_pid, m_name)) {
        dropWatch();
        return false;
    }
    return true;
}

void HelperKeeper::dropWatch() {
    if (m_watch != platform::kNoProcessWatch) m_env.closeProcessWatch(m_watch);
    m_watch = platform::kNoProcessWatch;
    m_pid = 0;
}
