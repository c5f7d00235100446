#pragma once
// A vornhelper process in a fresh installation directory for one test, kept
// alive by a stand-in "loader", with helpers to read its logs and to build
// the bytes of the loopback protocol.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "tests/support/install_dir.h"
#include "tests/support/process.h"
#include "tests/support/resource_client.h"

namespace servertest {

constexpr std::uint16_t kPort843 = 843;
constexpr std::uint16_t kPort8592 = 8592;
constexpr std::uint16_t kPortResource = 8492;

// "<policy-file-request/>" and the 162-byte answer (with its zero byte).
extern const std::string kPolicyRequest;
std::string policyReply();

// The 4 little-endian length bytes of a request frame.
std::string lengthBytes(std::uint32_t nLength);
// The bytes of one reply: the data form when content is given, else the
// one-byte failure form.
std::string replyBytes(const std::string& strName, const std::optional<std::string>& content);

class ServerRun {
public:
    ServerRun();
    ~ServerRun();

    testsupport::InstallDir& dir() { return m_dir; }

    // Starts the stand-in loader (unless told not to) and vornhelper, with
    // its error output captured; with bDetailTrace, log_resdetail_open is
    // set to 1 first.
    void start(bool bWithLoader = true, bool bDetailTrace = true);
    // Waits until the resource port accepts a connection.
    bool waitReady();
    // Ends the stand-in loader; the exit code of vornhelper once it has ended.
    std::optional<int> stopLoader();
    testsupport::ChildProcess& process() { return m_server; }

    std::string errorOutput() const;
    // Lines of log/<channel>.log whose text contains `text`.
    int countLogLines(const std::string& strChannel, const std::string& strText) const;
    // Lines of log/<channel>.log ending with `text`.
    int countLogLinesEndingWith(const std::string& strChannel, const std::string& strText) const;
    bool waitLogLinesEndingWith(const std::string& strChannel, const std::string& strText,
                                int nCount);

    // A connection to one of the server's ports.
    testsupport::TcpClient connect(std::uint16_t nPort);

private:
    testsupport::InstallDir m_dir;
    testsupport::ChildProcess m_loader;
    testsupport::ChildProcess m_server;
};

// Everything a connection receives until the server closes it, after the
// client has shut its sending side (the server then drops the connection).
std::string finishAndReadAll(testsupport::TcpClient& client);

}  // namespace servertest
