// Requests and replies on the resource port: framing, fields, version tags,
// reply bytes, and connections that go away or overstep the frame limit.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/server/server_fixture.h"
#include "tests/support/http_origin.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace servertest {
namespace {

using testsupport::encodeFrame;
using testsupport::TcpClient;

// The contents of res/a.txt and res/b.txt. repliesUntilBarrier recognises its own answer by the
// name b.txt, the ok flag and exactly these bytes, so kBravo must differ from anything another
// request could return.
const std::string kAlpha = "alpha content";
const std::string kBravo = "bravo";

// Byte i is (i*7+3) truncated to a char. Because 7 is odd, the first 256 bytes already take every
// value, zero and 0xFF included, so the reply has to carry arbitrary binary data intact.
std::string thousandBytes() {
    std::string s(1000, '\0');
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>(i * 7 + 3);
    return s;
}

class ResourceProtocolTest : public ::testing::Test {
protected:
    // The origin directory and its HTTP server come first because addResourceVersion needs the
    // base URL. All files and the version record are written before start(), so the server finds
    // them from its first request on.
    static void SetUpTestSuite() {
        s_origin = new testsupport::TempDir();
        s_origin->writeFile("base/ver8w.txt", "fresh from the origin");
        s_http = new testsupport::HttpOrigin(s_origin->path());

        s_run = new ServerRun();
        testsupport::InstallDir& dir = s_run->dir();
        dir.writeFile("res/a.txt", kAlpha);
        dir.writeFile("res/b.txt", kBravo);
        dir.writeFile("res/ui/a.swf", thousandBytes());
        dir.writeFile("res/empty.txt", "");
        // A single 0xFF byte gives a data reply identical to the one-byte failure form, which is
        // why ReplyBytesAreExact expects the nullopt form for ff.bin.
        dir.writeFile("res/ff.bin", "\xFF");
        dir.writeFile("res/v.txt", "cached v");
        // Records ver7 as the cached tag of res/v.txt against the origin, which
        // VersionTagIsTheLastSegmentOfTheBaseUrl relies on to be served without a download.
        dir.addResourceVersion("res/v.txt", "ver7", s_http->baseUrl());
        s_run->start();
        ASSERT_TRUE(s_run->waitReady());
    }
    // Deleting s_run runs ~ServerRun, which expects the server's exit code and error output to be
    // clean. It goes before the origin it may still be talking to.
    static void TearDownTestSuite() {
        delete s_run;
        delete s_http;
        delete s_origin;
    }

    // Sends a request for b.txt and reads replies until its answer: the
    // replies that came before it.
    static std::vector<testsupport::Reply> repliesUntilBarrier(TcpClient& client) {
        std::vector<testsupport::Reply> vecReplies;
        EXPECT_TRUE(client.sendRequest("getfile,b.txt"));
        // Replies on one connection come back in request order, so everything before the b.txt
        // answer belongs to the earlier requests. If no reply arrives, the failure is recorded and
        // the replies gathered so far are returned.
        for (;;) {
            std::optional<testsupport::Reply> reply = client.readReply();
            if (!reply) {
                ADD_FAILURE() << "no reply";
                return vecReplies;
            }
            if (reply->name == "b.txt" && reply->ok && reply->data == kBravo) return vecReplies;
            vecReplies.push_back(*reply);
        }
    }

