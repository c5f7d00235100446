// loader as a process on a test desktop: the launcher appears, its page's
// recoverable faults stay the page's business (no report, no crash), a stop
// request ends it cleanly, and what the browser keeps survives a restart.
// Runs in namespaces of its own.
#include <signal.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/gui/gui_test.h"
#include "tests/support/copy_file.h"
#include "tests/support/http_origin.h"
#include "tests/support/install_dir.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

using testsupport::ChildProcess;

// A module whose only function reads far beyond its one page of memory.
const char kTrappingPage[] = R"(<!doctype html><body>
<p>wasm</p>
<script>
const bytes = new Uint8Array([0,0x61,0x73,0x6d,1,0,0,0, 1,5,1,0x60,0,1,0x7f, 3,2,1,0,
  5,3,1,0,1, 7,7,1,3,0x6f,0x6f,0x62,0,0,
  0x0a,0x0d,1,0x0b,0,0x41,0x80,0x80,0x80,0x80,1,0x28,2,0,0x0b]);
let caught = 'none';
for (let i = 0; i < 3; ++i) {
  try {
    new WebAssembly.Instance(new WebAssembly.Module(bytes)).exports.oob();
  } catch (e) {
    caught = e.constructor.name;
  }
}
fetch('/trapped-' + caught + '.txt');
</script></body>)";

bool windowNamed(const std::string& strName) {
    std::string strCommand = "xdotool search --name '" + strName + "' >/dev/null 2>&1";
    return std::system(strCommand.c_str()) == 0;
}

class LoaderProcessGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_site.writeFile("launcher.html", kTrappingPage);
        m_site.writeFile("trapped-RuntimeError.txt", "ok");
        m_install.writeFile("miniurl.ini", m_origin.baseUrl() + "/launcher.html\n");
        // vornhelper only idles here.
        testsupport::copyFile(testsupport::stageDir() + "/update_idle_program",
                              m_install.file("vornhelper"), 0755);
    }

    testsupport::TempDir m_site;
    testsupport::HttpOrigin m_origin{m_site.path()};
    testsupport::InstallDir m_install{{"loader"}};
};

TEST_F(LoaderProcessGuiTest, LauncherAppearsAndAPageTrapIsNoCrash) {
    ChildProcess loader =
        ChildProcess::start(m_install.file("loader"), {}, m_install.path(),
                            m_install.file("loader.out"), m_install.file("loader.out"));
    ASSERT_TRUE(guitest::waitFor([] { return windowNamed("Kestavar极速登录器"); },
                                 std::chrono::seconds(30)))
        << m_install.readFile("loader.out");
    // The page ran its module, which trapped three times, and went on.
    ASSERT_TRUE(
        guitest::waitFor([&] { return m_origin.requestCount("/trapped-RuntimeError.txt") == 1; },
                         std::chrono::seconds(30)))
        << m_origin.requestCount("/launcher.html") << " page requests\n"
        << m_install.readFile("loader.out");
    guitest::settle(std::chrono::milliseconds(500));
    guitest::screenshot("loader_process_launcher");
    EXPECT_TRUE(loader.running());
    EXPECT_FALSE(m_install.exists("log/error.log"));
    EXPECT_TRUE(m_install.readFile("loader.out").find("loader: no desktop session") ==
                std::string::npos);

    ::kill(loader.pid(), SIGTERM);
    EXPECT_EQ(loader.waitExit(std::chrono::seconds(20)), 0);
    EXPECT_FALSE(m_install.exists("log/error.log"));
}

// The id of the process named `strName` (its command's name), 0 if none.
int processNamed(const std::string& strName) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string strPid = entry.path().filename().string();
        if (strPid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream comm(entry.path() / "comm");
        std::string strComm;
        if (std::getline(comm, strComm) && strComm == strName) return std::stoi(strPid);
    }
    return 0;
}

