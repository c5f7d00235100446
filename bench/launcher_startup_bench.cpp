// launcher_startup_bench [--warm-runs N]: how long loader takes from its
// start to the launcher page painted, cold and warm, and how much memory
// loader and its browser processes hold once it shows.
//
// Each run starts the installed loader on a desktop of its own (Xvfb,
// xcompmgr, trayer) against a local launcher page, which asks for a marker
// file once it has painted twice (two animation frames), and ends loader
// with SIGTERM. "Cold": the files of loader and of the browser (libraries,
// helper process, resources) are first dropped from the page cache, one by
// one (posix_fadvise), without touching the rest of the system's cache.
// "Warm": the runs after it. Memory: resident set (RSS) and proportional set
// (PSS, shared pages divided among their users) summed over loader and all
// its descendants, one second after the page painted. The anchor: the same
// warm runs and memory of webengine_baseline, the smallest Qt WebEngine
// program showing the same page in a window of the page's size in loader
// (which the page reports by asking for /w/<width> and /h/<height>).
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/copy_file.h"
#include "tests/support/gui_session.h"
#include "tests/support/http_origin.h"
#include "tests/support/install_dir.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

const char kPage[] = R"(<!doctype html><body style="background:#203040;color:#fff">
<h1>Kestavar</h1><p>launcher page</p>
<script>requestAnimationFrame(() => requestAnimationFrame(() => {
  fetch('/painted.txt');
  fetch('/w/' + innerWidth);
  fetch('/h/' + innerHeight);
}));</script>
</body>)";

// Files read when loader and its browser start.
const char* const kColdFiles[] = {
    "/usr/lib/x86_64-linux-gnu/libQt6WebEngineCore.so.6",
    "/usr/lib/x86_64-linux-gnu/libQt6WebEngineWidgets.so.6",
    "/usr/lib/x86_64-linux-gnu/libQt6Widgets.so.6",
    "/usr/lib/x86_64-linux-gnu/libQt6Gui.so.6",
    "/usr/lib/x86_64-linux-gnu/libQt6Core.so.6",
    "/usr/lib/qt6/libexec/QtWebEngineProcess",
    "/usr/share/qt6/resources/qtwebengine_resources.pak",
    "/usr/share/qt6/resources/qtwebengine_resources_100p.pak",
    "/usr/share/qt6/resources/qtwebengine_resources_200p.pak",
    "/usr/share/qt6/resources/qtwebengine_devtools_resources.pak",
    "/usr/share/qt6/resources/icudtl.dat",
    "/usr/share/qt6/resources/v8_context_snapshot.bin",
};

void dropFromPageCache(const std::string& strPath) {
    int fd = ::open(strPath.c_str(), O_RDONLY);
    if (fd < 0) return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

std::vector<int> childrenOf(int pid) {
    std::vector<int> children;
    DIR* pDir = ::opendir("/proc");
    if (!pDir) return children;
    while (dirent* pEntry = ::readdir(pDir)) {
        int nPid = std::atoi(pEntry->d_name);
        if (nPid <= 0) continue;
        std::ifstream stat("/proc/" + std::to_string(nPid) + "/stat");
        std::string strLine;
        std::getline(stat, strLine);
        std::size_t nClose = strLine.rfind(')');
        if (nClose == std::string::npos) continue;
        std::istringstream rest(strLine.substr(nClose + 2));
        char state;
        int nParent = 0;
        rest >> state >> nParent;
        if (nParent == pid) children.push_back(nPid);
    }
    ::closedir(pDir);
    return children;
}

// kB of a field ("Rss:", "Pss:") in /proc/<pid>/smaps_rollup.
long rollupField(int pid, const char* pszField) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string strKey;
    long nValue = 0;
    while (in >> strKey) {
        if (strKey == pszField) {
            in >> nValue;
            return nValue;
        }
        std::string strRest;
        std::getline(in, strRest);
    }
    return 0;
}

struct Memory {
    long rssKb = 0;
    long pssKb = 0;
    int processes = 0;
};

Memory treeMemory(int pid) {
    Memory memory;
    std::vector<int> pending{pid};
    std::set<int> seen;
    while (!pending.empty()) {
        int nPid = pending.back();
        pending.pop_back();
        if (!seen.insert(nPid).second) continue;
        memory.rssKb += rollupField(nPid, "Rss:");
        memory.pssKb += rollupField(nPid, "Pss:");
        ++memory.processes;
        for (int nChild : childrenOf(nPid)) pending.push_back(nChild);
    }
    return memory;
}

struct Run {
    double paintedMs = -1;
    Memory memory;
};