    static testsupport::TempDir* s_origin;
    static testsupport::HttpOrigin* s_http;
    static ServerRun* s_run;
};
testsupport::TempDir* ResourceProtocolTest::s_origin = nullptr;
testsupport::HttpOrigin* ResourceProtocolTest::s_http = nullptr;
ServerRun* ResourceProtocolTest::s_run = nullptr;

TEST_F(ResourceProtocolTest, ReplyBytesAreExact) {
    const struct {
        const char* request;
        std::string expected;
    } cases[] = {
        {"getfile,a.txt", replyBytes("a.txt", kAlpha)},
        {"getfile,ui/a.swf", replyBytes("ui/a.swf", thousandBytes())},
        {"getfile,missing.txt", replyBytes("missing.txt", std::nullopt)},
        {"getfile,empty.txt", replyBytes("empty.txt", std::string())},
        {"getfile,ui", replyBytes("ui", std::nullopt)},          // a directory is no file
        {"getfile,ff.bin", replyBytes("ff.bin", std::nullopt)},  // reads like a failure
    };
    // The name length is 2 bytes, then 8 bytes of "ui/a.swf", 4 length bytes and the 1000 data
    // bytes, 1014 in all. The failure form ends in one 0xFF byte instead, 15 in all.
    EXPECT_EQ(replyBytes("ui/a.swf", thousandBytes()).size(), 2u + 8 + 4 + 1000);
    EXPECT_EQ(replyBytes("ui/a.swf", std::nullopt).size(), 2u + 8 + 4 + 1);

    // One connection: stray bytes after a reply would shift every later one.
    TcpClient client = s_run->connect(kPortResource);
    for (const auto& c : cases) {
        ASSERT_TRUE(client.sendRequest(c.request));
        EXPECT_EQ(client.readExactly(c.expected.size()), c.expected) << c.request;
    }
    // After the six exact reads nothing may be left over: the barrier's answer must be the very
    // next reply.
    EXPECT_TRUE(repliesUntilBarrier(client).empty());
}

// Empty fields count for nothing, so ",getfile,a.txt," acts as two fields and gets a.txt. One
// field or four get no reply. An empty or all-comma text fails the at-least-one-field check, and a
// third field of slashes only fails the URL check. Neither initmd5 nor the upper-case GETFILE is
// answered.
TEST_F(ResourceProtocolTest, FieldCountDecidesWhatIsAsked) {
    const struct {
        std::string text;
        const char* repliedName;  // null: no reply
        const char* iferr;        // a failed check expected in log/iferr.log
    } cases[] = {
        {"getfile,a.txt", "a.txt", nullptr},
        {"getfile,,a.txt", "a.txt", nullptr},
        {",getfile,a.txt,", "a.txt", nullptr},
        {"getfile", nullptr, nullptr},
        {"getfile,a.txt,x,y", nullptr, nullptr},
        {"getfile,a.txt,http://127.0.0.1:1/x/v1/,extra", nullptr, nullptr},
        {"", nullptr, "IF_OK(vecResRequest.size() >= 1) in netmanager"},
        {",,,", nullptr, "IF_OK(vecResRequest.size() >= 1) in netmanager"},
        {"getfile,a.txt,///", nullptr, "IF_OK(vecResURL.size() > 0) in netmanager"},
        {"initmd5,a.txt", nullptr, nullptr},
        {"GETFILE,a.txt", nullptr, nullptr},
    };
    // All cases share one connection. The barrier after each case keeps its replies apart from
    // those of the next.
    TcpClient client = s_run->connect(kPortResource);
    for (const auto& c : cases) {
        SCOPED_TRACE("[" + c.text + "]");
        // The suite shares one server and its logs, so the check is an increase of exactly one
        // over the count taken just before this request.
        const int nIferrBefore = c.iferr ? s_run->countLogLines("iferr", c.iferr) : 0;
        ASSERT_TRUE(client.sendRequest(c.text));
        const std::vector<testsupport::Reply> vecReplies = repliesUntilBarrier(client);
        if (c.repliedName) {
            ASSERT_EQ(vecReplies.size(), 1u);
            EXPECT_EQ(vecReplies[0].name, c.repliedName);
            EXPECT_TRUE(vecReplies[0].ok);
            EXPECT_EQ(vecReplies[0].data, kAlpha);
        } else {
            EXPECT_TRUE(vecReplies.empty());
        }
        if (c.iferr) {
            EXPECT_EQ(s_run->countLogLines("iferr", c.iferr), nIferrBefore + 1);
        }
    }
}

// A frame of length 0 is a request of its own: it fails the field check once, and the frame after
// it is still read and answered.
TEST_F(ResourceProtocolTest, EmptyFrameIsConsumedAndTheNextServed) {
    const std::string kCheck = "IF_OK(vecResRequest.size() >= 1) in netmanager";
    const int nBefore = s_run->countLogLines("iferr", kCheck);
    TcpClient client = s_run->connect(kPortResource);
    ASSERT_TRUE(client.sendRaw(lengthBytes(0) + encodeFrame("getfile,a.txt")));
    EXPECT_EQ(client.readExactly(replyBytes("a.txt", kAlpha).size()), replyBytes("a.txt", kAlpha));
    EXPECT_EQ(s_run->countLogLines("iferr", kCheck), nBefore + 1);
    EXPECT_TRUE(s_run->countLogLines("helper_debug", "process buffer 0, ") >= 1);
}

TEST_F(ResourceProtocolTest, FramesCutAnywhereAreCompleted) {
    const std::string kFrame = encodeFrame("getfile,a.txt");
    const std::string kReply = replyBytes("a.txt", kAlpha);
    TcpClient client = s_run->connect(kPortResource);
    TcpClient pacer = s_run->connect(kPortResource);
    // kFrame is 4 length bytes plus 13 bytes of text, so every cut from 1 to 16 is tried: inside
    // the length, right after it, and inside the text.
    for (std::size_t nCut = 1; nCut < kFrame.size(); ++nCut) {
        SCOPED_TRACE("cut after byte " + std::to_string(nCut));
        ASSERT_TRUE(client.sendRaw(kFrame.substr(0, nCut)));
        // A round trip on another connection lets the server read the first
        // piece on its own before the rest arrives.
        EXPECT_TRUE(repliesUntilBarrier(pacer).empty());
        // A zero timeout checks that nothing was answered from the partial frame.
        EXPECT_EQ(client.readAvailable(std::chrono::milliseconds(0)), "");
        ASSERT_TRUE(client.sendRaw(kFrame.substr(nCut)));
        EXPECT_EQ(client.readExactly(kReply.size()), kReply);
    }

    // Three pieces: two length bytes, the other two, then the text.
    const std::vector<std::string> vecPieces = {kFrame.substr(0, 2), kFrame.substr(2, 2),
                                                kFrame.substr(4)};
    // The pacer round trip after each piece makes the server read the pieces one at a time: two
    // bytes of the length, the other two, then the text.
    for (const std::string& strPiece : vecPieces) {
        ASSERT_TRUE(client.sendRaw(strPiece));
        EXPECT_TRUE(repliesUntilBarrier(pacer).empty());
    }
    EXPECT_EQ(client.readExactly(kReply.size()), kReply);
    // The barrier on the same connection shows that the frame delivered in pieces was answered
    // only once.
    EXPECT_TRUE(repliesUntilBarrier(client).empty());  // answered once
}

TEST_F(ResourceProtocolTest, SeveralFramesInOneChunkAreAllServedInOrder) {
    TcpClient client = s_run->connect(kPortResource);
    // Four frames in a single send, a failure in the middle. The concatenated replies must follow
    // request order with no gap or overlap.
    ASSERT_TRUE(client.sendRaw(encodeFrame("getfile,a.txt") + encodeFrame("getfile,missing.txt") +
                               encodeFrame("getfile,ui/a.swf") + encodeFrame("getfile,a.txt")));
    const std::string kExpected =
        replyBytes("a.txt", kAlpha) + replyBytes("missing.txt", std::nullopt) +
        replyBytes("ui/a.swf", thousandBytes()) + replyBytes("a.txt", kAlpha);
    EXPECT_EQ(client.readExactly(kExpected.size()), kExpected);
}

// kBase ends in "/base/". In "ver7/", "ver7" and "x//ver7//" the last non-empty segment is ver7 in
// each, which matches the recorded tag.
TEST_F(ResourceProtocolTest, VersionTagIsTheLastSegmentOfTheBaseUrl) {
    const std::string kBase = s_http->baseUrl() + "/base/";
    TcpClient client = s_run->connect(kPortResource);

    // The recorded tag of res/v.txt is ver7: served from the cache, with or
    // without a trailing "/".
    for (const std::string& strUrl : {kBase + "ver7/", kBase + "ver7", kBase + "x//ver7//"}) {
        ASSERT_TRUE(client.sendRequest("getfile,v.txt," + strUrl));
        EXPECT_EQ(client.readExactly(replyBytes("v.txt", std::string("cached v")).size()),
                  replyBytes("v.txt", std::string("cached v")))
            << strUrl;
    }
    // Cache hits must not reach the origin at all.
    EXPECT_EQ(s_http->totalRequests(), 0);

    // Another tag downloads from the base URL followed directly by the name.
    ASSERT_TRUE(client.sendRequest("getfile,w.txt," + kBase + "ver8"));
    const std::string kFresh = "fresh from the origin";
    EXPECT_EQ(client.readExactly(replyBytes("w.txt", kFresh).size()), replyBytes("w.txt", kFresh));
    EXPECT_EQ(s_http->requestCount("/base/ver8w.txt"), 1);
    // Polled, since the new tag may be recorded after the reply is sent.
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return s_run->dir().resourceVersions()["res/w.txt"] == "ver8"; }));
    EXPECT_EQ(s_run->countLogLines("helper_debug", "request resource: [ver8]w.txt"), 1);
}