std::string procFile(int pid, const char* pszName) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + pszName, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The test desktop's browser runs without its GPU (--disable-gpu): its
// pages are drawn in memory, and loader loads no OpenGL driver to show
// them. The programs it starts get the environment as loader got it.
TEST_F(LoaderProcessGuiTest, PagesDrawnInMemoryNeedNoOpenGlDriver) {
    // loader starts without a choice of its own.
    ::unsetenv("QT_XCB_GL_INTEGRATION");
    ChildProcess loader =
        ChildProcess::start(m_install.file("loader"), {}, m_install.path(),
                            m_install.file("loader.out"), m_install.file("loader.out"));
    ASSERT_TRUE(
        guitest::waitFor([&] { return m_origin.requestCount("/trapped-RuntimeError.txt") == 1; },
                         std::chrono::seconds(30)))
        << m_install.readFile("loader.out");
    int nHelper = 0;
    ASSERT_TRUE(guitest::waitFor([&] { return (nHelper = processNamed("vornhelper")) != 0; }));
    const std::string strMaps = procFile(loader.pid(), "maps");
    EXPECT_EQ(strMaps.find("/dri/"), std::string::npos);
    EXPECT_EQ(strMaps.find("libGLX_mesa"), std::string::npos);
    EXPECT_EQ(procFile(nHelper, "environ").find("QT_XCB_GL_INTEGRATION="), std::string::npos);

    ::kill(loader.pid(), SIGTERM);
    EXPECT_EQ(loader.waitExit(std::chrono::seconds(20)), 0);
}

