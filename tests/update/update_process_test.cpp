// loader and updater as real processes in an installation directory, with a
// real HTTP origin as configuration and update server. Runs isolated: the
// programs find and stop each other by name.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "transfer/sha256.h"
#include "tests/support/copy_file.h"
#include "tests/support/http_origin.h"
#include "tests/support/install_dir.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace {

using namespace std::chrono_literals;
using testsupport::Behaviour;
using testsupport::ChildProcess;
using testsupport::InstallDir;
using testsupport::TempDir;
using testsupport::waitUntil;

std::string exeNameOf(const std::string& pid) {
    char target[PATH_MAX];
    const ssize_t n = ::readlink(("/proc/" + pid + "/exe").c_str(), target, sizeof target - 1);
    if (n <= 0) return "";
    std::string path(target, static_cast<std::size_t>(n));
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() &&
        path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.resize(path.size() - deleted.size());
    return path;
}

// Pids of the running processes whose executable is named `name` (zombies,
// which have no executable any more, do not count).
std::vector<int> processesNamed(const std::string& name) {
    std::vector<int> pids;
    DIR* dir = ::opendir("/proc");
    if (!dir) return pids;
    while (dirent* entry = ::readdir(dir)) {
        const std::string pid = entry->d_name;
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string path = exeNameOf(pid);
        if (path.substr(path.rfind('/') + 1) == name && !path.empty())
            pids.push_back(std::stoi(pid));
    }
    ::closedir(dir);
    return pids;
}

std::string realPath(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? resolved : path;
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class UpdateProcessTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Programs started by the programs under test are not our children:
        // end them so the next test starts with none running.
        for (const char* name : {"updater", "loader", "vornhelper"}) {
            waitUntil([&] {
                for (int pid : processesNamed(name)) ::kill(pid, SIGKILL);
                return processesNamed(name).empty();
            });
        }
    }

    // An installation whose vornhelper just idles.
    static void addIdleHelper(const InstallDir& install) {
        testsupport::copyFile(testsupport::stageDir() + "/update_idle_program",
                              install.file("vornhelper"), 0755);
    }

    static ChildProcess startLoader(const InstallDir& install, const std::string& cwd,
                                    const std::string& outFile = "") {
        return ChildProcess::start(install.file("loader"), {}, cwd, outFile);
    }
};

TEST_F(UpdateProcessTest, LoaderStartsTheHelperFromItsOwnDirectoryAndShowsTheLauncher) {
    InstallDir install({"loader"});
    addIdleHelper(install);
    install.writeFile("miniurl.ini", "http://launcher.test/page\n");
    TempDir elsewhere;  // started through a shortcut from another directory

    ChildProcess loader = startLoader(install, elsewhere.path(), elsewhere.file("out.txt"));
    ASSERT_TRUE(
        waitUntil([&] { return elsewhere.readFile("out.txt") == "http://launcher.test/page\n"; }));
    ASSERT_TRUE(waitUntil([&] { return processesNamed("vornhelper").size() == 1; }));
    EXPECT_EQ(exeNameOf(std::to_string(processesNamed("vornhelper")[0])),
              realPath(install.file("vornhelper")));

    ::kill(loader.pid(), SIGTERM);
    EXPECT_EQ(loader.waitExit(), 0);
    // loader never stops vornhelper.
    EXPECT_EQ(processesNamed("vornhelper").size(), 1u);
}

TEST_F(UpdateProcessTest, ARunningHelperIsFoundByItsExactName) {
    struct Case {
        const char* running;
        std::size_t helpersAfter;
    };
    const Case cases[] = {
        {"vornhelper", 1},  // the running one; no second copy
        {"Vornhelper", 1},  // another name: the real one is started
    };
    for (const Case& c : cases) {
        InstallDir install({"loader"});
        addIdleHelper(install);
        install.writeFile("miniurl.ini", "about:blank\n");
        TempDir standInDir;
        ChildProcess running = ChildProcess::startStandIn(standInDir.path(), c.running);

        ChildProcess loader = startLoader(install, install.path(), install.file("out.txt"));
        ASSERT_TRUE(waitUntil([&] { return install.readFile("out.txt") == "about:blank\n"; }))
            << c.running;
        // The launcher comes after the helper step: what runs now stays.
        ASSERT_TRUE(
            waitUntil([&] { return processesNamed("vornhelper").size() == c.helpersAfter; }));
        EXPECT_TRUE(running.running()) << c.running;

        ::kill(loader.pid(), SIGINT);
        EXPECT_EQ(loader.waitExit(), 0) << c.running;
        EXPECT_EQ(processesNamed("vornhelper").size(), c.helpersAfter) << c.running;
        TearDown();
    }
}

