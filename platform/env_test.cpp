#include "platform/env.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace platform {
namespace {

Env& env() {
    return Env::get();
}

// A directory from mkdtemp, removed with rm -rf on destruction.
class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/kv-env-XXXXXX";
        path_ = ::mkdtemp(pattern);
    }
    ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Starts a copy of the sleep program under the given file name.
pid_t startNamedSleeper(const std::string& dir, const std::string& name) {
    std::string copy = dir + "/" + name;
    // The copy's file name is what its exe link ends in, so lookups see `name`, not sleep.
    std::system(("cp /bin/sleep '" + copy + "'").c_str());
    pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(copy.c_str(), name.c_str(), "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Wait until the exec has replaced the forked image.
    for (int i = 0; i < 200 && env().findProcessByName(name) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The wait gives up after 200 × 10 ms = 2 s; the pid is returned either way and the assertions
    // that follow then fail.
    return pid;
}

TEST(EnvProcess, FindsByExactCaseSensitiveExecutableName) {
    TempDir dir;
    // The pid suffix keeps the name unique to this run.
    const std::string name = "kv-sleeper-" + std::to_string(::getpid());
    pid_t pid = startNamedSleeper(dir.path(), name);
    ASSERT_GT(pid, 0);

    EXPECT_EQ(env().findProcessByName(name), static_cast<ProcessId>(pid));
    // Other case, a prefix, an added extension and the empty name all miss: matching is
    // byte-exact.
    EXPECT_EQ(env().findProcessByName("KV-SLEEPER-" + std::to_string(::getpid())), 0u);
    EXPECT_EQ(env().findProcessByName(name.substr(0, name.size() - 1)), 0u);
    EXPECT_EQ(env().findProcessByName(name + ".exe"), 0u);
    EXPECT_EQ(env().findProcessByName(""), 0u);
    EXPECT_TRUE(env().processHasName(static_cast<ProcessId>(pid), name));
    EXPECT_FALSE(env().processHasName(static_cast<ProcessId>(pid), name + ".exe"));
    EXPECT_FALSE(env().processHasName(static_cast<ProcessId>(pid), ""));
    EXPECT_FALSE(env().processHasName(0, name));

    EXPECT_TRUE(env().stopProcess(static_cast<ProcessId>(pid)));
    int status = 0;
    // stopProcess only sends SIGKILL; reaping here removes the zombie before the lookups below.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(env().findProcessByName(name), 0u);
    EXPECT_FALSE(env().processHasName(static_cast<ProcessId>(pid), name));
}

// A program of the same name run by another user (another copy of the
// client) is not ours: a lookup never finds it, however early it started.
TEST(EnvProcess, SeesOnlyTheProcessesOfItsOwnUser) {
    // Needs another user to run as; the reason is reported when there is none.
    const std::string whyNot = testsupport::whyNoOtherUser();
    if (!whyNot.empty()) GTEST_SKIP() << whyNot;
    using testsupport::ChildProcess;
    testsupport::TempDir theirDir, ourDir;
    const std::string name = "kv-shared-" + std::to_string(::getpid());
    ChildProcess theirs = ChildProcess::startStandInAsOtherUser(theirDir.path(), name);
    const auto theirPid = static_cast<ProcessId>(theirs.pid());
    EXPECT_EQ(env().findProcessByName(name), 0u);
    EXPECT_FALSE(env().processHasName(theirPid, name));
    EXPECT_EQ(env().findProcessInDirectory(name, theirDir.path()), 0u);

    // Ours starts later, with the higher identifier, and is the one found.
    ChildProcess ours = ChildProcess::startStandIn(ourDir.path(), name);
    const auto ourPid = static_cast<ProcessId>(ours.pid());
    // With their pid lower, an ascending scan meets theirs first, so finding ours shows the user
    // check decides.
    ASSERT_GT(ourPid, theirPid);
    EXPECT_EQ(env().findProcessByName(name), ourPid);
    EXPECT_TRUE(env().processHasName(ourPid, name));
    EXPECT_FALSE(env().processHasName(theirPid, name));
    EXPECT_EQ(env().findProcessInDirectory(name, ourDir.path()), ourPid);
    EXPECT_EQ(env().findProcessInDirectory(name, theirDir.path()), 0u);
    EXPECT_TRUE(theirs.running());
}

// The lookup for one installation: only the program whose file lies in
// that very directory, even when a copy elsewhere started first.
TEST(EnvProcess, FindsInADirectoryOnlyTheProgramThatLiesThere) {
    using testsupport::ChildProcess;
    testsupport::TempDir first, second, links;
    const std::string name = "kv-installed-" + std::to_string(::getpid());
    ChildProcess a = ChildProcess::startStandIn(first.path(), name);
    ChildProcess b = ChildProcess::startStandIn(second.path(), name);
    const auto pidA = static_cast<ProcessId>(a.pid());
    const auto pidB = static_cast<ProcessId>(b.pid());
    const std::string link = links.file("second");
    // The link points at the second directory, so that case checks link resolution.
    ASSERT_EQ(::symlink(second.path().c_str(), link.c_str()), 0);
    // Creates first/sub, the directory below the program's used in the cases.
    first.writeFile("sub/x", "x");

    const struct {
        std::string directory;
        ProcessId found;
    } cases[] = {
        {first.path(), pidA},
        {second.path(), pidB},
        {second.path() + "/", pidB},
        {link, pidB},                // links resolved
        {first.file("sub"), 0},      // not below it
        {"/tmp", 0},                 // nor above it
        {first.file("missing"), 0},  // cannot be resolved
        {"", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(env().findProcessInDirectory(name, c.directory), c.found) << c.directory;
    }
    EXPECT_EQ(env().findProcessInDirectory("", first.path()), 0u);
    EXPECT_EQ(env().findProcessInDirectory(name + "x", first.path()), 0u);
    // A program whose file was deleted while it runs (replaced by an update)
    // still lies where it was.
    ASSERT_EQ(::unlink(second.file(name).c_str()), 0);
    // The exe link now ends in " (deleted)", which executablePath strips.
    EXPECT_EQ(env().findProcessInDirectory(name, second.path()), pidB);
}

TEST(EnvProcess, WatchNoticesTheEndOfTheWatchedProcess) {
    TempDir dir;
    const std::string name = "kv-watched-" + std::to_string(::getpid());
    // Ended counts from the moment the process is gone, reaped or not yet.
    for (const bool reapBeforeAsking : {true, false}) {
        // Both orders are covered: the end must show whether the zombie has been reaped or not.
        SCOPED_TRACE(reapBeforeAsking ? "reaped" : "not yet reaped");
        pid_t pid = startNamedSleeper(dir.path(), name);
        ASSERT_GT(pid, 0);
        ProcessWatch watch = env().watchProcess(static_cast<ProcessId>(pid));
        ASSERT_NE(watch, kNoProcessWatch);
        EXPECT_FALSE(env().processEnded(watch));
        EXPECT_FALSE(env().processEnded(watch)) << "asking does not use the watch up";

        ::kill(pid, SIGKILL);
        if (reapBeforeAsking) {
            ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);
        }
        bool ended = false;
        // Up to 2000 × 10 ms = 20 s for the end to show.
        for (int i = 0; i < 2000 && !(ended = env().processEnded(watch)); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(ended);
        env().closeProcessWatch(watch);
        if (!reapBeforeAsking) {
            ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);
        }
        // The process is gone: nothing left to watch.
        EXPECT_EQ(env().watchProcess(static_cast<ProcessId>(pid)), kNoProcessWatch);
    }
    // Zero and the no-watch value are handled without a system call; closing the no-watch value
    // does nothing.
    EXPECT_EQ(env().watchProcess(0), kNoProcessWatch);
    EXPECT_TRUE(env().processEnded(kNoProcessWatch));
    env().closeProcessWatch(kNoProcessWatch);
}

TEST(EnvProcess, StartsProgramFromProgramDirectoryDetached) {
    TempDir dir;
    std::string previous = env().currentDirectory();
    // The child inherits this working directory and writes its marker there; the old one is
    // restored after the wait.
    ASSERT_TRUE(env().setCurrentDirectory(dir.path()));
    ASSERT_TRUE(env().startProgram("platform_test_child"));
    std::string marker = dir.path() + "/started.txt";
    for (int i = 0; i < 500 && ::access(marker.c_str(), F_OK) != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    env().setCurrentDirectory(previous);

    std::ifstream in(marker);
    int pid = 0, sid = 0, tty = -1;
    // The marker holds the child's pid, its session id and a third value expected to be 0.
    ASSERT_TRUE(in >> pid >> sid >> tty);
    EXPECT_GT(pid, 0);
    EXPECT_NE(sid, static_cast<int>(::getsid(0))) << "child runs in a session of its own";
    EXPECT_EQ(tty, 0);
    // The child is not ours to reap: nothing of it stays as our zombie
    // (unless we are the namespace's init, which adopts every orphan).
    if (::getpid() != 1) {
        // -1 means no children are left: startProgram reaped the intermediate child, and init
        // adopted the program.
        EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    }
}

TEST(EnvProcess, StartOfMissingProgramFails) {
    // execv fails in the grandchild and its errno reaches the parent through the report pipe.
    EXPECT_FALSE(env().startProgram("no-such-program-here"));
}

TEST(EnvModule, LoadsOnlyFromProgramDirectory) {
    // "c" exists in the system's search path as libc.so but not beside us.
    EXPECT_EQ(env().loadModule("c"), nullptr);
    // A null module gives null without calling dlsym.
    EXPECT_EQ(env().moduleSymbol(nullptr, "getNet"), nullptr);
}

TEST(EnvFiles, DirectoriesRenameDeleteAndListing) {
    TempDir dir;
    const std::string sub = dir.path() + "/sub";
    EXPECT_FALSE(env().isDirectory(sub));
    EXPECT_TRUE(env().createDirectory(sub));
    // A second create of the same directory fails.
    EXPECT_FALSE(env().createDirectory(sub));
    EXPECT_TRUE(env().isDirectory(sub));

    const std::string a = dir.path() + "/a", b = dir.path() + "/b";
    std::ofstream(a) << "new";
    std::ofstream(b) << "old";
    EXPECT_TRUE(env().renameFile(a, b));
    std::string content;
    std::ifstream(b) >> content;
    EXPECT_EQ(content, "new");
    // a was renamed away, so deleting it fails.
    EXPECT_FALSE(env().deleteFile(a));
    EXPECT_FALSE(env().deleteFile(sub)) << "a directory is not a file";

    std::vector<DirectoryEntry> entries;
    ASSERT_TRUE(env().listDirectory(dir.path(), entries));
    int files = 0, dirs = 0;
    for (const auto& e : entries) {
        if (e.name == "b") {
            ++files;
            EXPECT_FALSE(e.isDirectory);
        }
        if (e.name == "sub") {
            ++dirs;
            EXPECT_TRUE(e.isDirectory);
        }
    }
    EXPECT_EQ(files, 1);
    EXPECT_EQ(dirs, 1);
    EXPECT_TRUE(env().deleteFile(b));
    EXPECT_FALSE(env().listDirectory(dir.path() + "/missing", entries));
}

TEST(EnvFiles, AFailedCallSaysWhy) {
    TempDir dir;
    const std::string missing = dir.path() + "/missing";
    std::vector<DirectoryEntry> entries;
    // Each Status is produced while the array is built, in order; the loop checks its error code
    // and that its message names the path.
    const struct {
        const char* what;
        platform::Status status;
        std::errc reason;
    } cases[] = {
        {"rename", env().renameFile(missing, dir.path() + "/b"),
         std::errc::no_such_file_or_directory},
        {"delete", env().deleteFile(missing), std::errc::no_such_file_or_directory},
        {"create twice", env().createDirectory(dir.path()), std::errc::file_exists},
        {"list", env().listDirectory(missing, entries), std::errc::no_such_file_or_directory},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(c.status.ok()) << c.what;
        EXPECT_EQ(c.status.error(), std::make_error_code(c.reason)) << c.what;
        EXPECT_NE(c.status.message().find(dir.path()), std::string::npos) << c.status.message();
    }
    // Messages begin with the failing call's name and a space.
    EXPECT_EQ(env().deleteFile(dir.path() + "/x").message().find("unlink "), 0u);
}

// One holder at a time, whether the other is this process or another one;
// the lock comes free when its holder lets go or ends.
TEST(EnvLocks, OneHolderAtATime) {
    TempDir dir;
    const std::string path = dir.path() + "/profile.lock";
    {
        // flock locks belong to the open file, so a second open in the same process conflicts.
        std::unique_ptr<Env::FileLock> first = env().tryLockFile(path);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(env().tryLockFile(path), nullptr) << "held by this process already";
    }
    // The earlier holder was destroyed at the end of the block, closing its descriptor.
    ASSERT_NE(env().tryLockFile(path), nullptr) << "free once its holder let go";

    // Another process holds it until it is killed.
    const pid_t other = ::fork();
    if (other == 0) {
        // The parent's tries below may hold it for a moment.
        std::unique_ptr<Env::FileLock> held;
        while (!(held = env().tryLockFile(path))) ::usleep(1000);
        ::pause();
        ::_exit(0);
    }
    ASSERT_GT(other, 0);
    // The child is killed and reaped before the result is asserted, so a failed assertion leaves
    // no paused child behind.
    const bool bOtherHolds =
        testsupport::waitUntil([&] { return env().tryLockFile(path) == nullptr; });
    ::kill(other, SIGKILL);
    ASSERT_EQ(::waitpid(other, nullptr, 0), other);
    ASSERT_TRUE(bOtherHolds);
    // The kernel drops the lock when the ended holder's descriptors close.
    EXPECT_NE(env().tryLockFile(path), nullptr) << "free once its holder ended";

    // open with O_CREAT fails when the parent directory is missing.
    EXPECT_EQ(env().tryLockFile(dir.path() + "/missing/x.lock"), nullptr);
}

TEST(EnvPaths, ProgramDirectoryEndsInSeparator) {
    std::string dir = env().programDirectory();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    EXPECT_TRUE(env().isDirectory(dir));
}

TEST(EnvClock, FileTimeCountsFrom1601) {
    // 2020-01-01T00:00:00Z is 132223104000000000 in 100 ns units since 1601.
    EXPECT_GT(env().systemTimeAsFileTime(), 132223104000000000ULL);
    std::uint64_t a = env().systemTimeAsFileTime();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::uint64_t b = env().systemTimeAsFileTime();
    // 20 ms is 200000 units of 100 ns; the bound of 150000 leaves 5 ms of slack.
    EXPECT_GE(b - a, 150000u);
}

TEST(EnvText, ConvertsUtf8ToUtf16AndBack) {
    struct Case {
        std::string narrow;
        std::u16string wide;
    };
    // Each case is checked both ways, covering ASCII, two-, three- and four-byte sequences, the
    // last as a surrogate pair.
    const Case cases[] = {
        {"", u""},
        {"res/ui/a.swf", u"res/ui/a.swf"},
        {"\xE8\x87\xAA\xE5\x8A\xA8\xE6\x9B\xB4\xE6\x96\xB0", u"\u81EA\u52A8\u66F4\u65B0"},
        {"\xF0\x9F\x8E\xAE", u"\U0001F3AE"},
        {"\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(env().toWide(c.narrow), c.wide) << c.narrow;
        EXPECT_EQ(env().toNarrow(c.wide), c.narrow) << c.narrow;
    }
}

TEST(EnvText, DropsLeadingByteOrderMarkAndRejectsBadInput) {
    EXPECT_EQ(env().toWide("\xEF\xBB\xBFini"), u"ini");
    EXPECT_EQ(env().toWide("a\xEF\xBB\xBF"), u"a\uFEFF") << "only a leading mark is dropped";
    // Each fails one of toWide's checks, and any failure empties the whole result.
    const char* bad[] = {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF8\x88\x80\x80\x80", "a\x80"};
    for (const char* b : bad) EXPECT_EQ(env().toWide(b), u"") << b;
    // A lone high surrogate at the end has no partner, so the result is "".
    EXPECT_EQ(env().toNarrow(std::u16string(1, u'\xD800')), "");
}

}  // namespace
}  // namespace platform
