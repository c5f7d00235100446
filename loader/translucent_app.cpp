#include "loader/translucent_app.h"

#include <cstdio>

#include "common/crash_reporter.h"
#include "loader/stop_signal.h"
#include "loader/update_dlg.h"
#include "loader/update_info.h"
#include "loader/url_config.h"
#include "platform/env.h"
#include "transfer/session.h"

namespace {

const char kProgramName[] = "loader";
const char kHelperProgram[] = "vornhelper";
const char kUpdaterProgram[] = "updater";

}  // namespace

CTranslucentApp::CTranslucentApp() {
    platform::Env& env = platform::Env::get();
    // Every relative file name of loader (cfgdata.s3db, update.ini,
    // miniurl.ini, the ".update" files, the programs it starts) is relative
    // to the installation directory.
    env.setCurrentDirectory(env.programDirectory());
    // Does nothing on Linux: there is no system store of browser settings.
    env.resetBrowserEmulation(kProgramName);
    CrashReporter::install(&CrashReporter::writeReport, CrashReporter::kFullMemoryDump);
}

bool CTranslucentApp::InitInstance() {
    StopSignal::get().install();
    transfer::initialiseLibrary();

    if (!LoadUrlConfig()) return false;

    if (CheckForUpdate()) {
        CUpdateDlg dlg;
        ScopedStopHandler closeOnStop([&dlg] { dlg.close(); });
        if (dlg.DoModal() == IDOK) {
            // updater replaces the files and starts a new loader.
            platform::Env::get().startProgram(kUpdaterProgram);
            return false;
        }
    }

    // Asked to stop during the start-up: nothing more to start.
    if (StopSignal::get().requested()) return false;

    // A running vornhelper is left as it is; it ends by itself once no
    // loader runs.
    platform::Env& env = platform::Env::get();
    if (env.findProcessByName(kHelperProgram) == 0) env.startProgram(kHelperProgram);

    runLauncher(UrlConfig::get().miniUrl());
    return false;
}

int CTranslucentApp::ExitInstance() {
    transfer::releaseLibrary();
    platform::Env::get().resetBrowserEmulation(kProgramName);
    CrashReporter::uninstall();
    return 0;
}

int CTranslucentApp::Run() {
    InitInstance();
    return ExitInstance();
}

void runLauncher(const std::string& strUrl) {
    std::printf("%s\n", strUrl.c_str());
    std::fflush(stdout);
    StopSignal::get().wait();
}
