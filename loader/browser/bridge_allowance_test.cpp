/*
 * Checks BridgeAllowance by playing sessions of client links and game-window closes, with the
 * launcher and game pages as the configured pages. After each step the granted page must match.
 * After each session the listed origins must be allowed or refused, so a case fixes both who may
 * grant and what the grant opens.
 */
#include "loader/browser/bridge_allowance.h"

#include <gtest/gtest.h>

namespace {

const char kLauncher[] = "http://launcher.example/index.html";
const char kGame[] = "http://game.example/play.html";

// One step of a session: a client link followed by a page, or the game
// window closing; then what each origin may do.
struct Step {
    enum { Link, Close } kind;
    // Must not be null for a Link step, since grant takes it as a std::string.
    const char* followingPage;  // for Link
    const char* gameUrl;        // for Link
    bool granted;               // for Link: expected answer
    // Compared with grantedPage() after the step; an empty string means no grant.
    const char* grantAfter;     // the granted page afterwards
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<const char*> allowedAfter;
    std::vector<const char*> refusedAfter;
};

TEST(BridgeAllowanceTest, ClientLinksGrantOnlyFromAllowedPagesAndEndWithTheGameWindow) {
    const Case cases[] = {
        {"configured pages only",
         {},
         {"http://launcher.example", "http://game.example:80/x", "HTTP://GAME.EXAMPLE"},
         {"http://s1.example", "https://launcher.example", "http://launcher.example:81", "", "null",
          "file:///tmp/a.html"}},
        {"the launcher page grants a server's game page",
         {{Step::Link, kLauncher, "http://s1.example/g.html?a=1|b", true,
           "http://s1.example/g.html?a=1|b"}},
         {"http://s1.example", "http://launcher.example"},
         {"http://s2.example"}},
        {"a page of the configured game origin grants too",
         {{Step::Link, "http://game.example/list.html", "http://s1.example/g", true,
           "http://s1.example/g"}},
         {"http://s1.example"},
         {}},
        {"an unconfigured page cannot grant itself",
         {{Step::Link, "http://evil.example/page.html", "http://evil.example/page.html", false,
           ""}},
         {},
         {"http://evil.example"}},
        {"nor anyone else",
         {{Step::Link, "http://evil.example/page.html", "http://s1.example/g", false, ""}},
         {},
         {"http://s1.example", "http://evil.example"}},
        {"a page not known (a frame of its own) cannot grant",
         {{Step::Link, "", "http://evil.example/", false, ""}},
         {},
         {"http://evil.example"}},
        {"the current game page switches to another server",
         {{Step::Link, kLauncher, "http://s1.example/g", true, "http://s1.example/g"},
          {Step::Link, "http://s1.example/g", "http://s2.example/g", true, "http://s2.example/g"}},
         {"http://s2.example"},
         {"http://s1.example"}},
        {"a page the game page linked to cannot take over the grant",
         {{Step::Link, kLauncher, "http://s1.example/g", true, "http://s1.example/g"},
          {Step::Link, "http://evil.example/p", "http://evil.example/p", false,
           "http://s1.example/g"}},
         {"http://s1.example"},
         {"http://evil.example"}},
        {"closing the game window ends the grant",
         {{Step::Link, kLauncher, "http://s1.example/g", true, "http://s1.example/g"},
          {Step::Close, nullptr, nullptr, false, ""}},
         {"http://launcher.example", "http://game.example"},
         {"http://s1.example"}},
        {"after the close, the former game page cannot grant",
         {{Step::Link, kLauncher, "http://s1.example/g", true, "http://s1.example/g"},
          {Step::Close, nullptr, nullptr, false, ""},
          {Step::Link, "http://s1.example/g", "http://s1.example/g", false, ""}},
         {},
         {"http://s1.example"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BridgeAllowance allowance;
        // A fresh allowance per case keeps one case's grant from leaking into the next.
        allowance.setConfiguredPages([] { return std::vector<std::string>{kLauncher, kGame}; });
        for (const Step& step : c.steps) {
            if (step.kind == Step::Link)
                EXPECT_EQ(allowance.grant(step.followingPage, step.gameUrl), step.granted)
                    << step.followingPage << " -> " << step.gameUrl;
            else
                allowance.endGrant();
            // Also checked after refused links, which must leave the previous grant as it was, as
            // when an evil.example page follows the s1 game page.
            EXPECT_EQ(allowance.grantedPage(), step.grantAfter);
        }
        for (const char* page : c.allowedAfter) EXPECT_TRUE(allowance.allows(page)) << page;
        for (const char* page : c.refusedAfter) EXPECT_FALSE(allowance.allows(page)) << page;
    }
}

// With no pages source the allowed list is empty, so even the launcher page is refused and cannot
// grant.
TEST(BridgeAllowanceTest, WithoutConfiguredPagesNothingIsAllowed) {
    BridgeAllowance allowance;
    EXPECT_FALSE(allowance.allows(kLauncher));
    EXPECT_FALSE(allowance.grant(kLauncher, kGame));
    // Neither entry has a web origin; BridgeOriginAllowed refuses the empty origin of
    // "about:blank" instead of matching it to them.
    allowance.setConfiguredPages([] { return std::vector<std::string>{"", "about:blank"}; });
    EXPECT_FALSE(allowance.grant("about:blank", kGame));
}

}  // namespace
