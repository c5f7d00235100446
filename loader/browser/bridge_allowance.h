#pragma once
// BridgeAllowance: which pages may use the resource bridge (the vornres:
// scheme, loader/bridge_request.h), and what a client link changes about it.
//
// A page may use the bridge when its origin is that of a configured page
// (the launcher page, the game page) or of the game page the current client
// link granted. A client link grants its game page's origin only when the
// page that followed it may use the bridge itself: a page of any other origin
// (reached by a link, or by an advertisement frame that navigated the top
// window) cannot hand the bridge to itself or to anyone else. The grant ends
// when its game window closes; the next granted client link replaces it.
//
// The windows feed it: the embedded browser asks before it follows a client
// link, the game window grants when it opens its page and ends the grant when
// it closes, the scheme handler asks for every request. Plain state, no
// locks: every caller is on the GUI thread.
#include <functional>
#include <string>
#include <vector>

class BridgeAllowance {
public:
    using PagesSource = std::function<std::vector<std::string>()>;

    // The configured pages, read at each decision (the URL set is loaded
    // after the program starts).
    void setConfiguredPages(PagesSource source) { m_configuredPages = std::move(source); }

    // Whether a page whose address (or origin) is `pageUrl` may use the
    // bridge. An empty, opaque or non-web address never may.
    bool allows(const std::string& pageUrl) const;

    // A client link to `gameUrl`, followed by the page at `followingPageUrl`
    // (empty when that page is not known, such as a frame of its own):
    // true, and the grant moves to `gameUrl`, when the following page may use
    // the bridge; false, and nothing changes, otherwise.
    bool grant(const std::string& followingPageUrl, const std::string& gameUrl);

    // The game window closed: its grant ends. (There is one game window at
    // a time; the game pages it switched to were granted in turn.)
    void endGrant() { m_grantedPage.clear(); }

    // The game page of the current grant; empty when there is none.
    const std::string& grantedPage() const { return m_grantedPage; }

private:
    PagesSource m_configuredPages;
    std::string m_grantedPage;
};
