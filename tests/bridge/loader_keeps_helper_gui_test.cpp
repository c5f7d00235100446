// loader as a process keeps its cache server: while the launcher page loads
// resources through the bridge, vornhelper is killed with SIGKILL; loader
// starts a new one and the page's next resources arrive through it.
#include <dirent.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include <gtest/gtest.h>

#include "tests/gui/gui_test.h"
#include "tests/support/http_origin.h"
#include "tests/support/install_dir.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

// The first process whose executable is named `strName` (this test runs in
// a PID namespace of its own: only its own processes are there); 0 if none.
int processNamed(const std::string& strName) {
    DIR* pDir = opendir("/proc");
    if (!pDir) return 0;
    int nFound = 0;
    while (dirent* pEntry = readdir(pDir)) {
        const int nPid = std::atoi(pEntry->d_name);
        if (nPid <= 0) continue;
        char szPath[4096];
        const std::string strLink = "/proc/" + std::to_string(nPid) + "/exe";
        const ssize_t nLength = readlink(strLink.c_str(), szPath, sizeof szPath - 1);
        if (nLength <= 0) continue;
        std::string strExe(szPath, static_cast<std::size_t>(nLength));
        strExe = strExe.substr(strExe.rfind('/') + 1);
        if (strExe == strName) {
            nFound = nPid;
            break;
        }
    }
    closedir(pDir);
    return nFound;
}

TEST(LoaderKeepsHelperGuiTest, AKilledCacheServerIsBroughtBackAndThePageGoesOn) {
    testsupport::TempDir site;
    testsupport::HttpOrigin origin(site.path());
    // The launcher page asks the bridge for one resource after another and
    // reports each that arrived to its own server.
    site.writeFile("launcher.html", R"(<!doctype html><body><script>
const base = location.origin + '/res/v1/';
let n = 0;
setInterval(() => {
  const k = n++;
  fetch('vornres://cache/' + encodeURIComponent(base) + '/r' + k + '.txt')
    .then((r) => r.text())
    .then((t) => { if (t === 'resource ' + k) fetch('/arrived?' + k); });
}, 250);
</script></body>)");
    for (int i = 0; i < 600; ++i) {
        site.writeFile("res/v1/r" + std::to_string(i) + ".txt", "resource " + std::to_string(i));
    }
    testsupport::InstallDir install{"loader", "vornhelper"};
    install.writeFile("miniurl.ini", origin.baseUrl() + "/launcher.html\n");

    testsupport::ChildProcess loader =
        testsupport::ChildProcess::start(install.file("loader"), {}, install.path(),
                                         install.file("loader.out"), install.file("loader.out"));
    ASSERT_TRUE(guitest::waitFor([&] { return origin.requestCount("/arrived") >= 3; }, 60s))
        << install.readFile("loader.out") << "\npage: " << origin.requestCount("/launcher.html")
        << ", resources asked: " << origin.requestCount("/res/v1/r0.txt") << " of "
        << origin.totalRequests() << " requests; vornhelper: " << processNamed("vornhelper") << "\n"
        << install.readFile("log/loader.log") << install.readFile("log/error.log");
    const int nFirst = processNamed("vornhelper");
    ASSERT_NE(nFirst, 0);

    ASSERT_EQ(::kill(nFirst, SIGKILL), 0);
    ASSERT_TRUE(guitest::waitFor(
        [&] {
            const int nNow = processNamed("vornhelper");
            return nNow != 0 && nNow != nFirst;
        },
        30s))
        << "no new vornhelper";
    // Resources asked for from now on arrive through the new server.
    const int nArrived = origin.requestCount("/arrived");
    EXPECT_TRUE(
        guitest::waitFor([&] { return origin.requestCount("/arrived") >= nArrived + 3; }, 60s))
        << origin.requestCount("/arrived") << " arrived";
    EXPECT_TRUE(loader.running());
    ::kill(loader.pid(), SIGTERM);
    EXPECT_EQ(loader.waitExit(20s), 0);
}

}  // namespace
