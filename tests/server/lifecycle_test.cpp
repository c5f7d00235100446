// Start-up settings, the stop rule and listener failures of the server
// process as a whole.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "tests/server/server_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace servertest {
namespace {

const std::string kZero(1, '\0');

void expectPolicyAnswer(ServerRun& run, std::uint16_t nPort) {
    testsupport::TcpClient client = run.connect(nPort);
    ASSERT_TRUE(client.sendRaw(kPolicyRequest + kZero));
    EXPECT_EQ(client.readExactly(policyReply().size()), policyReply()) << "port " << nPort;
}

void expectResourceAnswer(ServerRun& run) {
    testsupport::TcpClient client = run.connect(kPortResource);
    ASSERT_TRUE(client.sendRequest("getfile,none.txt"));
    const std::string kExpected = replyBytes("none.txt", std::nullopt);
    EXPECT_EQ(client.readExactly(kExpected.size()), kExpected);
}

void deleteConfigRow(const std::string& strDb, const std::string& strKey) {
    sqlite3* pDb = nullptr;
    ASSERT_EQ(sqlite3_open(strDb.c_str(), &pDb), SQLITE_OK);
    const std::string strSql = "delete from config where key = '" + strKey + "'";
    EXPECT_EQ(sqlite3_exec(pDb, strSql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(pDb);
}

TEST(ServerLifecycle, EndsWithExitCode1WhenNoLoaderRuns) {
    ServerRun run;
    run.start(/*bWithLoader=*/false);
    EXPECT_EQ(run.process().waitExit(std::chrono::seconds(20)), std::optional<int>(1));
}

TEST(ServerLifecycle, RunsWhileLoaderRunsAndEndsAfterIt) {
    ServerRun run;
    run.start();
    ASSERT_TRUE(run.waitReady());
    // Many passes later it still serves.
    for (int i = 0; i < 5; ++i) {
        expectPolicyAnswer(run, kPort843);
        expectResourceAnswer(run);
    }
    EXPECT_TRUE(run.process().running());
    EXPECT_EQ(run.stopLoader(), std::optional<int>(1));
    EXPECT_EQ(run.countLogLinesEndingWith("helper_debug", "exit"), 1);
}

TEST(ServerLifecycle, AnotherLoaderKeepsItAliveAfterTheFirstEnds) {
    // The loader found first ends while a second one runs: the server looks
    // again and stays, then ends once the second one is gone too.
    testsupport::TempDir firstDir, secondDir;
    testsupport::ChildProcess first =
        testsupport::ChildProcess::startStandIn(firstDir.path(), "loader");
    ServerRun run;
    run.start(/*bWithLoader=*/false);
    ASSERT_TRUE(run.waitReady());
    expectPolicyAnswer(run, kPort843);
    testsupport::ChildProcess second =
        testsupport::ChildProcess::startStandIn(secondDir.path(), "loader");
    first.kill();
    // Each answer takes at least one pass, each pass checks for a loader.
    for (int i = 0; i < 10; ++i) expectResourceAnswer(run);
    EXPECT_TRUE(run.process().running());
    EXPECT_EQ(run.countLogLinesEndingWith("helper_debug", "exit"), 0);
    second.kill();
    EXPECT_EQ(run.process().waitExit(std::chrono::seconds(20)), std::optional<int>(1));
    EXPECT_EQ(run.countLogLinesEndingWith("helper_debug", "exit"), 1);
}

TEST(ServerLifecycle, OtherProcessNamesDoNotKeepItAlive) {
    ServerRun run;
    testsupport::ChildProcess notLoader =
        testsupport::ChildProcess::startStandIn(run.dir().path(), "Loader");
    testsupport::ChildProcess longer =
        testsupport::ChildProcess::startStandIn(run.dir().path(), "loader2");
    run.start(/*bWithLoader=*/false);
    EXPECT_EQ(run.process().waitExit(std::chrono::seconds(20)), std::optional<int>(1));
}

// A loader of another user (another copy of the client on the machine) is
// not ours to wait for.
TEST(ServerLifecycle, AnotherUsersLoaderDoesNotKeepItAlive) {
    const std::string whyNot = testsupport::whyNoOtherUser();
    if (!whyNot.empty()) GTEST_SKIP() << whyNot;
    testsupport::TempDir theirDir;
    testsupport::ChildProcess theirs =
        testsupport::ChildProcess::startStandInAsOtherUser(theirDir.path(), "loader");
    ServerRun run;
    run.start(/*bWithLoader=*/false);
    EXPECT_EQ(run.process().waitExit(std::chrono::seconds(20)), std::optional<int>(1));
    EXPECT_TRUE(theirs.running());
}

TEST(ServerLifecycle, DetailTraceOnlyForValue1) {
    const struct {
        const char* what;
        std::optional<int> value;  // nothing: row deleted
        bool removeDatabase;
        bool traced;
    } cases[] = {
        {"1", 1, false, true},
        {"0", 0, false, false},
        {"2", 2, false, false},
        {"-1", -1, false, false},
        {"row missing", std::nullopt, false, false},
        {"database missing", std::nullopt, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ServerRun run;
        if (c.removeDatabase) {
            ASSERT_EQ(::unlink(run.dir().file("cfgdata.s3db").c_str()), 0);
        } else if (c.value) {
            run.dir().setConfigInt("log_resdetail_open", *c.value);
        } else {
            deleteConfigRow(run.dir().file("cfgdata.s3db"), "log_resdetail_open");
        }
        run.start(true, /*bDetailTrace=*/false);
        ASSERT_TRUE(run.waitReady());
        expectPolicyAnswer(run, kPort843);
        ASSERT_EQ(run.stopLoader(), std::optional<int>(1));

        const int nTraces =
            run.countLogLinesEndingWith("helper_debug", "begin listen port 843") +
            run.countLogLinesEndingWith("helper_debug", "accept socket from port 843") +
            run.countLogLinesEndingWith("helper_debug", "exit");
        if (c.traced) {
            EXPECT_EQ(run.countLogLinesEndingWith("helper_debug", "begin listen port 843"), 1);
            EXPECT_EQ(run.countLogLinesEndingWith("helper_debug", "begin listen port 8592"), 1);
            EXPECT_EQ(run.countLogLinesEndingWith("helper_debug", "begin listen port 8492"), 1);
            EXPECT_EQ(run.countLogLinesEndingWith("helper_debug", "accept socket from port 843"),
                      1);
            EXPECT_EQ(run.countLogLinesEndingWith("helper_debug", " " + kPolicyRequest), 1);
            EXPECT_EQ(run.countLogLinesEndingWith("helper_debug", "exit"), 1);
        } else {
            EXPECT_EQ(nTraces, 0);
            EXPECT_EQ(run.dir().log("helper_debug"), "");
        }
    }
}

// A listening socket on 127.0.0.1:port, held by the test.
class PortHolder {
public:
    explicit PortHolder(std::uint16_t nPort) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(nPort);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_bHeld = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                  ::listen(m_fd, 4) == 0;
    }
    ~PortHolder() {
        if (m_fd >= 0) ::close(m_fd);
    }
    bool held() const { return m_bHeld; }

private:
    int m_fd = -1;
    bool m_bHeld = false;
};

TEST(ServerLifecycle, TakenPolicyPortLeavesTheOthersWorking) {
    PortHolder holder(kPort843);
    ASSERT_TRUE(holder.held());
    ServerRun run;
    run.start();
    ASSERT_TRUE(run.waitReady());
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return run.errorOutput().find("843 bind failed!\n") != std::string::npos; }));
    EXPECT_EQ(run.errorOutput().find("8592 bind failed!"), std::string::npos);
    EXPECT_EQ(run.errorOutput().find("8492 bind failed!"), std::string::npos);
    // Its trace is written all the same.
    EXPECT_EQ(run.countLogLinesEndingWith("helper_debug", "begin listen port 843"), 1);
    expectPolicyAnswer(run, kPort8592);
    expectResourceAnswer(run);
    EXPECT_EQ(run.stopLoader(), std::optional<int>(1));
}

