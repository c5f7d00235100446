// Self-tests of the test support: the HTTP origin seen through libcurl, the
// protocol client against a raw loopback peer, child processes, directories.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <thread>

#include "protocol/reply_frame.h"
#include "tests/support/http_origin.h"
#include "tests/support/install_dir.h"
#include "tests/support/process.h"
#include "tests/support/resource_client.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// What one transfer produced: libcurl's result code, the HTTP status read after it, and the body
// bytes exactly as received.
struct Fetch {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string body;
};

// libcurl write callback: appends size * n bytes to the std::string given as WRITEDATA and returns
// that count. Returning any other count would make libcurl end the transfer with a write error.
size_t appendBody(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

// One easy handle; requests made through it reuse its connection.
class Curl {
public:
    Curl() : m_h(curl_easy_init()) {}
    ~Curl() { curl_easy_cleanup(m_h); }
    // Options are set on every call because the handle keeps them between calls. The write target
    // must point at this call's Fetch, and `headers` is passed even when null so that an earlier
    // call's list is dropped. The low-speed options, once set, stay on the handle for later calls
    // as well.
    Fetch get(const std::string& url, bool lowSpeedLimit = false, curl_slist* headers = nullptr) {
        Fetch f;
        curl_easy_setopt(m_h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(m_h, CURLOPT_WRITEFUNCTION, appendBody);
        curl_easy_setopt(m_h, CURLOPT_WRITEDATA, &f.body);
        curl_easy_setopt(m_h, CURLOPT_HTTPHEADER, headers);
        // Sends the path unchanged, so "/v7/../v7/ui/a.swf" reaches the origin with its dot-dot
        // segment instead of being resolved by libcurl.
        curl_easy_setopt(m_h, CURLOPT_PATH_AS_IS, 1L);
        if (lowSpeedLimit) {
            // Fewer than 1 byte per second for 1 second ends the transfer with
            // CURLE_OPERATION_TIMEDOUT, so a stalled answer cannot hang the test.
            curl_easy_setopt(m_h, CURLOPT_LOW_SPEED_LIMIT, 1L);
            curl_easy_setopt(m_h, CURLOPT_LOW_SPEED_TIME, 1L);
        }
        f.code = curl_easy_perform(m_h);
        // The status is read whatever f.code is, so tests can check both.
        curl_easy_getinfo(m_h, CURLINFO_RESPONSE_CODE, &f.status);
        return f;
    }

private:
    CURL* m_h;
};

// Deterministic binary content: byte i is (i * 7 + 3) mod 256, e.g. bytes 0, 1, 2 are 3, 10, 17.
// Because 7 is odd, every 256 bytes cover every byte value, NUL included, so a lost or altered
// byte anywhere shows up in a comparison.
std::string bytes(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + 3);
    return s;
}

// Each test gets its own root holding one 1000-byte file at v7/ui/a.swf, the path the tests
// request.
class OriginTest : public ::testing::Test {
protected:
    TempDir root;
    std::string content = bytes(1000);
    void SetUp() override { root.writeFile("v7/ui/a.swf", content); }
};

}  // namespace

