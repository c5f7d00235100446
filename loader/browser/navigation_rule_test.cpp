#include "loader/browser/navigation_rule.h"

#include <gtest/gtest.h>

namespace {

using A = NavigationAction;

struct Case {
    const char* url;
    NavigationContext context;
    A action;
    const char* target;  // expected decision.url
};

const NavigationContext kLauncher{false, false, false};
const NavigationContext kGame{false, true, false};
const NavigationContext kExternal{true, false, false};
const NavigationContext kLauncherWhilePlaying{false, false, true};

TEST(NavigationRuleTest, Table) {
    const Case cases[] = {
        // Ordinary pages stay in the control.
        {"http://site/news.html", kLauncher, A::Proceed, "http://site/news.html"},
        {"about:blank", kLauncher, A::Proceed, "about:blank"},
        // Client links: the text after the first marker, exactly as written.
        {"client://loadgame|http://h/game.html?a=1|b", kLauncher, A::RunGame,
         "http://h/game.html?a=1|b"},
        {"http://x/?go=client://loadgame|https://h/g%20x?q=client://loadgame|", kLauncher,
         A::RunGame, "https://h/g%20x?q=client://loadgame|"},
        {"client://loadgame|http://h/g", kGame, A::LoadGamePage, "http://h/g"},
        // The marker is case-sensitive.
        {"CLIENT://LOADGAME|http://h/g", kLauncher, A::Drop, "CLIENT://LOADGAME|http://h/g"},
        // Game URLs other than http(s) are ignored.
        {"client://loadgame|file:///etc/passwd", kLauncher, A::Drop, "file:///etc/passwd"},
        {"client://loadgame|javascript:alert(1)", kGame, A::Drop, "javascript:alert(1)"},
        {"client://loadgame|", kLauncher, A::Drop, ""},
        // A second game window never nests over the first.
        {"client://loadgame|http://h/g", kLauncherWhilePlaying, A::Drop, "http://h/g"},
        // "app:" in any letter case stays inside.
        {"app:close", kLauncher, A::AppCommand, "close"},
        {"APP:Close", kLauncher, A::AppCommand, "Close"},
        {"aPp:", kGame, A::AppCommand, ""},
        {"client://other", kLauncher, A::Drop, "client://other"},
        // externalLinks: only web pages reach the desktop.
        {"http://site/forum", kExternal, A::OpenDesktop, "http://site/forum"},
        {"HTTPS://site/forum", kExternal, A::OpenDesktop, "HTTPS://site/forum"},
        {"file:///usr/bin/xterm", kExternal, A::Drop, "file:///usr/bin/xterm"},
        {"javascript:alert(1)", kExternal, A::Drop, "javascript:alert(1)"},
        {"client://loadgame|http://h/g", kExternal, A::Drop, "client://loadgame|http://h/g"},
        {"app:x", kExternal, A::Drop, "app:x"},
        {"http:///etc/passwd", kExternal, A::Drop, "http:///etc/passwd"},
    };
    for (const Case& c : cases) {
        NavigationDecision decision = decideNavigation(c.url, c.context);
        EXPECT_EQ(decision.action, c.action) << c.url;
        EXPECT_EQ(decision.url, c.target) << c.url;
        if (decision.action == A::Drop) {
            EXPECT_FALSE(decision.reason.empty()) << c.url;
        }
    }
}

}  // namespace