TEST(ServerLifecycle, RunsWithoutAUsableNetModule) {
    const struct {
        const char* what;
        const char* replacement;  // file copied over libnet.so; null: removed
        const char* check;
    } cases[] = {
        {"module missing", nullptr, "IF_NOT(hModule) in netmanager"},
        {"no getNet entry", "libgeneral.so", "IF_NOT(fpGetNet) in netmanager"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ServerRun run;
        const std::string strModule = run.dir().file("libnet.so");
        ASSERT_EQ(::unlink(strModule.c_str()), 0);
        if (c.replacement) run.dir().writeFile("libnet.so", run.dir().readFile(c.replacement));
        run.start();
        EXPECT_TRUE(
            testsupport::waitUntil([&] { return run.countLogLines("iferr", c.check) == 1; }));
        // No listeners, but the loop runs and still ends by the stop rule.
        EXPECT_TRUE(run.process().running());
        EXPECT_EQ(run.stopLoader(), std::optional<int>(1));
        EXPECT_EQ(run.countLogLinesEndingWith("helper_debug", "exit"), 1);
    }
}

TEST(ServerLifecycle, PassLengthSetting) {
    const struct {
        const char* what;
        std::optional<long long> value;
        const char* error;  // expected on the error output
    } cases[] = {
        {"absent", std::nullopt, nullptr},
        {"1 ms", 1, nullptr},
        {"200 ms", 200, nullptr},
        {"0 ms: passes on demand", 0, nullptr},
        {"negative", -5, "helper_pass_ms -5 is outside 0..10000, using 50"},
        {"too long", 10001, "helper_pass_ms 10001 is outside 0..10000, using 50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ServerRun run;
        if (c.value) run.dir().setConfigInt("helper_pass_ms", *c.value);
        run.start();
        ASSERT_TRUE(run.waitReady());
        expectPolicyAnswer(run, kPort843);
        expectResourceAnswer(run);
        ASSERT_EQ(run.stopLoader(), std::optional<int>(1));
        if (c.error)
            EXPECT_NE(run.errorOutput().find(c.error), std::string::npos) << run.errorOutput();
        else
            EXPECT_EQ(run.errorOutput().find("helper_pass_ms"), std::string::npos)
                << run.errorOutput();
    }
}

// ThreadSanitizer runs a background thread of its own in the server that
// wakes about ten times a second; the server's own threads are counted
// together with it, so the count says nothing there.
#if defined(__SANITIZE_THREAD__)
constexpr bool kSanitizerHasThreadOfItsOwn = true;
#else
constexpr bool kSanitizerHasThreadOfItsOwn = false;
#endif

// Times the threads of process `pid` have been put to sleep or preempted so
// far, all threads together: each idle wake-up adds at least one.
long long threadSwitches(int pid) {
    long long nTotal = 0;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream status(task.path() / "status");
        std::string strKey;
        long long nValue;
        while (status >> strKey) {
            if (strKey == "voluntary_ctxt_switches:" || strKey == "nonvoluntary_ctxt_switches:") {
                if (status >> nValue) nTotal += nValue;
            }
        }
    }
    return nTotal;
}

TEST(ServerLifecycle, IdleServerMakesNoPass) {
    // At the paced setting three seconds hold 60 passes, each a sleep of
    // the main thread; an idle server sleeps through them, and still answers
    // at once afterwards. Passes on demand (the shipped setting) must not
    // spin either. A sleeping thread is never preempted, however busy the
    // machine: the few switches allowed are stray wake-ups (the last closed
    // connection dropped late on a slow machine).
    constexpr auto kWindow = std::chrono::seconds(3);
    constexpr long long kStrayWakeUps = 6;
    for (const long long passMs : {50LL, 0LL}) {
        SCOPED_TRACE(passMs ? "paced" : "on demand");
        ServerRun run;
        run.dir().setConfigInt("helper_pass_ms", passMs);
        run.start();
        ASSERT_TRUE(run.waitReady());
        expectPolicyAnswer(run, kPort843);
        expectResourceAnswer(run);
        // The closed connections are dropped in the passes that follow.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const long long nBefore = threadSwitches(run.process().pid());
        std::this_thread::sleep_for(kWindow);
        const long long nAfter = threadSwitches(run.process().pid());
        if (!kSanitizerHasThreadOfItsOwn) {
            EXPECT_LE(nAfter - nBefore, kStrayWakeUps);
        }
        expectResourceAnswer(run);
        EXPECT_EQ(run.stopLoader(), std::optional<int>(1));
    }
}

}  // namespace
}  // namespace servertest
