// The notice shown for a page that cannot be loaded.
#include "loader/browser/load_failure.h"

#include <gtest/gtest.h>

namespace {

TEST(LoadFailureTest, ReasonForEachWayALoadEnds) {
    using D = LoadErrorDomain;
    const struct {
        PageLoadOutcome outcome;
        const char* reason;  // nullptr: no notice, the page stays
    } cases[] = {
        {{false, D::None, 0}, nullptr},
        {{false, D::HttpStatus, 200}, nullptr},
        {{false, D::HttpStatus, 304}, nullptr},
        // Cut short by a newer navigation: the newer page shows.
        {{true, D::Internal, -3}, nullptr},
        {{true, D::Connection, -102}, "无法连接到服务器"},
        {{true, D::Internal, -6}, "页面不存在"},  // a local file
        {{true, D::Connection, 102}, "无法连接到服务器"},
        {{true, D::Connection, -101}, "无法连接到服务器"},
        {{true, D::Http, -324}, "无法连接到服务器"},
        {{true, D::Connection, -118}, "连接服务器超时"},
        {{true, D::Dns, -105}, "找不到服务器"},
        {{true, D::Dns, -800}, "找不到服务器（错误码 -800）"},
        {{true, D::Connection, -106}, "网络未连接"},
        {{true, D::Certificate, -202}, "服务器的证书无效（错误码 -202）"},
        {{true, D::Internal, -20}, "网络错误（错误码 -20）"},
        // An error status, reported as failed or with the server's own body.
        {{true, D::HttpStatus, 404}, "页面不存在（HTTP 404）"},
        {{false, D::HttpStatus, 404}, "页面不存在（HTTP 404）"},
        {{false, D::HttpStatus, 410}, "页面不存在（HTTP 410）"},
        {{true, D::HttpStatus, 403}, "服务器拒绝了请求（HTTP 403）"},
        {{true, D::HttpStatus, 503}, "服务器出错（HTTP 503）"},
        {{true, D::HttpStatus, 200}, "网络错误（错误码 200）"},
        // The server's own page with its error status: a bare status line
        // gives way to the notice, a page of substance stays.
        {{true, D::HttpStatus, 404, 120}, "页面不存在（HTTP 404）"},
        {{true, D::HttpStatus, 503, 511}, "服务器出错（HTTP 503）"},
        {{true, D::HttpStatus, 503, 512}, nullptr},
        {{false, D::HttpStatus, 404, 4000}, nullptr},
        {{true, D::Connection, -102, 4000}, "无法连接到服务器"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.outcome.domain)) + " " +
                     std::to_string(c.outcome.nCode));
        const auto notice = loadFailureNotice(c.outcome, LoadFailureWindow::Launcher);
        if (!c.reason) {
            EXPECT_FALSE(notice.has_value());
            continue;
        }
        ASSERT_TRUE(notice.has_value());
        EXPECT_EQ(notice->strReason, c.reason);
    }
}

TEST(LoadFailureTest, HintSaysWhatF5DoesInEachWindow) {
    const PageLoadOutcome refused{true, LoadErrorDomain::Connection, -102};
    EXPECT_EQ(loadFailureNotice(refused, LoadFailureWindow::Launcher)->strHint,
              "请检查网络后按 F5 重试。");
    EXPECT_EQ(loadFailureNotice(refused, LoadFailureWindow::GameWindow)->strHint,
              "请检查网络后按 F5 返回选服页面重试。");
}

TEST(LoadFailureTest, PageNamesTheAddressEscaped) {
    const LoadFailureNotice notice{"无法连接到服务器", "请检查网络后按 F5 重试。"};
    const std::string strPage =
        loadFailurePage("http://a/x?q=<script>alert(1)</script>&b=\"c'", notice);
    EXPECT_NE(strPage.find("<title>页面加载失败</title>"), std::string::npos);
    EXPECT_NE(strPage.find("无法连接到服务器"), std::string::npos);
    EXPECT_NE(strPage.find("请检查网络后按 F5 重试。"), std::string::npos);
    EXPECT_NE(strPage.find("http://a/x?q=&lt;script&gt;alert(1)&lt;/script&gt;&amp;b=&quot;c&#39;"),
              std::string::npos);
    EXPECT_EQ(strPage.find("<script"), std::string::npos);
}

}  // namespace
