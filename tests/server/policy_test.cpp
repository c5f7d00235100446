// The socket policy exchange on ports 843 and 8592.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/server/server_fixture.h"

namespace servertest {
namespace {

class PolicyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_run = new ServerRun();
        s_run->start();
        ASSERT_TRUE(s_run->waitReady());
    }
    static void TearDownTestSuite() {
        delete s_run;
        s_run = nullptr;
    }
    static ServerRun* s_run;
};
ServerRun* PolicyTest::s_run = nullptr;

struct PolicyCase {
    const char* what;
    std::vector<std::string> chunks;  // each sent once the server has read the one before
    int replies;
};

const std::string kZero(1, '\0');

TEST_F(PolicyTest, AnswersEachChunkAlone) {
    const PolicyCase cases[] = {
        {"request and its zero byte", {kPolicyRequest + kZero}, 1},
        {"request without the zero byte", {kPolicyRequest}, 1},
        {"request, zero byte, more bytes", {kPolicyRequest + kZero + "xyz"}, 1},
        {"request followed by bytes without a zero", {kPolicyRequest + "xyz"}, 0},
        {"request cut in two chunks",
         {kPolicyRequest.substr(0, 9), kPolicyRequest.substr(9) + kZero},
         0},
        {"two requests", {kPolicyRequest + kZero, kPolicyRequest + kZero}, 2},
        {"other text", {"<policy-file-request />" + kZero}, 0},
    };
    for (std::uint16_t nPort : {kPort843, kPort8592}) {
        for (const PolicyCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", port " + std::to_string(nPort));
            testsupport::TcpClient client = s_run->connect(nPort);
            for (const std::string& strChunk : c.chunks) {
                // The detail trace of a policy chunk is the chunk itself, up
                // to its first zero byte: once it is there the chunk was
                // judged (and answered, if at all).
                const std::string strTraced(strChunk.c_str());
                const int nBefore = s_run->countLogLinesEndingWith("helper_debug", " " + strTraced);
                ASSERT_TRUE(client.sendRaw(strChunk));
                ASSERT_TRUE(
                    s_run->waitLogLinesEndingWith("helper_debug", " " + strTraced, nBefore + 1));
            }
            std::string strExpected;
            for (int i = 0; i < c.replies; ++i) strExpected += policyReply();
            EXPECT_EQ(finishAndReadAll(client), strExpected);
        }
    }
}

TEST_F(PolicyTest, ServesOneConnectionAtATimeOldestFirst) {
    for (std::uint16_t nPort : {kPort843, kPort8592}) {
        SCOPED_TRACE("port " + std::to_string(nPort));
        testsupport::TcpClient first = s_run->connect(nPort);
        ASSERT_TRUE(first.sendRaw(kPolicyRequest + kZero));
        ASSERT_EQ(first.readExactly(policyReply().size()), policyReply());

        // While the first is held, a second one is not served...
        testsupport::TcpClient second = s_run->connect(nPort);
        ASSERT_TRUE(second.sendRaw(kPolicyRequest + kZero));
        // ...although the server goes on serving the first.
        ASSERT_TRUE(first.sendRaw(kPolicyRequest + kZero));
        ASSERT_EQ(first.readExactly(policyReply().size()), policyReply());
        EXPECT_EQ(second.readAvailable(std::chrono::milliseconds(300)), "");

        // Once the first is dropped, the second gets its answer.
        EXPECT_EQ(finishAndReadAll(first), "");
        EXPECT_EQ(second.readExactly(policyReply().size()), policyReply());
        EXPECT_EQ(finishAndReadAll(second), "");
    }
}

TEST_F(PolicyTest, PortsAreIndependent) {
    // A connection held on 843 does not hold up 8592.
    testsupport::TcpClient held = s_run->connect(kPort843);
    ASSERT_TRUE(held.sendRaw(kPolicyRequest + kZero));
    ASSERT_EQ(held.readExactly(policyReply().size()), policyReply());

    testsupport::TcpClient other = s_run->connect(kPort8592);
    ASSERT_TRUE(other.sendRaw(kPolicyRequest + kZero));
    EXPECT_EQ(other.readExactly(policyReply().size()), policyReply());
    EXPECT_EQ(finishAndReadAll(other), "");
    EXPECT_EQ(finishAndReadAll(held), "");
}

}  // namespace
}  // namespace servertest
