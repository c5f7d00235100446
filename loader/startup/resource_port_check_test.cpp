/*
 * Checks resourcePortNotice against a table of listener states: a notice comes only when a user
 * other than the caller owns the listener, and it then names the port and that user's uid.
 */
#include "loader/startup/resource_port_check.h"

#include <gtest/gtest.h>

namespace {

using platform::SocketOwners;

TEST(ResourcePortCheckTest, NoticeOnlyForAnotherUsersServer) {
    constexpr platform::UserId kSelf = 1000;
    // Root's case and the unknown-owner case both carry uid 0, yet only root's gives a notice, so
    // the Listening state decides, not the uid alone.
    const struct {
        const char* name;
        SocketOwners::ListenerOwner listener;
        bool notice;
    } cases[] = {
        {"nobody listens", {SocketOwners::Listening::Nobody, 0}, false},
        {"own server", {SocketOwners::Listening::Owner, kSelf}, false},
        {"another user's server", {SocketOwners::Listening::Owner, 1001}, true},
        {"root's server", {SocketOwners::Listening::Owner, 0}, true},
        {"owner unknown", {SocketOwners::Listening::Unknown, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string notice = resourcePortNotice(c.listener, kSelf);
        EXPECT_EQ(!notice.empty(), c.notice) << notice;
        if (c.notice) {
            EXPECT_NE(notice.find("8492"), std::string::npos) << notice;
            EXPECT_NE(notice.find("uid " + std::to_string(c.listener.user)), std::string::npos)
                << notice;
        }
    }
}

}  // namespace
