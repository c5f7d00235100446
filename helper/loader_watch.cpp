#include "helper/loader_watch.h"

namespace {

constexpr char kLoaderName[] = "loader";

}  // namespace

LoaderWatch::~LoaderWatch() {
    if (m_watchLoader != platform::kNoProcessWatch) m_env.closeProcessWatch(m_watchLoader);
}

platform::ProcessId LoaderWatch::find() {
    if (m_lastLoader != 0) {
        const bool bRuns = m_watchLoader != platform::kNoProcessWatch
                               ? !m_env.processEnded(m_watchLoader)
                               : m_env.processHasName(m_lastLoader, kLoaderName);
        if (bRuns) return m_lastLoader;
        m_env.closeProcessWatch(m_watchLoader);
        m_watchLoader = platform::kNoProcessWatch;
    }
    // The process found may end, and its id go to another program, before
    // the watch is set up: the watch is kept only once the process behind
    // it is confirmed to be a loader. After a few such races the id alone is
    // kept and re-checked by name.
    for (int nAttempt = 0;; ++nAttempt) {
        m_lastLoader = m_env.findProcessByName(kLoaderName);
        if (m_lastLoader == 0 || nAttempt == 3) break;
        m_watchLoader = m_env.watchProcess(m_lastLoader);
        if (m_watchLoader == platform::kNoProcessWatch) break;
        if (m_env.processHasName(m_lastLoader, kLoaderName)) break;
        m_env.closeProcessWatch(m_watchLoader);
        m_watchLoader = platform::kNoProcessWatch;
    }
    return m_lastLoader;
}
