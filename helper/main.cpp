// vornhelper: the local resource cache server. Runs in the installation
// directory, serves the socket policy and resource requests on loopback,
// and ends by itself once no "loader" runs and no download is waiting.

#include <exception>
#include <memory>
#include <thread>

#include "common/crash_reporter.h"
#include "common/general.h"
#include "helper/config_value.h"
#include "helper/helper_state.h"
#include "helper/main_loop.h"
#include "helper/netmanager.h"
#include "helper/resmanager.h"
#include "platform/broken_pipe.h"
#include "platform/wake_signal.h"

namespace {

// The process-wide objects exist before main, created in this order (and so
// destroyed in the reverse order at exit).
HelperState& g_helperState = HelperState::instance();
NetManager& g_netManager = NetManager::instance();
ResManager& g_resManager = ResManager::instance();

// Wakes the main thread from an idle wait; called from the net library's
// thread and from the download workers.
void wakeMainThread(void* pContext) {
    static_cast<platform::WakeSignal*>(pContext)->notify();
}

// Reads the settings, sets up the listeners, starts the workers. Failures
// inside are logged where they happen; start-up always goes on. With
// pWake, the net library and the workers wake the main thread through it.
std::uint32_t initialise(platform::WakeSignal* pWake) {
    const int nLogResDetail =
        general::getSQLiteFieldInt("cfgdata.s3db", "config", "value_i", "key='log_resdetail_open'");
    g_helperState.m_bLogResDetail = (nLogResDetail == 1);

    const std::uint32_t nPassMilliseconds =
        helper::choosePassMilliseconds(helper::readOptionalConfigInt("helper_pass_ms"));

    if (pWake) {
        g_netManager.setOnActivity(&wakeMainThread, pWake);
        // A reply the main thread queues itself is written in the same
        // pass: only the workers' replies need to wake it.
        g_resManager.setOnReplyQueued([pWake, mainThread = std::this_thread::get_id()] {
            if (std::this_thread::get_id() != mainThread) pWake->notify();
        });
    }
    g_netManager.setResManager(g_resManager);
    g_netManager.init();
    g_resManager.init();
    return nPassMilliseconds;
}

}  // namespace

int main() {
    // A client that goes away in the middle of a reply must not end the
    // server: the net library keeps SIGPIPE from its writes, and this is
    // the guard for any write that does not.
    platform::ignoreBrokenPipe();
    CrashReporter::install(&CrashReporter::writeReport, CrashReporter::kFullMemoryDump);
    // Without the signal (the system refused it) the loop keeps its pace
    // even when idle, as it did before idle waits existed.
    std::unique_ptr<platform::WakeSignal> pWake;
    try {
        pWake = std::make_unique<platform::WakeSignal>();
    } catch (const std::exception& e) {
        general::outputstderror("no idle wait: %s", e.what());
    }
    const std::uint32_t nPassMilliseconds = initialise(pWake.get());

    helper::MainLoop::IdleWait idleWait;
    if (pWake) {
        idleWait = [&pWake] {
            g_netManager.releaseMemoryWhenIdle();
            g_netManager.watchInput();
            const LoaderWatch& loader = g_resManager.loaderWatch();
            pWake->wait(loader.watch(), loader.recheckMilliseconds());
        };
    }
    helper::MainLoop loop = helper::makeSystemMainLoop(nPassMilliseconds, std::move(idleWait));
    loop.run([] { return g_helperState.m_bRunning; },
             [] {
                 g_netManager.update();
                 if (g_resManager.update() == ResManager::PassDecision::Stop) {
                     // The stopping pass ends with its paced sleep, if one
                     // is due, and never with an idle wait.
                     g_helperState.m_bRunning = false;
                     return helper::PassWork::Ready;
                 }
                 if (g_netManager.hasReadyWork()) return helper::PassWork::Ready;
                 return g_resManager.pendingWork();
             });

    g_netManager.release();
    g_resManager.release();
    CrashReporter::uninstall();
    return 1;
}