// A "vornhelper" of another user (another copy of the client on the same
// machine) is not ours: loader starts its own.
TEST_F(UpdateProcessTest, AnotherUsersHelperIsNotOurs) {
    const std::string whyNot = testsupport::whyNoOtherUser();
    if (!whyNot.empty()) GTEST_SKIP() << whyNot;
    InstallDir install({"loader"});
    addIdleHelper(install);
    install.writeFile("miniurl.ini", "about:blank\n");
    TempDir theirDir;
    ChildProcess theirs = ChildProcess::startStandInAsOtherUser(theirDir.path(), "vornhelper");

    ChildProcess loader = startLoader(install, install.path(), install.file("out.txt"));
    ASSERT_TRUE(waitUntil([&] { return install.readFile("out.txt") == "about:blank\n"; }));
    ASSERT_TRUE(waitUntil([&] { return processesNamed("vornhelper").size() == 2; }));
    EXPECT_TRUE(theirs.running());
    for (int pid : processesNamed("vornhelper")) {
        if (pid != theirs.pid()) {
            EXPECT_EQ(exeNameOf(std::to_string(pid)), realPath(install.file("vornhelper")));
        }
    }
    ::kill(loader.pid(), SIGTERM);
    EXPECT_EQ(loader.waitExit(), 0);
}

// An installation at 1.0.0 whose configuration points at the origin, and an
// origin offering 1.0.1 with the given files.
class OfferedUpdate {
public:
    OfferedUpdate(const InstallDir& install, const std::string& files,
                  const std::string& extra = "")
        : m_origin(m_site.path()) {
        install.setConfigStr("info_app_version", "1.0.0");
        install.setConfigStr("info_op_platform", "kestavar");
        install.setConfigStr("url_api", m_origin.baseUrl() + "/api");
        install.setConfigStr("url_mini", "http://launcher.test/mini");
        m_site.writeFile("api/kestavar.ini", "[URL]\nurl_update=" + m_origin.baseUrl() + "/upd\n");
        m_site.writeFile("upd/update.ini",
                         "[Version]\nversion=1.0.1\n[UpdateFiles]\n" + files + extra);
    }
    void serve(const std::string& entry, const std::string& content) {
        m_site.writeFile("upd/1.0.1/" + entry, content);
    }
    testsupport::HttpOrigin& origin() { return m_origin; }

private:
    TempDir m_site;
    testsupport::HttpOrigin m_origin;
};

TEST_F(UpdateProcessTest, StoppingLoaderDuringTheDownloadLeavesNoUpdateBehind) {
    InstallDir install({"loader", "updater"});
    addIdleHelper(install);
    OfferedUpdate update(install, "1=a.bin\n2=b.bin\n");
    update.serve("a.bin", "first");
    update.serve("b.bin", std::string(100000, 'b'));
    update.origin().setBehaviour("/upd/1.0.1/b.bin", Behaviour::Stall);

    ChildProcess loader = startLoader(install, install.path(), install.file("out.txt"));
    ASSERT_TRUE(waitUntil([&] {
        return update.origin().requestCount("/upd/1.0.1/b.bin") == 1 &&
               install.exists(".update.part");
    }));
    ::kill(loader.pid(), SIGTERM);
    EXPECT_EQ(loader.waitExit(), 0);

    for (const char* left :
         {"a.bin.update", "b.bin.update", ".update.part", "update.ini", "kestavar.ini"})
        EXPECT_FALSE(install.exists(left)) << left;
    EXPECT_EQ(install.configStr("info_app_version"), "1.0.0");
    EXPECT_TRUE(processesNamed("updater").empty());
    // Asked to stop, loader starts nothing more.
    EXPECT_TRUE(processesNamed("vornhelper").empty());
}

