#include "tests/server/server_fixture.h"

#include <sys/socket.h>

#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/wait.h"

namespace servertest {

const std::string kPolicyRequest = "<policy-file-request/>";

std::string policyReply() {
    const std::string strDocument =
        "<?xml version=\"1.0\"?><cross-domain-policy><site-control "
        "permitted-cross-domain-policies=\"all\"/><allow-access-from domain=\"*\" "
        "to-ports=\"*\"/></cross-domain-policy>";
    return strDocument + std::string(1, '\0');
}

// Least significant byte first: 65537 gives 01 00 01 00, and 0xFFFFFFFF gives four 0xFF bytes.
std::string lengthBytes(std::uint32_t nLength) {
    std::string strBytes(4, '\0');
    for (int i = 0; i < 4; ++i) strBytes[i] = static_cast<char>((nLength >> (8 * i)) & 0xFF);
    return strBytes;
}

// Two little-endian name-length bytes, the name, then a 4-byte length and the content. For "a.txt"
// with 13 bytes of content that is 2 + 5 + 4 + 13 = 24 bytes. The failure form has length 1 and
// the single byte 0xFF.
std::string replyBytes(const std::string& strName, const std::optional<std::string>& content) {
    std::string strBytes;
    strBytes += static_cast<char>(strName.size() & 0xFF);
    strBytes += static_cast<char>((strName.size() >> 8) & 0xFF);
    strBytes += strName;
    if (content) {
        strBytes += lengthBytes(static_cast<std::uint32_t>(content->size()));
        strBytes += *content;
    } else {
        strBytes += lengthBytes(1);
        strBytes += '\xFF';
    }
    return strBytes;
}

ServerRun::ServerRun() : m_dir({"vornhelper"}) {}

ServerRun::~ServerRun() {
    // Killing the loader first is what lets the server end by itself. A pid of 0 means start()
    // never ran, so there is nothing to wait for.
    m_loader.kill();
    if (m_server.pid() == 0) return;
    // However the test went, the server must end by itself, normally, and
    // leave no sanitizer report behind.
    const std::optional<int> exitCode = m_server.waitExit();
    // Without an exit code the server is killed so no process outlives the test, and the
    // expectation below then fails.
    if (!exitCode) m_server.kill();
    EXPECT_EQ(exitCode, std::optional<int>(1)) << "vornhelper did not end normally";
    const std::string strErrors = errorOutput();
    for (const char* pszReport :
         {"AddressSanitizer", "LeakSanitizer", "ThreadSanitizer", "runtime error:"})
        EXPECT_EQ(strErrors.find(pszReport), std::string::npos) << strErrors;
}

void ServerRun::start(bool bWithLoader, bool bDetailTrace) {
    // The setting is written before launch, since the server reads its configuration at start.
    if (bDetailTrace) m_dir.setConfigInt("log_resdetail_open", 1);
    if (bWithLoader) m_loader = testsupport::ChildProcess::startStandIn(m_dir.path(), "loader");
    m_server = testsupport::ChildProcess::start(m_dir.file("vornhelper"), {}, m_dir.path(),
                                                m_dir.file("stdout.txt"), m_dir.file("stderr.txt"));
}

bool ServerRun::waitReady() {
    testsupport::TcpClient probe;
    // Ready means a probe connection succeeds within 20 seconds. The probe is dropped on return.
    return probe.connect(kPortResource, std::chrono::seconds(20));
}

std::optional<int> ServerRun::stopLoader() {
    m_loader.kill();
    return m_server.waitExit(std::chrono::seconds(20));
}

std::string ServerRun::errorOutput() const {
    return m_dir.readFile("stderr.txt");
}

int ServerRun::countLogLines(const std::string& strChannel, const std::string& strText) const {
    std::istringstream lines(m_dir.log(strChannel));
    int nCount = 0;
    for (std::string strLine; std::getline(lines, strLine);)
        if (strLine.find(strText) != std::string::npos) ++nCount;
    return nCount;
}

int ServerRun::countLogLinesEndingWith(const std::string& strChannel,
                                       const std::string& strText) const {
    std::istringstream lines(m_dir.log(strChannel));
    int nCount = 0;
    // The size check comes first so that strLine.size() - strText.size() cannot wrap around on
    // lines shorter than the text.
    for (std::string strLine; std::getline(lines, strLine);)
        if (strLine.size() >= strText.size() &&
            strLine.compare(strLine.size() - strText.size(), strText.size(), strText) == 0)
            ++nCount;
    return nCount;
}

bool ServerRun::waitLogLinesEndingWith(const std::string& strChannel, const std::string& strText,
                                       int nCount) {
    // Waits for at least nCount lines, not exactly nCount, for up to 20 seconds.
    return testsupport::waitUntil(
        [&] { return countLogLinesEndingWith(strChannel, strText) >= nCount; },
        std::chrono::seconds(20));
}

testsupport::TcpClient ServerRun::connect(std::uint16_t nPort) {
    testsupport::TcpClient client;
    // A failed connect is only an expectation. The unconnected client is still returned, and later
    // calls on it fail.
    EXPECT_TRUE(client.connect(nPort, std::chrono::seconds(20))) << "port " << nPort;
    return client;
}

std::string finishAndReadAll(testsupport::TcpClient& client) {
    ::shutdown(client.fd(), SHUT_WR);
    std::string strAll = client.readAvailable(std::chrono::seconds(20));
    EXPECT_TRUE(client.waitPeerClosed(std::chrono::seconds(1))) << "the server kept the connection";
    return strAll;
}

}  // namespace servertest