// What a page keeps in the browser survives a restart of loader, as in a
// desktop browser: a persistent cookie (the player's login), local storage
// and the HTTP cache on disk, in the user's data and cache folders. A
// clear-cache request empties the cache folder at the next start, before
// the browser opens it, and leaves the login alone.
TEST_F(LoaderProcessGuiTest, CookiesLocalStorageAndHttpCacheSurviveARestart) {
    m_site.writeFile("launcher.html", R"(<!doctype html><body><script>
const cookie = document.cookie.includes('login=abc') ? 'cookie' : 'nocookie';
const stored = localStorage.getItem('kv') === 'kept' ? 'stored' : 'nostorage';
document.cookie = 'login=abc; max-age=3600; path=/';
localStorage.setItem('kv', 'kept');
fetch('/kept.txt').then(() => fetch('/seen-' + cookie + '-' + stored + '.txt'));
</script></body>)");
    m_site.writeFile("kept.txt", "from the origin");
    m_origin.setHeaders("/kept.txt", "Cache-Control: max-age=3600\r\n");
    testsupport::TempDir user;
    const std::string strSavedData = std::getenv("XDG_DATA_HOME");
    const std::string strSavedCache = std::getenv("XDG_CACHE_HOME");
    ::setenv("XDG_DATA_HOME", user.file("data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", user.file("cache").c_str(), 1);
    struct RestoreFolders {
        const std::string& data;
        const std::string& cache;
        ~RestoreFolders() {
            ::setenv("XDG_DATA_HOME", data.c_str(), 1);
            ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
        }
    } restore{strSavedData, strSavedCache};

    // One run of loader until the page has reported what it found.
    auto run = [&](const std::string& strReport, int nTimes) {
        ChildProcess loader =
            ChildProcess::start(m_install.file("loader"), {}, m_install.path(),
                                m_install.file("loader.out"), m_install.file("loader.out"));
        const bool bReported = guitest::waitFor(
            [&] { return m_origin.requestCount(strReport) == nTimes; }, std::chrono::seconds(40));
        ::kill(loader.pid(), SIGTERM);
        EXPECT_EQ(loader.waitExit(std::chrono::seconds(20)), 0);
        return bReported;
    };
    ASSERT_TRUE(run("/seen-nocookie-nostorage.txt", 1)) << m_install.readFile("loader.out");
    EXPECT_EQ(m_origin.requestCount("/kept.txt"), 1);
    EXPECT_TRUE(user.exists("data/Kestavar/QtWebEngine/browser/Cookies"));
    EXPECT_TRUE(user.exists("cache/Kestavar/QtWebEngine/browser/Cache"));
    // The player's logins are nobody else's business.
    for (const char* pszFolder :
         {"data/Kestavar/QtWebEngine/browser", "cache/Kestavar/QtWebEngine/browser"}) {
        struct stat st {};
        ASSERT_EQ(::stat(user.file(pszFolder).c_str(), &st), 0) << pszFolder;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << pszFolder;
    }

    ASSERT_TRUE(run("/seen-cookie-stored.txt", 1)) << m_install.readFile("loader.out");
    EXPECT_EQ(m_origin.requestCount("/kept.txt"), 1) << "not from the disk cache";

    // The clear-cache dialog asked for the cache folder to be emptied.
    user.writeFile("cache/Kestavar/QtWebEngine/browser.empty-at-start", "");
    user.writeFile("cache/Kestavar/QtWebEngine/browser/desktop.ini", "keep");
    ASSERT_TRUE(run("/seen-cookie-stored.txt", 2)) << m_install.readFile("loader.out");
    EXPECT_EQ(m_origin.requestCount("/kept.txt"), 2);
    EXPECT_FALSE(user.exists("cache/Kestavar/QtWebEngine/browser.empty-at-start"));
    EXPECT_EQ(user.readFile("cache/Kestavar/QtWebEngine/browser/desktop.ini"), "keep");
    EXPECT_FALSE(m_install.exists("log/error.log"));
}

// A second loader of the same player, started while the first runs, keeps
// its pages in memory: the browser engine keeps a profile's folders to one
// process, and the second one would otherwise empty the cache folder under
// the first (as a clear-cache request asks at a start).
TEST_F(LoaderProcessGuiTest, ASecondLoaderLeavesTheFirstOnesProfileAlone) {
    m_site.writeFile("launcher.html", R"(<!doctype html><body><script>
const seen = document.cookie.includes('login=abc') ? 'cookie' : 'nocookie';
document.cookie = 'login=abc; max-age=3600; path=/';
fetch('/seen-' + seen + '.txt');
</script></body>)");
    const std::string strCache =
        std::string(std::getenv("XDG_CACHE_HOME")) + "/Kestavar/QtWebEngine";
    auto start = [&](const char* pszOut) {
        return ChildProcess::start(m_install.file("loader"), {}, m_install.path(),
                                   m_install.file(pszOut), m_install.file(pszOut));
    };
    ChildProcess first = start("first.out");
    ASSERT_TRUE(guitest::waitFor([&] { return m_origin.requestCount("/seen-nocookie.txt") == 1; },
                                 std::chrono::seconds(40)))
        << m_install.readFile("first.out");
    // The clear-cache dialog asked for the cache folder to be emptied at the
    // next start.
    std::ofstream(strCache + "/browser.empty-at-start").put('\n');
    std::ofstream(strCache + "/browser/kept-by-the-first") << "in use";
    ASSERT_TRUE(std::filesystem::exists(strCache + "/browser/kept-by-the-first"));

    ChildProcess second = start("second.out");
    const bool bSecondShown = guitest::waitFor(
        [&] {
            return m_origin.requestCount("/seen-nocookie.txt") +
                       m_origin.requestCount("/seen-cookie.txt") ==
                   2;
        },
        std::chrono::seconds(40));
    EXPECT_TRUE(bSecondShown) << m_install.readFile("second.out");
    EXPECT_NE(m_install.readFile("log/loader.log")
                  .find("another loader of this user has the "
                        "browser profile"),
              std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(strCache + "/browser.empty-at-start"));
    EXPECT_TRUE(std::filesystem::exists(strCache + "/browser/kept-by-the-first"));
    for (ChildProcess* pLoader : {&second, &first}) {
        ::kill(pLoader->pid(), SIGTERM);
        EXPECT_EQ(pLoader->waitExit(std::chrono::seconds(20)), 0);
    }
    EXPECT_FALSE(m_install.exists("log/error.log"));
}

// A display number on which no X server listens (no socket for it).
std::string unusedDisplayNumber() {
    for (int n = 87;; ++n) {
        const std::string strNumber = std::to_string(n);
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + strNumber) &&
            !std::filesystem::exists("/tmp/.X" + strNumber + "-lock"))
            return strNumber;
    }
}