TEST_F(UpdateProcessTest, StoppingLoaderEndsAHangingConfigurationOrUpdateCheck) {
    for (const char* path : {"/api/kestavar.ini", "/upd/update.ini"}) {
        InstallDir install({"loader", "updater"});
        addIdleHelper(install);
        OfferedUpdate update(install, "1=a.bin\n");
        update.origin().setBehaviour(path, Behaviour::Stall);

        ChildProcess loader = startLoader(install, install.path(), install.file("out.txt"));
        ASSERT_TRUE(waitUntil([&] { return update.origin().requestCount(path) == 1; })) << path;
        ::kill(loader.pid(), SIGTERM);
        EXPECT_EQ(loader.waitExit(), 0) << path;
        EXPECT_FALSE(install.exists("kestavar.ini")) << path;
        EXPECT_FALSE(install.exists("update.ini")) << path;
        EXPECT_TRUE(processesNamed("vornhelper").empty()) << path;
        EXPECT_EQ(install.readFile("out.txt"), "") << path;
    }
}

TEST_F(UpdateProcessTest, LoaderEndsSilentlyWhenTheConfigurationCannotLoad) {
    InstallDir install({"loader"});
    addIdleHelper(install);
    // The platform file cannot be created.
    install.setConfigStr("info_op_platform", "no-such-dir/kestavar");

    ChildProcess loader = startLoader(install, install.path(), install.file("out.txt"));
    EXPECT_EQ(loader.waitExit(), 0);
    EXPECT_EQ(install.readFile("out.txt"), "");
    EXPECT_TRUE(processesNamed("vornhelper").empty());
}

TEST_F(UpdateProcessTest, FailedDownloadGoesOnToTheLauncher) {
    InstallDir install({"loader", "updater"});
    addIdleHelper(install);
    OfferedUpdate update(install, "1=a.bin\n2=b.bin\n");
    update.serve("a.bin", "first");  // b.bin is missing: 404

    ChildProcess loader = startLoader(install, install.path(), install.file("out.txt"));
    ASSERT_TRUE(waitUntil(
        [&] { return endsWith(install.readFile("out.txt"), "http://launcher.test/mini\n"); }));
    const std::string out = install.readFile("out.txt");
    EXPECT_NE(out.find("开始更新\na.bin\n"), std::string::npos) << out;
    EXPECT_NE(out.find("b.bin\n"), std::string::npos) << out;
    EXPECT_NE(out.find("更新失败！\n"), std::string::npos) << out;
    ASSERT_TRUE(waitUntil([&] { return processesNamed("vornhelper").size() == 1; }));
    EXPECT_FALSE(install.exists("a.bin.update"));
    EXPECT_EQ(install.configStr("info_app_version"), "1.0.0");
    EXPECT_TRUE(processesNamed("updater").empty());

    ::kill(loader.pid(), SIGTERM);
    EXPECT_EQ(loader.waitExit(), 0);
}

