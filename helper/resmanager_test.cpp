// ResManager driven in-process, pass by pass, with connections that record
// what is sent to them: which connection gets a reply, and how many replies
// and parked requests one pass handles. A loader "runs" through a fake
// environment, so passes do not end the server.

#include "helper/resmanager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <string_view>

#include "common/net.h"
#include "platform/env_wrapper.h"
#include "protocol/reply_frame.h"
#include "tests/support/install_dir.h"
#include "tests/support/wait.h"

namespace {

// The real system, except that a "loader" always runs (and cannot be
// watched, so it is asked about by name).
class LoaderRunsEnv : public platform::EnvWrapper {
public:
    LoaderRunsEnv() : EnvWrapper(platform::Env::get()) {}
    platform::ProcessId findProcessByName(const std::string& exeName) override {
        return exeName == "loader" ? kLoaderId : 0;
    }
    bool processHasName(platform::ProcessId pid, const std::string& exeName) override {
        return pid == kLoaderId && exeName == "loader";
    }
    platform::ProcessWatch watchProcess(platform::ProcessId) override {
        return platform::kNoProcessWatch;
    }

private:
    static constexpr platform::ProcessId kLoaderId = 4242;
};

// A connection that keeps everything sent to it.
class RecordingSocket : public INetSocket {
public:
    bool isValid() override { return true; }
    const char* receive(std::uint32_t& length) override {
        length = 0;
        return nullptr;
    }
    void send(const void* data, std::uint32_t length) override {
        m_bytes.append(static_cast<const char*>(data), length);
    }
    void send(const void* head, std::uint32_t headLength, const void* body,
              std::uint32_t bodyLength) override {
        send(head, headLength);
        send(body, bodyLength);
    }
    void close() override {}
    void sendFile(int fileDescriptor, std::uint64_t length) override {
        std::string content(length, '\0');
        const ssize_t got = ::pread(fileDescriptor, &content[0], length, 0);
        ::close(fileDescriptor);
        m_bytes += content.substr(0, got > 0 ? static_cast<std::size_t>(got) : 0);
    }
    bool isOutputFull() override { return m_bFull; }
    // As if the client stopped reading (true) or caught up (false).
    void setFull(bool bFull) { m_bFull = bFull; }

    // Complete reply frames received so far; drops them.
    int takeReplies() {
        int count = 0;
        std::string_view bytes(m_bytes);
        while (m_replies.feed(bytes) == protocol::ReplyDecoder::Status::Complete) {
            m_replies.take();
            ++count;
        }
        m_bytes.clear();
        return count;
    }

private:
    std::string m_bytes;
    protocol::ReplyDecoder m_replies;
    bool m_bFull = false;
};

class ResManagerPasses : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_install = std::make_unique<testsupport::InstallDir>(std::initializer_list<std::string>{});
        ASSERT_EQ(::chdir(s_install->path().c_str()), 0);
        s_install->writeFile("res/a.swf", "cached");
        s_env = std::make_unique<LoaderRunsEnv>();
        s_rm = std::make_unique<ResManager>(*s_env);
        s_rm->init();
    }
    static void TearDownTestSuite() {
        s_rm->release();
        s_rm.reset();
        s_env.reset();
        ASSERT_EQ(::chdir("/"), 0);
        s_install.reset();
    }

    void setLimits(long long replies, long long waits) {
        s_install->setConfigInt("helper_replies_per_pass", replies);
        s_install->setConfigInt("helper_waits_per_pass", waits);
        s_rm->readPassLimits();
    }

    // Runs passes (at most 30) until `expected` more replies have come.
    static int repliesInLaterPasses(RecordingSocket& socket, int expected) {
        int total = 0;
        for (int pass = 0; pass < 30 && total < expected; ++pass) {
            s_rm->update();
            total += socket.takeReplies();
        }
        return total;
    }

    static std::unique_ptr<testsupport::InstallDir> s_install;
    static std::unique_ptr<LoaderRunsEnv> s_env;
    static std::unique_ptr<ResManager> s_rm;
};