// A fresh origin per case keeps a behaviour set on a path from carrying into the next case. Error
// bodies are only checked for containing the status number as text.
TEST_F(OriginTest, AnswersByBehaviour) {
    struct Case {
        const char* name;
        Behaviour behaviour;
        const char* path;
        long status;
        bool bodyIsFile;
    } cases[] = {
        {"serve", Behaviour::Serve, "/v7/ui/a.swf", 200, true},
        {"missing file", Behaviour::Serve, "/v7/ui/none.swf", 404, false},
        {"directory", Behaviour::Serve, "/v7/ui", 404, false},
        {"not found", Behaviour::NotFound, "/v7/ui/a.swf", 404, false},
        {"server error", Behaviour::ServerError, "/v7/ui/a.swf", 500, false},
        {"slow", Behaviour::Slow, "/v7/ui/a.swf", 200, true},
        {"dot-dot", Behaviour::Serve, "/v7/../v7/ui/a.swf", 403, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpOrigin origin(root.path());
        origin.setBehaviour(c.path, c.behaviour);
        Curl curl;
        // The query string does not change which behaviour applies: behaviours are matched on the
        // path.
        Fetch f = curl.get(origin.baseUrl() + c.path + "?v=20261212");
        EXPECT_EQ(f.code, CURLE_OK);
        EXPECT_EQ(f.status, c.status);
        if (c.bodyIsFile)
            EXPECT_TRUE(f.body == content) << f.body.size() << " bytes";
        else
            EXPECT_NE(f.body.find(std::to_string(c.status)), std::string::npos) << f.body;
    }
}

// A count of 2 limits the behaviour to the first two requests of the path, with or without a
// query; the third is served normally. requestCount ignores the query too, so both forms report 3,
// while totalRequests also counts the unknown /other: 3 + 1 = 4.
TEST_F(OriginTest, BehaviourForSomeRequestsThenServes) {
    HttpOrigin origin(root.path());
    origin.setBehaviour("/v7/ui/a.swf", Behaviour::ServerError, 2);
    Curl curl;
    const std::string url = origin.baseUrl() + "/v7/ui/a.swf";
    EXPECT_EQ(curl.get(url).status, 500);
    EXPECT_EQ(curl.get(url + "?v=1").status, 500);
    Fetch third = curl.get(url);
    EXPECT_EQ(third.status, 200);
    EXPECT_TRUE(third.body == content);
    curl.get(origin.baseUrl() + "/other");
    EXPECT_EQ(origin.requestCount("/v7/ui/a.swf"), 3);
    EXPECT_EQ(origin.requestCount("/v7/ui/a.swf?v=9"), 3);
    EXPECT_EQ(origin.requestCount("/other"), 1);
    EXPECT_EQ(origin.requestCount("/never"), 0);
    EXPECT_EQ(origin.totalRequests(), 4);
}

// connectionsAccepted shows reuse. One handle making four requests, a 404 among them, stays on one
// connection. With Connection: close each request needs a connection of its own, so the count goes
// from 1 to 3.
TEST_F(OriginTest, KeepsConnectionsAliveUnlessAskedToClose) {
    HttpOrigin origin(root.path());
    const std::string url = origin.baseUrl() + "/v7/ui/a.swf";
    {
        Curl curl;
        EXPECT_TRUE(curl.get(url).body == content);
        EXPECT_TRUE(curl.get(url).body == content);
        EXPECT_EQ(origin.connectionsAccepted(), 1);
        // An error answer keeps the connection too.
        EXPECT_EQ(curl.get(origin.baseUrl() + "/none").status, 404);
        EXPECT_TRUE(curl.get(url).body == content);
        EXPECT_EQ(origin.connectionsAccepted(), 1);
    }
    Curl curl;
    // The header list is freed only after both transfers, since libcurl reads it during each
    // perform.
    curl_slist* close = curl_slist_append(nullptr, "Connection: close");
    EXPECT_TRUE(curl.get(url, false, close).body == content);
    EXPECT_TRUE(curl.get(url, false, close).body == content);
    curl_slist_free_all(close);
    EXPECT_EQ(origin.connectionsAccepted(), 3);
}

// The origin cuts the connection part way, so libcurl reports an error with fewer than 1000 bytes.
// The count of 1 lets the next request on the same handle get the whole file.
TEST_F(OriginTest, ResetMidBodyIsATransferError) {
    HttpOrigin origin(root.path());
    origin.setBehaviour("/v7/ui/a.swf", Behaviour::ResetMidBody, 1);
    Curl curl;
    Fetch f = curl.get(origin.baseUrl() + "/v7/ui/a.swf");
    EXPECT_NE(f.code, CURLE_OK);
    EXPECT_LT(f.body.size(), content.size());
    // Only the one request misbehaved.
    EXPECT_TRUE(curl.get(origin.baseUrl() + "/v7/ui/a.swf").body == content);
}

// Both kinds of stall keep the connection open without sending more bytes. Only the low-speed
// limit of get(..., true) ends the transfer, and the partial body must be an exact prefix of the
// file.
TEST_F(OriginTest, StallsAreAbortedByTheLowSpeedLimit) {
    struct Case {
        const char* name;
        Behaviour behaviour;
        std::size_t bodyBytes;
    } cases[] = {
        {"mid-body", Behaviour::Stall, 500},
        {"after headers", Behaviour::StallAfterHeaders, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpOrigin origin(root.path());
        origin.setBehaviour("/v7/ui/a.swf", c.behaviour, 1);
        Curl curl;
        Fetch f = curl.get(origin.baseUrl() + "/v7/ui/a.swf", true);
        EXPECT_EQ(f.code, CURLE_OPERATION_TIMEDOUT);
        // 500 bytes for a stall mid-body; none when the stall comes right after the headers.
        EXPECT_TRUE(f.body == content.substr(0, c.bodyBytes)) << f.body.size() << " bytes";
        // The stalled connection is given up; the next request is served.
        EXPECT_TRUE(curl.get(origin.baseUrl() + "/v7/ui/a.swf").body == content);
    }
}

// Destroying the origin must not wait on a stalled answer or on a connection that never sends a
// request. waitPeerClosed shows that the origin closed the stalled connection when it went out of
// scope.
TEST_F(OriginTest, StopsPromptlyWithAStalledClientConnected) {
    TcpClient client;
    {
        HttpOrigin origin(root.path());
        origin.setBehaviour("/v7/ui/a.swf", Behaviour::Stall);
        ASSERT_TRUE(client.connect(origin.port()));
        ASSERT_TRUE(client.sendRaw("GET /v7/ui/a.swf HTTP/1.1\r\nHost: x\r\n\r\n"));
        // Waiting for the request count makes sure the origin has begun the stalled answer before
        // the idle connection arrives.
        ASSERT_TRUE(waitUntil([&] { return origin.requestCount("/v7/ui/a.swf") == 1; }));
        TcpClient idle;  // a second connection that never sends anything
        ASSERT_TRUE(idle.connect(origin.port()));
        ASSERT_TRUE(waitUntil([&] { return origin.connectionsAccepted() == 2; }));
    }
    EXPECT_TRUE(client.waitPeerClosed());
}

TEST_F(OriginTest, RefusesWhatItDoesNotServe) {
    HttpOrigin origin(root.path());
    struct Case {
        const char* request;
        const char* statusLine;
    } cases[] = {
        {"POST /v7/ui/a.swf HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 405 "},
        {"GET /v7/ui/../../etc/passwd HTTP/1.1\r\n\r\n", "HTTP/1.1 403 "},
        {"GARBAGE\r\n\r\n", "HTTP/1.1 400 "},
        {"HEAD /v7/ui/a.swf HTTP/1.1\r\n\r\n", "HTTP/1.1 200 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        TcpClient client;
        ASSERT_TRUE(client.connect(origin.port()));
        ASSERT_TRUE(client.sendRaw(c.request));
        // 13 bytes is "HTTP/1.1 " (9) plus a three-digit code plus a space: enough to compare the
        // status without parsing headers.
        auto line = client.readExactly(13);
        ASSERT_TRUE(line);
        EXPECT_EQ(*line, c.statusLine);
    }
    // HEAD: headers with the file's length and no body.
    TcpClient client;
    // With Connection: close, the origin closing the connection is what ends this exchange.
    ASSERT_TRUE(client.connect(origin.port()));
    ASSERT_TRUE(client.sendRaw("HEAD /v7/ui/a.swf HTTP/1.1\r\nConnection: close\r\n\r\n"));
    ASSERT_TRUE(client.waitPeerClosed());
}

// An HTTP/1.0 client keeps the connection only when it asks for Keep-Alive, and then gets an
// explicit Connection: keep-alive header. Without that request header, the connection closes after
// the answer.
TEST_F(OriginTest, TellsHttp10ClientsWhetherTheConnectionStays) {
    HttpOrigin origin(root.path());
    const std::string sizeHeader = "Content-Length: 1000\r\n";
    {
        TcpClient client;
        ASSERT_TRUE(client.connect(origin.port()));
        ASSERT_TRUE(client.sendRaw("GET /v7/ui/a.swf HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n"));
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n" +
                                 sizeHeader + "Connection: keep-alive\r\n\r\n";
        // The head plus the 1000-byte file, so the read ends exactly where the body ends.
        auto answer = client.readExactly(head.size() + 1000);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->substr(0, head.size()), head);
        EXPECT_EQ(client.readAvailable(100ms), "");  // still open, nothing more
    }
    TcpClient client;
    ASSERT_TRUE(client.connect(origin.port()));
    ASSERT_TRUE(client.sendRaw("GET /v7/ui/a.swf HTTP/1.0\r\n\r\n"));
    // 17 bytes is exactly "HTTP/1.1 200 OK\r\n".
    auto head = client.readExactly(17);
    ASSERT_TRUE(head);
    EXPECT_EQ(*head, "HTTP/1.1 200 OK\r\n");
    EXPECT_TRUE(client.waitPeerClosed());
}

namespace {

// A raw loopback peer: accepts one connection and writes the given bytes.
class RawPeer {
public:
    // Binding to port 0 (sin_port stays zero from the value-initialised addr) lets the kernel pick
    // a free loopback port, which getsockname then reports.
    RawPeer() {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(m_listen, 4);
        socklen_t len = sizeof addr;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
    }
    ~RawPeer() {
        closePeer();
        ::close(m_listen);
    }
    std::uint16_t port() const { return m_port; }
    // Blocks until a connection is queued; the tests call it only after client.connect has
    // returned.
    void accept() { m_peer = ::accept(m_listen, nullptr, nullptr); }
    void write(const std::string& b) {
        // MSG_NOSIGNAL keeps a send to a closed client from raising SIGPIPE. The ASSERT returns
        // from this function only, on a short or failed send.
        ASSERT_EQ(::send(m_peer, b.data(), b.size(), MSG_NOSIGNAL), (ssize_t)b.size());
    }
    // Resets m_peer to -1, so a second call, such as the destructor's, does nothing.
    void closePeer() {
        if (m_peer >= 0) ::close(m_peer);
        m_peer = -1;
    }

private:
    int m_listen = -1;
    int m_peer = -1;
    std::uint16_t m_port = 0;
};

std::string replyFrame(const std::string& name, const std::string& data) {
    return protocol::dataReply(name, data);
}

}  // namespace

// The peer writes the bytes and closes at once, so a cut frame meets the end of the stream instead
// of a timeout, and readReply must give nothing. The data of 70000 bytes has a length that does
// not fit in 16 bits. A lone 0xFF byte is the failure form (ok false, empty data), while an empty
// payload or a lone 0xFE is ordinary data.
TEST(ResourceClient, ReadsReplies) {
    const std::string big = bytes(70000);
    struct Case {
        const char* name;
        std::string wire;
        bool complete;
        bool ok;
        std::string data;
    } cases[] = {
        {"data", replyFrame("ui/a.swf", big), true, true, big},
        {"failure", replyFrame("ui/a.swf", "\xFF"), true, false, ""},
        {"empty file", replyFrame("ui/a.swf", ""), true, true, ""},
        {"one other byte", replyFrame("ui/a.swf", "\xFE"), true, true, "\xFE"},
        {"cut in the data", replyFrame("ui/a.swf", big).substr(0, 5000), false, false, ""},
        {"cut in the name", replyFrame("ui/a.swf", big).substr(0, 5), false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawPeer peer;
        TcpClient client;
        ASSERT_TRUE(client.connect(peer.port()));
        peer.accept();
        peer.write(c.wire);
        peer.closePeer();
        auto reply = client.readReply(10s);
        ASSERT_EQ(reply.has_value(), c.complete);
        if (!reply) continue;
        EXPECT_EQ(reply->name, "ui/a.swf");
        EXPECT_EQ(reply->ok, c.ok);
        EXPECT_EQ(reply->data, c.data);
    }
}

// The order matters. Silence is checked before anything is written, so both reads see nothing
// within 100 ms. After the peer closes, readExactly(1) fails because the stream has ended.
TEST(ResourceClient, ReportsSilenceAndClosing) {
    RawPeer peer;
    TcpClient client;
    ASSERT_TRUE(client.connect(peer.port()));
    peer.accept();
    EXPECT_EQ(client.readAvailable(100ms), "");
    EXPECT_FALSE(client.readReply(100ms));
    peer.write("abc");
    EXPECT_EQ(client.readExactly(3), "abc");
    peer.closePeer();
    EXPECT_TRUE(client.waitPeerClosed());
    EXPECT_FALSE(client.readExactly(1));
}

// The peer is destroyed before connect, so its port has no listener. connect gives up at its 200
// ms deadline, and a client that never connected cannot send.
TEST(ResourceClient, ConnectFailsWhenNobodyListens) {
    std::uint16_t port;
    {
        RawPeer gone;
        port = gone.port();
    }
    TcpClient client;
    EXPECT_FALSE(client.connect(port, 200ms));
    EXPECT_FALSE(client.sendRequest("getfile,a"));
}

// A death by signal is reported as the negated signal number: SIGTERM (15) becomes -15. $$ is the
// shell's own pid, so the shell kills itself.
TEST(ChildProcessTest, ReportsExitCodesAndSignals) {
    TempDir dir;
    struct Case {
        const char* script;
        int expected;
    } cases[] = {
        {"exit 0", 0},
        {"exit 3", 3},
        {"kill -TERM $$", -15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ChildProcess child = ChildProcess::start("/bin/sh", {"-c", c.script}, dir.path());
        EXPECT_EQ(child.waitExit(), c.expected);
        EXPECT_FALSE(child.running());
    }
}

// The expected output uses the resolved path because pwd in the child may print the directory with
// symbolic links resolved. Standard output and standard error go to separate files.
TEST(ChildProcessTest, RunsInItsDirectoryWithRedirectedOutput) {
    TempDir dir;
    ChildProcess child = ChildProcess::start("/bin/sh", {"-c", "pwd; echo oops >&2"}, dir.path(),
                                             dir.file("out.txt"), dir.file("err.txt"));
    ASSERT_EQ(child.waitExit(), 0);
    char real[PATH_MAX];
    ASSERT_TRUE(::realpath(dir.path().c_str(), real));
    EXPECT_EQ(dir.readFile("out.txt"), std::string(real) + "\n");
    EXPECT_EQ(dir.readFile("err.txt"), "oops\n");
}

TEST(ChildProcessTest, KillsAndTimesOut) {
    TempDir dir;
    // readlink does not NUL-terminate, so the name is built from n bytes. Its last 7 characters
    // must be "/loader".
    ChildProcess child = ChildProcess::startStandIn(dir.path(), "loader");
    const int pid = child.pid();
    char exe[PATH_MAX];
    ssize_t n = ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(exe, static_cast<std::size_t>(n)).substr(n - 7), "/loader");
    EXPECT_TRUE(child.running());
    // With a 50 ms limit, waitExit returns no result while the program keeps running.
    EXPECT_FALSE(child.waitExit(50ms));
    // After the move, the source no longer has the process: running() is false there, and the pid
    // belongs to `moved`.
    ChildProcess moved = std::move(child);
    EXPECT_FALSE(child.running());
    EXPECT_EQ(moved.pid(), pid);
    moved.kill();
    EXPECT_FALSE(moved.running());
    EXPECT_EQ(moved.waitExit(), -9);
    // kill(pid, 0) still succeeds for a zombie, so its failure shows that waitExit reaped the
    // child.
    EXPECT_NE(::kill(pid, 0), 0);  // reaped: the pid is gone
}

// start throws std::runtime_error naming the step that failed: executing a missing file, changing
// to a missing directory, or opening an output file inside a missing directory.
TEST(ChildProcessTest, NamesWhatKeptAProgramFromStarting) {
    TempDir dir;
    struct Case {
        std::string program;
        std::string cwd;
        std::string outFile;
        const char* step;
    } cases[] = {
        {dir.file("nothing"), dir.path(), "", "cannot execute"},
        {"/bin/true", dir.file("no-dir"), "", "cannot change to the directory"},
        {"/bin/true", dir.path(), dir.file("no-dir/out.txt"), "cannot open the output file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        try {
            ChildProcess::start(c.program, {}, c.cwd, c.outFile);
            ADD_FAILURE() << "started";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.step), std::string::npos) << e.what();
        }
    }
}

TEST(TempDirTest, WritesReadsAndCleansUp) {
    std::string path;
    {
        TempDir dir;
        path = dir.path();
        // Three bytes with a NUL in the middle check a binary round trip; the intermediate
        // directories a/b are created on the way.
        dir.writeFile("a/b/c.bin", std::string("x\0y", 3));
        EXPECT_TRUE(dir.exists("a/b"));
        EXPECT_EQ(dir.readFile("a/b/c.bin"), std::string("x\0y", 3));
        EXPECT_EQ(dir.readFile("missing"), "");
        EXPECT_FALSE(dir.exists("missing"));
        EXPECT_EQ(dir.file("a"), path + "/a");
    }
    // Once the TempDir is gone, its path must no longer exist.
    EXPECT_NE(::access(path.c_str(), F_OK), 0);
}

namespace {

// Opens, or creates, the database at dbPath and runs `sql`, which may hold several statements. The
// ASSERT returns from this helper only. err is freed whether or not sqlite3_exec set it.
void exec(const std::string& dbPath, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
}

// A staging directory of its own, with one program and both databases.
class InstallDirTest : public ::testing::Test {
protected:
    TempDir stage;
    std::string saved;
    bool hadSaved = false;
    // KV_STAGE_DIR is saved and then pointed at this test's own stage, and TearDown restores or
    // unsets it. The stage holds a script that exits with 7, a library, and both databases with
    // their tables.
    void SetUp() override {
        if (const char* s = std::getenv("KV_STAGE_DIR")) {
            saved = s;
            hadSaved = true;
        }
        ::setenv("KV_STAGE_DIR", stage.path().c_str(), 1);
        // Mode 0755 lets the copy in the installation directory be run.
        stage.writeFile("vornhelper", "#!/bin/sh\nexit 7\n");
        ::chmod(stage.file("vornhelper").c_str(), 0755);
        stage.writeFile("libnet.so", "lib");
        exec(stage.file("cfgdata.s3db"),
             "create table config (_ID integer primary key, key text, value_i integer, value_s "
             "text);"
             "insert into config values (null, 'url_api', 0, 'http://old');");
        exec(stage.file("resdata.s3db"),
             "create table resource_version (_ID integer primary key, name text, version text);"
             "create table resource_origin (_ID integer primary key, name text, origin text);");
    }
    void TearDown() override {
        if (hadSaved)
            ::setenv("KV_STAGE_DIR", saved.c_str(), 1);
        else
            ::unsetenv("KV_STAGE_DIR");
    }
};

}  // namespace

// Listing vornhelper copies it. Files present in the stage, such as libnet.so, come along, and
// absent ones stay absent. A listed program that the stage lacks (loader) makes the constructor
// throw.
TEST_F(InstallDirTest, CopiesProgramsAndPresentFiles) {
    InstallDir dir({"vornhelper"});
    EXPECT_EQ(dir.readFile("libnet.so"), "lib");
    EXPECT_FALSE(dir.exists("libgeneral.so"));
    ChildProcess child = ChildProcess::start(dir.file("vornhelper"), {}, dir.path());
    EXPECT_EQ(child.waitExit(), 7);
    EXPECT_THROW(InstallDir({"loader"}), std::runtime_error);
}

// setConfigStr updates an existing key and adds a missing one, and setting the same integer twice
// works. An unknown key reads as "". addResourceVersion with a third argument also records an
// origin. After dropResourceOrigins, reading origins throws. log(name) reads log/<name>.log, or ""
// when it is absent.
TEST_F(InstallDirTest, EditsTheDatabases) {
    InstallDir dir({});
    EXPECT_EQ(dir.configStr("url_api"), "http://old");
    dir.setConfigStr("url_api", "http://new");
    dir.setConfigStr("url_update", "http://u");
    dir.setConfigInt("log_resdetail_open", 1);
    dir.setConfigInt("log_resdetail_open", 0);
    EXPECT_EQ(dir.configStr("url_api"), "http://new");
    EXPECT_EQ(dir.configStr("url_update"), "http://u");
    EXPECT_EQ(dir.configStr("missing"), "");

    EXPECT_TRUE(dir.resourceVersions().empty());
    dir.addResourceVersion("res/ui/a.swf", "v7");
    dir.addResourceVersion("res/b.swf", "3");
    EXPECT_EQ(dir.resourceVersions(),
              (std::map<std::string, std::string>{{"res/ui/a.swf", "v7"}, {"res/b.swf", "3"}}));
    dir.addResourceVersion("res/c.swf", "v1", "http://127.0.0.1:80");
    EXPECT_EQ(dir.resourceVersions()["res/c.swf"], "v1");
    EXPECT_EQ(dir.resourceOrigins(),
              (std::map<std::string, std::string>{{"res/c.swf", "http://127.0.0.1:80"}}));
    dir.dropResourceOrigins();
    EXPECT_THROW(dir.resourceOrigins(), std::runtime_error);

    dir.writeFile("log/helper_debug.log", "line\n");
    EXPECT_EQ(dir.log("helper_debug"), "line\n");
    EXPECT_EQ(dir.log("iferr"), "");
}

TEST_F(InstallDirTest, ComplainsWithoutAStage) {
    ::unsetenv("KV_STAGE_DIR");
    EXPECT_THROW(stageDir(), std::runtime_error);
    EXPECT_THROW(InstallDir({"vornhelper"}), std::runtime_error);
}