// An X authority file with one MIT-MAGIC-COOKIE-1 entry for display
// `strNumber` on any host.
std::string authorityWithCookie(const std::string& strNumber) {
    auto field = [](const std::string& strValue) {
        std::string strOut;
        strOut += static_cast<char>(strValue.size() >> 8);
        strOut += static_cast<char>(strValue.size() & 0xff);
        return strOut + strValue;
    };
    std::string strEntry("\xff\xff", 2);  // any address family
    strEntry +=
        field("") + field(strNumber) + field("MIT-MAGIC-COOKIE-1") + field("0123456789abcdef");
    return strEntry;
}

TEST_F(LoaderProcessGuiTest, WithoutADisplayItSaysSoAndRunsWithoutWindows) {
    const std::string strDisplay = std::getenv("DISPLAY");
    const char* pszAuthority = std::getenv("XAUTHORITY");
    const std::string strAuthority = pszAuthority ? pszAuthority : "";
    struct Case {
        std::optional<std::string> display;
        std::string strReason;
    };
    // An X server that refuses every client without its cookie, and a
    // client that has none.
    const std::string strRefusing = unusedDisplayNumber();
    m_install.writeFile("server.auth", authorityWithCookie(strRefusing));
    m_install.writeFile("empty.auth", "");
    ChildProcess refusingServer = ChildProcess::start(
        "/usr/bin/Xvfb",
        {":" + strRefusing, "-auth", m_install.file("server.auth"), "-nolisten", "tcp"},
        m_install.path(), "/dev/null", "/dev/null");
    // Ended however the test ends, so that it removes its lock file.
    struct EndGently {
        ChildProcess& server;
        ~EndGently() {
            ::kill(server.pid(), SIGTERM);
            server.waitExit();
        }
    } endGently{refusingServer};
    ASSERT_TRUE(guitest::waitFor(
        [&] { return std::filesystem::exists("/tmp/.X11-unix/X" + strRefusing); }));
    const std::string strUnused = unusedDisplayNumber();
    const Case cases[] = {
        {std::nullopt, "DISPLAY is not set"},
        {"", "DISPLAY is not set"},
        // Set, but nothing listens there: the windowing set-up would abort.
        {":" + strUnused, "cannot open display \":" + strUnused + "\""},
        {"127.0.0.1:" + strUnused, "cannot open display \"127.0.0.1:" + strUnused + "\""},
        // There, but it refuses the connection.
        {":" + strRefusing, "cannot open display \":" + strRefusing + "\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display.value_or("(unset)"));
        if (c.display)
            ::setenv("DISPLAY", c.display->c_str(), 1);
        else
            ::unsetenv("DISPLAY");
        // No cookie for any display.
        ::setenv("XAUTHORITY", m_install.file("empty.auth").c_str(), 1);
        ::unlink(m_install.file("out.txt").c_str());
        ::unlink(m_install.file("err.txt").c_str());
        ChildProcess loader =
            ChildProcess::start(m_install.file("loader"), {}, m_install.path(),
                                m_install.file("out.txt"), m_install.file("err.txt"));
        ::setenv("DISPLAY", strDisplay.c_str(), 1);
        if (pszAuthority)
            ::setenv("XAUTHORITY", strAuthority.c_str(), 1);
        else
            ::unsetenv("XAUTHORITY");
        // The launcher's address instead of its windows.
        ASSERT_TRUE(guitest::waitFor([&] {
            return m_install.readFile("out.txt") == m_origin.baseUrl() + "/launcher.html\n" ||
                   !loader.running();
        })) << m_install.readFile("err.txt");
        EXPECT_TRUE(loader.running()) << m_install.readFile("err.txt");
        EXPECT_NE(m_install.readFile("err.txt").find("loader: no desktop session (" + c.strReason +
                                                     "): the launcher needs one"),
                  std::string::npos)
            << m_install.readFile("err.txt");
        ::kill(loader.pid(), SIGTERM);
        EXPECT_EQ(loader.waitExit(std::chrono::seconds(20)), 0);
        // Nothing crashed on the way.
        EXPECT_FALSE(m_install.exists("log/error.log"));
    }
}

}  // namespace
