// vornhelper: the local resource cache server. Runs in the installation
// directory, serves the socket policy and resource requests on loopback,
// and ends by itself once no "loader" runs and no download is waiting.

#include "common/crash_reporter.h"
#include "common/general.h"
#include "helper/config_value.h"
#include "helper/helper_state.h"
#include "helper/main_loop.h"
#include "helper/netmanager.h"
#include "helper/resmanager.h"

namespace {

// The process-wide objects exist before main, created in this order (and so
// destroyed in the reverse order at exit).
HelperState& g_helperState = HelperState::instance();
NetManager& g_netManager = NetManager::instance();
ResManager& g_resManager = ResManager::instance();

// Reads the settings, sets up the listeners, starts the workers. Failures
// inside are logged where they happen; start-up always goes on.
std::uint32_t initialise() {
    const int nLogResDetail = general::getSQLiteFieldInt(
        "cfgdata.s3db", "config", "value_i", "key='log_resdetail_open'");
    g_helperState.m_bLogResDetail = (nLogResDetail == 1);

    const std::uint32_t nPassMilliseconds =
        helper::choosePassMilliseconds(helper::readOptionalConfigInt("helper_pass_ms"));

    g_netManager.init();
    g_resManager.init();
    return nPassMilliseconds;
}

}  // namespace

int main() {
    CrashReporter::install(&CrashReporter::writeReport, CrashReporter::kFullMemoryDump);
    const std::uint32_t nPassMilliseconds = initialise();

    helper::MainLoop loop = helper::makeSystemMainLoop(nPassMilliseconds);
    loop.run([] { return g_helperState.m_bRunning; },
             [] {
                 g_netManager.update();
                 g_resManager.update();
             });

    g_netManager.release();
    g_resManager.release();
    CrashReporter::uninstall();
    return 1;
}