std::unique_ptr<testsupport::InstallDir> ResManagerPasses::s_install;
std::unique_ptr<LoaderRunsEnv> ResManagerPasses::s_env;
std::unique_ptr<ResManager> ResManagerPasses::s_rm;

TEST_F(ResManagerPasses, ReplyNeverReachesALaterConnectionAtTheSameAddress) {
    ResManager& rm = *s_rm;
    RecordingSocket socket;
    rm.addSocket(&socket);
    rm.request(&socket, "getfile", "a.swf", "", "");
    // The connection closes and a new one is registered at the same address
    // before the pass that answers.
    rm.removeSocket(&socket);
    rm.addSocket(&socket);
    rm.update();
    EXPECT_EQ(socket.takeReplies(), 0);

    rm.request(&socket, "getfile", "a.swf", "", "");
    rm.update();
    EXPECT_EQ(socket.takeReplies(), 1);
    rm.removeSocket(&socket);
}

TEST_F(ResManagerPasses, RepliesPerPass) {
    struct Case {
        long long limit;  // < 0: no row (the installation ships one)
        int firstPass;
    };
    const Case cases[] = {{-1, 10}, {3, 3}, {25, 25}, {0, 25}};
    ResManager& rm = *s_rm;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        if (c.limit >= 0) {
            setLimits(c.limit, 10);
        } else {
            s_install->removeConfig("helper_replies_per_pass");
            s_rm->readPassLimits();
        }
        RecordingSocket socket;
        rm.addSocket(&socket);
        for (int i = 0; i < 25; ++i) rm.request(&socket, "getfile", "a.swf", "", "");
        rm.update();
        EXPECT_EQ(socket.takeReplies(), c.firstPass);
        EXPECT_EQ(c.firstPass + repliesInLaterPasses(socket, 25 - c.firstPass), 25);
        rm.removeSocket(&socket);
    }
}

TEST_F(ResManagerPasses, RepliesTakeTurnsAcrossConnections) {
    ResManager& rm = *s_rm;
    setLimits(10, 10);
    RecordingSocket busy, single, other;
    rm.addSocket(&busy);
    rm.addSocket(&single);
    rm.addSocket(&other);
    for (int i = 0; i < 40; ++i) rm.request(&busy, "getfile", "a.swf", "", "");
    rm.request(&single, "getfile", "a.swf", "", "");
    for (int i = 0; i < 3; ++i) rm.request(&other, "getfile", "a.swf", "", "");
    rm.update();
    EXPECT_EQ(single.takeReplies(), 1);
    EXPECT_EQ(other.takeReplies(), 3);
    EXPECT_EQ(busy.takeReplies(), 6);
    EXPECT_EQ(repliesInLaterPasses(busy, 34), 34);
    rm.removeSocket(&busy);
    rm.removeSocket(&single);
    rm.removeSocket(&other);
}

TEST_F(ResManagerPasses, ParkedRequestsPerPass) {
    struct Case {
        long long limit;
        int firstPass;
    };
    const Case cases[] = {{10, 10}, {4, 4}, {0, 25}};
    ResManager& rm = *s_rm;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        setLimits(10, c.limit);
        RecordingSocket first, waiting;
        rm.addSocket(&first);
        rm.addSocket(&waiting);
        // A job without base URL and tag is dropped by its worker with a
        // failure reply; the requests behind it park until that is taken.
        rm.request(&first, "regetfile", "p.swf", "", "");
        for (int i = 0; i < 25; ++i) rm.request(&waiting, "regetfile", "p.swf", "", "");
        EXPECT_EQ(rm.parkedCount(), 25u);
        ASSERT_TRUE(testsupport::waitUntil([&] { return rm.queuedReplyCount() == 1; }));
        rm.update();
        EXPECT_EQ(first.takeReplies(), 1);
        EXPECT_EQ(waiting.takeReplies(), c.firstPass);
        EXPECT_EQ(c.firstPass + repliesInLaterPasses(waiting, 25 - c.firstPass), 25);
        EXPECT_EQ(rm.parkedCount(), 0u);
        rm.removeSocket(&first);
        rm.removeSocket(&waiting);
    }
}