Run runOnce(const testsupport::InstallDir& install, testsupport::HttpOrigin& origin,
            bool bMeasureMemory, const std::string& program = "loader",
            const std::vector<std::string>& args = {}) {
    Run run;
    int nBefore = origin.requestCount("/painted.txt");
    Clock::time_point start = Clock::now();
    testsupport::ChildProcess loader =
        testsupport::ChildProcess::start(install.file(program), args, install.path());
    Clock::time_point deadline = start + std::chrono::seconds(60);
    while (origin.requestCount("/painted.txt") == nBefore && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (origin.requestCount("/painted.txt") > nBefore)
        run.paintedMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (bMeasureMemory) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        run.memory = treeMemory(loader.pid());
    }
    ::kill(loader.pid(), SIGTERM);
    if (!loader.waitExit(std::chrono::seconds(20))) loader.kill();
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    int nWarmRuns = 5;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--warm-runs") == 0)
            nWarmRuns = std::max(1, std::atoi(argv[i + 1]));

    testsupport::GuiSession session;
    testsupport::setWebEngineTestEnvironment();
    // The browser's data and cache folders of a fresh user: the cold run
    // starts without any, the warm runs find what the runs before kept.
    testsupport::TempDir user;
    ::setenv("XDG_DATA_HOME", user.file("data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", user.file("cache").c_str(), 1);
    testsupport::TempDir site;
    site.writeFile("launcher.html", kPage);
    site.writeFile("painted.txt", "ok");
    testsupport::HttpOrigin origin(site.path());
    testsupport::InstallDir install({"loader"});
    install.writeFile("miniurl.ini", origin.baseUrl() + "/launcher.html\n");
    // vornhelper only idles: the figures are loader's.
    testsupport::copyFile(testsupport::stageDir() + "/update_idle_program",
                          install.file("vornhelper"), 0755);

    std::printf("launcher start-up (display %s, compositing %s, tray %s)\n",
                session.display().c_str(), session.compositing() ? "yes" : "no",
                session.trayHost() ? "yes" : "no");
    for (const char* pszFile : kColdFiles) dropFromPageCache(pszFile);
    dropFromPageCache(install.file("loader"));
    Run cold = runOnce(install, origin, false);
    std::printf("cold: start to launcher page painted %.0f ms\n", cold.paintedMs);

    std::vector<double> warm;
    Memory memory;
    for (int i = 0; i < nWarmRuns; ++i) {
        Run run = runOnce(install, origin, i == nWarmRuns - 1);
        warm.push_back(run.paintedMs);
        if (i == nWarmRuns - 1) memory = run.memory;
    }
    std::vector<double> sorted = warm;
    std::sort(sorted.begin(), sorted.end());
    std::printf(
        "warm (%d runs): start to launcher page painted median %.0f ms, min %.0f ms, max %.0f ms\n",
        nWarmRuns, sorted[sorted.size() / 2], sorted.front(), sorted.back());
    std::printf(
        "memory of loader and its browser processes (%d processes): RSS %.1f MiB, PSS %.1f MiB\n",
        memory.processes, memory.rssKb / 1024.0, memory.pssKb / 1024.0);

    // The page's size in loader, as it reported it.
    auto reported = [&](const char* what) {
        for (int n = 1; n < 8192; ++n) {
            if (origin.requestCount(std::string(what) + std::to_string(n)) > 0) return n;
        }
        return 0;
    };
    const int nWidth = reported("/w/"), nHeight = reported("/h/");
    testsupport::copyFile(testsupport::stageDir() + "/webengine_baseline",
                          install.file("webengine_baseline"), 0755);
    std::vector<double> base;
    Memory baseMemory;
    for (int i = 0; i < nWarmRuns; ++i) {
        Run run = runOnce(
            install, origin, i == nWarmRuns - 1, "webengine_baseline",
            {origin.baseUrl() + "/launcher.html", std::to_string(nWidth), std::to_string(nHeight)});
        base.push_back(run.paintedMs);
        if (i == nWarmRuns - 1) baseMemory = run.memory;
    }
    std::sort(base.begin(), base.end());
    std::printf(
        "webengine_baseline, window %d x %d, warm (%d runs): start to page painted "
        "median %.0f ms; memory (%d processes): RSS %.1f MiB, PSS %.1f MiB\n",
        nWidth, nHeight, nWarmRuns, base[base.size() / 2], baseMemory.processes,
        baseMemory.rssKb / 1024.0, baseMemory.pssKb / 1024.0);
    auto ratio = [](double a, double b) { return a > 0 && b > 0 ? a / b : -1.0; };
    std::printf("loader/baseline: painted %.2f, PSS %.2f (goal <= 1.1 each)\n",
                ratio(sorted[sorted.size() / 2], base[base.size() / 2]),
                ratio(static_cast<double>(memory.pssKb), static_cast<double>(baseMemory.pssKb)));
    return cold.paintedMs < 0 || sorted.front() < 0 ? 1 : 0;
}
