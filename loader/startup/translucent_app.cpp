#include "loader/startup/translucent_app.h"

#include <cstdio>
#include <memory>

#include "common/crash_reporter.h"
#include "common/general.h"
#include "loader/browser/page_url.h"
#include "loader/startup/helper_keeper.h"
#include "loader/startup/resource_port_check.h"
#include "loader/startup/url_config.h"
#include "loader/startup/warm_start.h"
#include "platform/stop_signal.h"
#include "update/update_info.h"
#include "update/update_run.h"
#include "platform/env.h"
#include "platform/socket_owner.h"
#include "transfer/session.h"

namespace {

const char kProgramName[] = "loader";

class SystemServices : public IStartupServices {
public:
    ~SystemServices() override {
        if (m_transfers) transfer::releaseLibrary();
    }

    bool loadUrlConfig() override {
        return LoadUrlConfig(platform::Env::get(), [this] { needTransfers(); });
    }
    bool checkForUpdate() override {
        const std::string url = UrlConfig::get().updateUrl();
        if (!url.empty()) needTransfers();
        return CheckForUpdate(url);
    }
    bool isProgramRunning(const char* pszName) override {
        return platform::Env::get().findProcessByName(pszName) != 0;
    }
    void startProgram(const char* pszName) override { platform::Env::get().startProgram(pszName); }
    void keepProgramRunning(const char* pszName) override {
        m_keeper = std::make_unique<HelperKeeper>(platform::Env::get(), pszName);
    }
    bool stopRequested() override { return StopSignal::get().requested(); }
    void checkResourcePort() override {
        platform::SocketOwners owners;
        const std::string notice =
            resourcePortNotice(owners.listenerOwner(kResourcePort), platform::currentUser());
        if (notice.empty()) return;
        general::outputstring("loader", "%s", notice.c_str());
        general::outputstderror("loader: %s", notice.c_str());
    }

    void startWarmFill() override {
        const std::string url = UrlConfig::get().manifestUrl();
        if (!url.empty()) needTransfers();
        loader::WarmStart::get().start(url, kResourcePort);
    }
    void stopWarmFill() override { loader::WarmStart::get().stop(); }

private:
    // libcurl and what it brings (TLS, LDAP, SSH libraries: milliseconds
    // and megabytes) are loaded for the first download, on this thread
    // before any other uses them. A start from "miniurl.ini" downloads
    // nothing before the launcher shows, nor meanwhile.
    void needTransfers() {
        if (m_transfers) return;
        m_transfers = true;
        transfer::initialiseLibrary();
    }

    std::unique_ptr<HelperKeeper> m_keeper;
    bool m_transfers = false;
};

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

void CTranslucentApp::InstallStopSignal() {
    StopSignal::get().install();
}

bool CTranslucentApp::InitInstance(IUpdatePrompt& prompt, ILauncherShell& shell) {
    InstallStopSignal();
    SystemServices services;
    runStartup(services, prompt, shell);
    return false;
}

int CTranslucentApp::ExitInstance() {
    platform::Env::get().resetBrowserEmulation(kProgramName);
    CrashReporter::uninstall();
    return 0;
}

int CTranslucentApp::Run(IUpdatePrompt& prompt, ILauncherShell& shell) {
    InitInstance(prompt, shell);
    return ExitInstance();
}