// A connection whose output is full gets nothing written and takes no turn
// of the pass; the others are served meanwhile. Once it has drained, its
// answers follow, all of them. Requests are taken from it only while it
// reads and has fewer than the bound unanswered.
TEST_F(ResManagerPasses, AClientThatDoesNotReadWaitsWithoutHoldingOthers) {
    ResManager& rm = *s_rm;
    setLimits(10, 10);
    RecordingSocket stuck, other;
    rm.addSocket(&stuck);
    rm.addSocket(&other);
    EXPECT_TRUE(rm.takesRequestsFrom(&stuck));
    for (int i = 0; i < 30; ++i) rm.request(&stuck, "getfile", "a.swf", "", "");
    rm.update();
    EXPECT_EQ(stuck.takeReplies(), 10);

    stuck.setFull(true);
    EXPECT_FALSE(rm.takesRequestsFrom(&stuck));
    for (int i = 0; i < 3; ++i) rm.request(&other, "getfile", "a.swf", "", "");
    rm.update();
    EXPECT_EQ(other.takeReplies(), 3);
    EXPECT_EQ(stuck.takeReplies(), 0);
    // Nothing to do until the stuck client reads: no pass is due.
    EXPECT_EQ(rm.pendingWork(), helper::PassWork::None);

    stuck.setFull(false);
    EXPECT_EQ(repliesInLaterPasses(stuck, 20), 20);
    EXPECT_EQ(rm.pendingWork(), helper::PassWork::None);

    // The bound on requests taken and not yet answered.
    for (std::size_t i = 0; i < ResManager::kMaxUnansweredPerConnection; ++i) {
        EXPECT_TRUE(rm.takesRequestsFrom(&stuck));
        rm.request(&stuck, "getfile", "a.swf", "", "");
    }
    EXPECT_FALSE(rm.takesRequestsFrom(&stuck));
    rm.update();
    EXPECT_TRUE(rm.takesRequestsFrom(&stuck));
    EXPECT_EQ(stuck.takeReplies() +
                  repliesInLaterPasses(stuck, ResManager::kMaxUnansweredPerConnection - 10),
              static_cast<int>(ResManager::kMaxUnansweredPerConnection));
    rm.removeSocket(&stuck);
    rm.removeSocket(&other);
}

// A parked request whose download ends while its client does not read is
// answered once the client reads again.
TEST_F(ResManagerPasses, ParkedAnswerWaitsForAClientThatDoesNotRead) {
    ResManager& rm = *s_rm;
    setLimits(10, 10);
    RecordingSocket first, waiting;
    rm.addSocket(&first);
    rm.addSocket(&waiting);
    rm.request(&first, "regetfile", "q.swf", "", "");
    for (int i = 0; i < 3; ++i) rm.request(&waiting, "regetfile", "q.swf", "", "");
    ASSERT_TRUE(testsupport::waitUntil([&] { return rm.queuedReplyCount() == 1; }));
    waiting.setFull(true);
    rm.update();
    rm.update();
    EXPECT_EQ(first.takeReplies(), 1);
    EXPECT_EQ(waiting.takeReplies(), 0);
    EXPECT_EQ(rm.parkedCount(), 0u);
    EXPECT_EQ(rm.pendingWork(), helper::PassWork::None);
    waiting.setFull(false);
    EXPECT_EQ(repliesInLaterPasses(waiting, 3), 3);
    rm.removeSocket(&first);
    rm.removeSocket(&waiting);
}

}  // namespace