TEST_F(UpdateProcessTest, UpdaterReplacesExistingTargetsAndStartsLoader) {
    InstallDir install({"loader", "updater"});
    addIdleHelper(install);
    install.writeFile("miniurl.ini", "about:blank\n");  // the new loader fetches nothing
    const std::string loaderBytes = install.readFile("loader");
    const std::string libBytes = install.readFile("libgeneral.so");
    // Bytes appended to a program or library leave it working.
    install.writeFile("loader.update", loaderBytes + "\n#new-loader");
    install.writeFile("libgeneral.so.update", libBytes + "\n#new-library");
    install.writeFile("tool.update", "new tool");
    install.writeFile("new.bin.update", "a file the update adds");
    install.writeFile("data", "data");
    install.writeFile("data.UPDATE", "other case");
    install.writeFile("sub/x", "x");
    install.writeFile("sub/x.update", "sub x");
    install.writeFile("dir.update/keep", "keep");
    install.writeFile(".hidden", "hidden");
    install.writeFile(".hidden.update", "hidden update");

    // Programs of the same names in another installation start first: a
    // lookup by name alone would find them before this installation's.
    TempDir elsewhere;
    ChildProcess otherHelper = ChildProcess::startStandIn(elsewhere.path(), "vornhelper");
    ChildProcess otherLoader = ChildProcess::startStandIn(elsewhere.path(), "loader");
    ChildProcess otherTool = ChildProcess::startStandIn(elsewhere.path(), "tool");
    // Named like a file the update adds: no program of this installation.
    ChildProcess bystander = ChildProcess::startStandIn(elsewhere.path(), "new.bin");
    // This installation's programs: its helper, its loader showing the
    // launcher, and a tool whose file the update replaces.
    ChildProcess helper = ChildProcess::start(install.file("vornhelper"), {}, install.path());
    TempDir loaderOut;
    ChildProcess oldLoader = startLoader(install, install.path(), loaderOut.file("out.txt"));
    ASSERT_TRUE(waitUntil([&] { return loaderOut.readFile("out.txt") == "about:blank\n"; }));
    ChildProcess tool = ChildProcess::startStandIn(install.path(), "tool");

    TempDir outDir;
    ChildProcess updater =
        ChildProcess::start(install.file("updater"), {}, install.path(), outDir.file("out.txt"));
    EXPECT_EQ(updater.waitExit(), 1);

    // The running programs, and the one whose file is replaced, were stopped.
    EXPECT_EQ(helper.waitExit(), -SIGKILL);
    EXPECT_EQ(oldLoader.waitExit(), -SIGKILL);
    EXPECT_EQ(tool.waitExit(), -SIGKILL);
    // Those of the other installation run on.
    for (ChildProcess* other : {&otherHelper, &otherLoader, &otherTool, &bystander}) {
        EXPECT_TRUE(other->running());
        other->kill();
    }

    EXPECT_EQ(install.readFile("loader"), loaderBytes + "\n#new-loader");
    // A downloaded file carries no permissions of its own: the replaced
    // program keeps being executable.
    EXPECT_EQ(::access(install.file("loader").c_str(), X_OK), 0);
    EXPECT_EQ(install.readFile("libgeneral.so"), libBytes + "\n#new-library");
    EXPECT_EQ(install.readFile("tool"), "new tool");
    EXPECT_EQ(install.readFile("new.bin"), "a file the update adds");
    for (const char* gone :
         {"loader.update", "libgeneral.so.update", "tool.update", "new.bin.update"})
        EXPECT_FALSE(install.exists(gone)) << gone;
    // Untouched: other letter case, subdirectories, hidden names.
    EXPECT_EQ(install.readFile("data"), "data");
    EXPECT_EQ(install.readFile("data.UPDATE"), "other case");
    EXPECT_EQ(install.readFile("sub/x"), "x");
    EXPECT_EQ(install.readFile("sub/x.update"), "sub x");
    EXPECT_EQ(install.readFile("dir.update/keep"), "keep");
    EXPECT_EQ(install.readFile(".hidden"), "hidden");

    // One line per listed entry, hidden names left out.
    const std::string out = outDir.readFile("out.txt");
    const std::string dir = realPath(install.path());
    for (const char* listed :
         {"loader.update", "data.UPDATE", "sub", "dir.update", "new.bin.update", "updater"})
        EXPECT_NE(out.find(dir + "/" + listed + "\n"), std::string::npos) << listed << " in\n"
                                                                          << out;
    EXPECT_EQ(out.find("/.hidden"), std::string::npos) << out;

    // The replaced loader was started again. (Whether it starts a helper
    // depends on when the other installation's helper ended; the full update
    // cycle below shows that it does.)
    ASSERT_TRUE(waitUntil([] { return processesNamed("loader").size() == 1; }));
    EXPECT_EQ(exeNameOf(std::to_string(processesNamed("loader")[0])),
              realPath(install.file("loader")));
}

// The same installation run by another user: updater ends this user's
// programs only.
TEST_F(UpdateProcessTest, UpdaterLeavesAnotherUsersProgramsAlone) {
    const std::string whyNot = testsupport::whyNoOtherUser();
    if (!whyNot.empty()) GTEST_SKIP() << whyNot;
    InstallDir install({"loader", "updater"});
    addIdleHelper(install);
    install.writeFile("miniurl.ini", "about:blank\n");
    // Theirs starts first and would be the first found by name.
    ChildProcess theirs =
        ChildProcess::startAsOtherUser(install.file("vornhelper"), {}, install.path());
    ChildProcess ours = ChildProcess::start(install.file("vornhelper"), {}, install.path());

    ChildProcess updater = ChildProcess::start(install.file("updater"), {}, install.path());
    EXPECT_EQ(updater.waitExit(), 1);
    EXPECT_EQ(ours.waitExit(), -SIGKILL);
    EXPECT_TRUE(theirs.running());
}

TEST_F(UpdateProcessTest, UpdaterReplacesItsOwnFileWithoutStoppingItself) {
    InstallDir install({"loader", "updater"});
    addIdleHelper(install);
    install.writeFile("miniurl.ini", "about:blank\n");
    const std::string updaterBytes = install.readFile("updater");
    install.writeFile("updater.update", updaterBytes + "\n#new-updater");

    ChildProcess updater = ChildProcess::start(install.file("updater"), {}, install.path());
    EXPECT_EQ(updater.waitExit(), 1);
    EXPECT_EQ(install.readFile("updater"), updaterBytes + "\n#new-updater");
    EXPECT_FALSE(install.exists("updater.update"));
}

