#pragma once
// The navigation rule of the embedded browser: what happens to a URL a page
// navigates to (or asks a new window for). Plain functions, no browser: the
// page classes in loader/ui/ only carry out the decision.
//
// Order of the checks, first match wins:
//   1. externalLinks: every navigation is cancelled; http(s) URLs go to the
//      desktop's browser, anything else is dropped.
//   2. "client://loadgame|" anywhere (case-sensitive): a client link; the
//      game URL is the text after the first marker, exactly as written. Only
//      http(s) game URLs are followed; while the game window is open, links
//      from the hidden launcher page are ignored.
//   3. "app:" at the start, any letter case: an application command, kept
//      inside the program.
//   4. "client:" at the start (any other client link): kept inside, dropped.
//   5. Anything else: the browser goes on.
#include <string>

enum class NavigationAction {
    Proceed,       // let the browser navigate
    OpenDesktop,   // cancel; open `url` in the desktop's browser
    AppCommand,    // cancel; `url` holds the text after "app:"
    RunGame,       // cancel; the launcher runs the game page `url`
    LoadGamePage,  // cancel; the game window loads the game page `url`
    Drop,          // cancel; nothing happens (`reason` says why, for the log)
};

struct NavigationDecision {
    NavigationAction action = NavigationAction::Proceed;
    std::string url;
    std::string reason;
};

struct NavigationContext {
    bool bExternalLinks = false;  // every navigation goes to the desktop
    bool bInGame = false;         // the control shows the game page
    bool bGameRunning = false;    // the game window is open (launcher hidden)
};

// The marker of a client link and its length.
extern const char kClientLinkMarker[];

NavigationDecision decideNavigation(const std::string& strUrl, const NavigationContext& context);

// True for URLs the desktop may open: http and https (scheme in any case).
bool isDesktopUrl(const std::string& strUrl);

// The text after the first client-link marker; false when there is none.
bool clientLinkTarget(const std::string& strUrl, std::string* pstrGameUrl);
