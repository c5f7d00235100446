// Only the server's own user is served: a process of another user of the
// machine could otherwise make it download anything into its user's home
// and read every cached file. The test runs as root; the other user is
// "nobody" (65534), in a child process.

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <grp.h>
#include <netinet/in.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/server/server_fixture.h"
#include "tests/support/wait.h"

namespace servertest {
namespace {

constexpr uid_t kNobody = 65534;

// What a client of user `user` meets when it sends `request` to `port`:
// 'S' served (bytes came back), 'R' refused (the connection ended without
// a byte), 'T' nothing within the time, 'E' it could not even ask.
// Forked: the child does only plain system calls.
char askAs(uid_t user, std::uint16_t port, const std::string& request) {
    int report[2];
    if (::pipe(report) != 0) return 'E';
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        char outcome = 'E';
        if (::setgroups(0, nullptr) == 0 && ::setresgid(user, user, user) == 0 &&
            ::setresuid(user, user, user) == 0) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (fd >= 0 &&
                ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                // A refused connection may already be closed: the send may fail.
                ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
                pollfd entry{fd, POLLIN, 0};
                if (::poll(&entry, 1, 10000) <= 0) {
                    outcome = 'T';
                } else {
                    char byte;
                    outcome = ::recv(fd, &byte, 1, 0) > 0 ? 'S' : 'R';
                }
            }
        }
        ssize_t ignored = ::write(report[1], &outcome, 1);
        (void)ignored;
        ::_exit(0);
    }
    ::close(report[1]);
    char outcome = 'E';
    if (child < 0 || ::read(report[0], &outcome, 1) != 1) outcome = 'E';
    ::close(report[0]);
    if (child > 0) ::waitpid(child, nullptr, 0);
    return outcome;
}

TEST(OtherUserTest, OnlyTheServersOwnUserIsServedOnEveryPort) {
    ServerRun run;
    run.dir().writeFile("res/own.txt", "cached bytes");
    run.start();
    ASSERT_TRUE(run.waitReady());

    const std::string resourceText = "getfile,own.txt";
    const std::string resourceRequest =
        lengthBytes(static_cast<std::uint32_t>(resourceText.size())) + resourceText;
    const struct {
        const char* what;
        std::uint16_t port;
        std::string request;
    } cases[] = {
        {"socket policy on 843", kPort843, kPolicyRequest + std::string(1, '\0')},
        {"socket policy on 8592", kPort8592, kPolicyRequest + std::string(1, '\0')},
        {"resources on 8492", kPortResource, resourceRequest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(askAs(kNobody, c.port, c.request), 'R');
        EXPECT_EQ(askAs(::geteuid(), c.port, c.request), 'S');
    }
    // Said once per port in the log, however often it happens.
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return run.countLogLines("helper", "refused a connection of another user") >= 3; }));
    EXPECT_EQ(run.countLogLines("helper", "refused a connection whose user is unknown"), 0);
}

}  // namespace
}  // namespace servertest