TEST_F(UpdateProcessTest, FullUpdateCycle) {
    InstallDir install({"loader", "updater", "vornhelper"});
    const std::string newLoader = install.readFile("loader") + "\n#kestavar-1.0.1";
    install.writeFile("readme.txt", "old readme");
    OfferedUpdate update(install, "1=loader\n2=readme.txt\n3=added.dat\n",
                         "[Checksums]\nloader=" + transfer::Sha256Hex(newLoader) +
                             "\nreadme.txt=" + transfer::Sha256Hex("new readme") +
                             "\nadded.dat=" + transfer::Sha256Hex("new file") + "\n");
    update.serve("loader", newLoader);
    update.serve("readme.txt", "new readme");
    // A file the installation did not have before.
    update.serve("added.dat", "new file");

    ChildProcess first = startLoader(install, install.path());
    // The first loader downloads, records the version and hands over to
    // updater, which installs the files and starts the new loader.
    ASSERT_TRUE(waitUntil(
        [&] {
            return install.readFile("loader") == newLoader &&
                   install.readFile("readme.txt") == "new readme" &&
                   install.readFile("added.dat") == "new file";
        },
        20s));
    EXPECT_TRUE(first.waitExit().has_value());
    // Recorded by updater once every file was in place.
    ASSERT_TRUE(waitUntil([] { return processesNamed("updater").empty(); }));
    EXPECT_EQ(install.configStr("info_app_version"), "1.0.1");
    for (const char* gone :
         {"loader.update", "readme.txt.update", "added.dat.update", "update.version"})
        EXPECT_FALSE(install.exists(gone)) << gone;
    EXPECT_FALSE(install.exists("update.ini"));
    EXPECT_FALSE(install.exists("kestavar.ini"));

    // The new loader finds nothing newer and starts vornhelper.
    ASSERT_TRUE(
        waitUntil([&] { return update.origin().requestCount("/upd/update.ini") == 2; }, 20s));
    ASSERT_TRUE(waitUntil([] { return processesNamed("loader").size() == 1; }, 20s));
    EXPECT_EQ(exeNameOf(std::to_string(processesNamed("loader")[0])),
              realPath(install.file("loader")));
    EXPECT_TRUE(waitUntil([] { return processesNamed("vornhelper").size() == 1; }, 20s));
    EXPECT_TRUE(waitUntil([] { return processesNamed("updater").empty(); }));
    EXPECT_EQ(update.origin().requestCount("/upd/1.0.1/loader"), 1);
}

// An update whose file cannot be put in place (a directory stands where it
// goes) is not claimed: the version stays, and the loader that updater
// starts again goes on to the launcher with the client as it is, instead of
// fetching the same update and handing over to updater for ever.
TEST_F(UpdateProcessTest, AFileThatCannotBeInstalledLeavesTheVersionUnrecorded) {
    InstallDir install({"loader", "updater", "vornhelper"});
    install.writeFile("readme.txt", "old readme");
    install.writeFile("blocked/keep", "keep");
    OfferedUpdate update(install, "1=readme.txt\n2=blocked\n");
    update.serve("readme.txt", "new readme");
    update.serve("blocked", "new blocked");

    ChildProcess first = startLoader(install, install.path());
    ASSERT_TRUE(waitUntil([&] { return install.readFile("readme.txt") == "new readme"; }, 20s));
    EXPECT_TRUE(first.waitExit().has_value());
    // The loader updater started has passed its update step: it started
    // the helper.
    ASSERT_TRUE(waitUntil([] { return processesNamed("vornhelper").size() == 1; }, 20s));
    EXPECT_TRUE(waitUntil([] { return processesNamed("updater").empty(); }));
    EXPECT_EQ(processesNamed("loader").size(), 1u);

    EXPECT_EQ(install.configStr("info_app_version"), "1.0.0");
    EXPECT_EQ(install.readFile("blocked/keep"), "keep");
    EXPECT_EQ(install.readFile("blocked.update"), "new blocked");
    EXPECT_FALSE(install.exists("update.version"));
    EXPECT_EQ(update.origin().requestCount("/upd/update.ini"), 1);
}

}  // namespace