TEST_F(ResourceProtocolTest, PeerClosingWithUnreadDataIsDropped) {
    const int nDeletesBefore =
        s_run->countLogLinesEndingWith("helper_debug", "delete socket from port 8492");
    {
        TcpClient client = s_run->connect(kPortResource);
        std::string strBurst;
        // 200 requests for the 1014-byte swf reply add up to about 200 KB of replies, followed by
        // a frame header announcing 100 bytes of which only 3 arrive.
        for (int i = 0; i < 200; ++i) strBurst += encodeFrame("getfile,ui/a.swf");
        strBurst += lengthBytes(100) + "cut";  // and a frame that never completes
        ASSERT_TRUE(client.sendRaw(strBurst));
    }  // closed at once, replies unread
    // The connection counts as dropped once one more "delete socket from port 8492" line appears
    // than before the burst.
    EXPECT_TRUE(s_run->waitLogLinesEndingWith("helper_debug", "delete socket from port 8492",
                                              nDeletesBefore + 1));

    // The server goes on serving.
    TcpClient next = s_run->connect(kPortResource);
    EXPECT_TRUE(repliesUntilBarrier(next).empty());
    EXPECT_TRUE(s_run->process().running());
}

TEST_F(ResourceProtocolTest, ConnectionThatSendsNothingIsDropped) {
    const int nDeletesBefore =
        s_run->countLogLinesEndingWith("helper_debug", "delete socket from port 8492");
    { TcpClient client = s_run->connect(kPortResource); }
    EXPECT_TRUE(s_run->waitLogLinesEndingWith("helper_debug", "delete socket from port 8492",
                                              nDeletesBefore + 1));
    // Neither the socket list check nor the validity check may have failed while the silent
    // connection was removed.
    EXPECT_EQ(s_run->countLogLines("iferr", "m_listSocket_Resource"), 0);
    EXPECT_EQ(s_run->countLogLines("iferr", "pSocket && !pSocket->isValid()"), 0);
}

