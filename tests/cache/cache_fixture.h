#pragma once
// A cache server under test: an installation directory with vornhelper, a
// stand-in "loader" that keeps it alive, and an HTTP origin serving the
// resources under <origin>/<tag>/<name>.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/support/http_origin.h"
#include "tests/support/install_dir.h"
#include "tests/support/process.h"
#include "tests/support/resource_client.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace cachetest {

using namespace std::chrono_literals;

constexpr std::uint16_t kResourcePort = 8492;

class CacheServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        loader = testsupport::ChildProcess::startStandIn(install.path(), "loader");
    }

    void TearDown() override {
        server.kill();
        // A sanitizer build of the server reports on its error output.
        const std::string errors = install.readFile("stderr.txt");
        EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
        EXPECT_EQ(errors.find("runtime error"), std::string::npos) << errors;
    }

    void startServer() {
        server = testsupport::ChildProcess::start(install.file("vornhelper"), {}, install.path(),
                                                  install.file("stdout.txt"),
                                                  install.file("stderr.txt"));
    }

    // A connected client; fails the test when the server never listens.
    testsupport::TcpClient connect() {
        testsupport::TcpClient client;
        EXPECT_TRUE(client.connect(kResourcePort, 20s)) << "server does not listen";
        return client;
    }

    // Base URL whose version tag is `tag`.
    std::string base(const std::string& tag) const { return origin.baseUrl() + "/" + tag + "/"; }
    // Request path at the origin for `name` under `tag`.
    static std::string originPath(const std::string& tag, const std::string& name) {
        return "/" + tag + "/" + name;
    }
    std::string getfile(const std::string& name, const std::string& tag) const {
        return "getfile," + name + "," + base(tag);
    }
    std::string regetfile(const std::string& name, const std::string& tag) const {
        return "regetfile," + name + "," + base(tag);
    }

    void publish(const std::string& tag, const std::string& name, const std::string& content) {
        originRoot.writeFile(tag + "/" + name, content);
    }
    // A cached copy recorded with `tag`, downloaded from the test origin, as
    // a previous run would leave it.
    void seedCache(const std::string& name, const std::string& content, const std::string& tag) {
        install.writeFile("res/" + name, content);
        install.addResourceVersion("res/" + name, tag, origin.baseUrl());
    }

    std::string recordedTag(const std::string& name) const {
        auto versions = install.resourceVersions();
        auto it = versions.find("res/" + name);
        return it == versions.end() ? std::string() : it->second;
    }
    std::string recordedOrigin(const std::string& name) const {
        auto origins = install.resourceOrigins();
        auto it = origins.find("res/" + name);
        return it == origins.end() ? std::string() : it->second;
    }

    // Starts loader and server again after stopServer.
    void restartServer() {
        loader = testsupport::ChildProcess::startStandIn(install.path(), "loader");
        startServer();
    }

    // Ends the stand-in loader and waits for the server to end by itself.
    void stopServer() {
        loader.kill();
        auto code = server.waitExit(30s);
        ASSERT_TRUE(code.has_value()) << "server did not end after loader was gone";
        EXPECT_EQ(*code, 1);
    }

    testsupport::InstallDir install{"vornhelper"};
    testsupport::TempDir originRoot;
    testsupport::HttpOrigin origin{originRoot.path()};
    testsupport::ChildProcess loader;
    testsupport::ChildProcess server;
};

// Reads one reply and checks it is for `name`, with `data` when `ok`.
inline void expectReply(testsupport::TcpClient& client, const std::string& name, bool ok,
                        const std::string& data = std::string(),
                        std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    auto reply = client.readReply(timeout);
    ASSERT_TRUE(reply.has_value()) << "no reply for " << name;
    EXPECT_EQ(reply->name, name);
    EXPECT_EQ(reply->ok, ok) << "reply for " << name;
    if (ok) {
        EXPECT_EQ(reply->data, data) << "reply for " << name;
    }
}

}  // namespace cachetest