TEST_F(ResourceProtocolTest, RequestTextLimitIs64KiB) {
    const std::string kCheck = "IF_OK(nLength <= kMaxRequestLength) in netmanager";

    // Exactly 64 KiB of text is read (the commas collapse into one separator).
    {
        // Inserting 65523 commas after "getfile" leaves 65524 commas in a row and exactly 65536
        // bytes of text, still two fields.
        std::string strText = "getfile,a.txt";
        strText.insert(7, 65536 - strText.size(), ',');
        ASSERT_EQ(strText.size(), 65536u);
        TcpClient client = s_run->connect(kPortResource);
        ASSERT_TRUE(client.sendRequest(strText));
        EXPECT_EQ(client.readExactly(replyBytes("a.txt", kAlpha).size()),
                  replyBytes("a.txt", kAlpha));
    }

    // One byte more: the connection is closed at once, without waiting for
    // the text, whether the length comes first or after other frames.
    const std::vector<std::string> vecSends = {
        lengthBytes(65537),
        encodeFrame("getfile,missing.txt") + lengthBytes(0xFFFFFFFF) + "getfile,a.txt",
    };
    // One connection with only a 65537 length, and one where a good frame comes first and then a
    // 0xFFFFFFFF length. Each must be closed by the server and log the limit check exactly once.
    for (const std::string& strSend : vecSends) {
        const int nBefore = s_run->countLogLines("iferr", kCheck);
        TcpClient client = s_run->connect(kPortResource);
        ASSERT_TRUE(client.sendRaw(strSend));
        EXPECT_TRUE(client.waitPeerClosed(std::chrono::seconds(20)));
        EXPECT_EQ(s_run->countLogLines("iferr", kCheck), nBefore + 1);
    }
    // Closed cleanly: withdrawn and unlisted, and the server goes on.
    EXPECT_EQ(s_run->countLogLines("iferr", "m_listSocket_Resource"), 0);
    // Neither the resource list check nor the socket map check may fail while the oversize
    // connections are removed.
    EXPECT_EQ(s_run->countLogLines("iferr", "m_mapSocket"), 0);
    TcpClient next = s_run->connect(kPortResource);
    EXPECT_TRUE(repliesUntilBarrier(next).empty());
}

// All 20 requests are sent before any reply is read, so each client must get its own answer while
// the others are still waiting.
TEST_F(ResourceProtocolTest, ManyClientsAreServedInOnePass) {
    std::vector<TcpClient> vecClients;
    for (int i = 0; i < 20; ++i) vecClients.push_back(s_run->connect(kPortResource));
    for (TcpClient& client : vecClients) ASSERT_TRUE(client.sendRequest("getfile,a.txt"));
    for (TcpClient& client : vecClients)
        EXPECT_EQ(client.readExactly(replyBytes("a.txt", kAlpha).size()),
                  replyBytes("a.txt", kAlpha));
}

}  // namespace
}  // namespace servertest
