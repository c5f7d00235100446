/*
 * Decides what happens to a URL the embedded browser is about to open: proceed, hand it to the
 * desktop, start or load the game, run an app command, or drop it with a reason. decideNavigation
 * checks, in order, external-link mode, the client game-link marker, the "app:" prefix and any
 * other "client:" link; everything else proceeds. isDesktopUrl gates both desktop opening and game
 * URLs.
 */
#include "loader/browser/navigation_rule.h"

#include <cctype>
#include <cstring>

const char kClientLinkMarker[] = "client://loadgame|";

namespace {

// This is an ASCII case-insensitive prefix test; the unsigned char cast keeps tolower defined for
// bytes above 127.
bool startsWithNoCase(const std::string& strText, const char* pszPrefix) {
    std::size_t nLen = std::strlen(pszPrefix);
    if (strText.size() < nLen) return false;
    for (std::size_t i = 0; i < nLen; ++i) {
        if (std::tolower(static_cast<unsigned char>(strText[i])) !=
            std::tolower(static_cast<unsigned char>(pszPrefix[i])))
            return false;
    }
    return true;
}

NavigationDecision make(NavigationAction action, std::string strUrl = std::string(),
                        std::string strReason = std::string()) {
    NavigationDecision decision;
    decision.action = action;
    decision.url = std::move(strUrl);
    decision.reason = std::move(strReason);
    return decision;
}

NavigationDecision toDesktop(const std::string& strUrl) {
    if (isDesktopUrl(strUrl)) return make(NavigationAction::OpenDesktop, strUrl);
    return make(NavigationAction::Drop, strUrl, "not an http or https URL");
}

}  // namespace

bool isDesktopUrl(const std::string& strUrl) {
    // A desktop URL handler may execute a local file: only web pages leave
    // the program. The host must not be empty ("http:foo" is not a page).
    for (const char* pszScheme : {"http://", "https://"}) {
        if (startsWithNoCase(strUrl, pszScheme)) {
            std::size_t nLen = std::strlen(pszScheme);
            return strUrl.size() > nLen && strUrl[nLen] != '/';
        }
    }
    return false;
}

bool clientLinkTarget(const std::string& strUrl, std::string* pstrGameUrl) {
    // The marker is matched case-sensitively anywhere in the URL, not only at the start;
    // everything after it is taken as the game URL.
    std::size_t nPos = strUrl.find(kClientLinkMarker);
    if (nPos == std::string::npos) return false;
    if (pstrGameUrl) *pstrGameUrl = strUrl.substr(nPos + std::strlen(kClientLinkMarker));
    return true;
}

NavigationDecision decideNavigation(const std::string& strUrl, const NavigationContext& context) {
    // In external-link mode, every URL goes to the desktop or is dropped, and none is loaded in
    // place.
    if (context.bExternalLinks) return toDesktop(strUrl);

    std::string strGameUrl;
    if (clientLinkTarget(strUrl, &strGameUrl)) {
        if (!isDesktopUrl(strGameUrl))
            return make(NavigationAction::Drop, strGameUrl, "game URL is not http or https");
        // Inside the game window, the link reloads that window; outside it, a second game is
        // refused while one runs.
        if (context.bInGame) return make(NavigationAction::LoadGamePage, strGameUrl);
        if (context.bGameRunning)
            return make(NavigationAction::Drop, strGameUrl, "the game window is already open");
        return make(NavigationAction::RunGame, strGameUrl);
    }
    if (startsWithNoCase(strUrl, "app:"))
        return make(NavigationAction::AppCommand, strUrl.substr(4));
    if (startsWithNoCase(strUrl, "client:"))
        return make(NavigationAction::Drop, strUrl, "unknown client link");
    return make(NavigationAction::Proceed, strUrl);
}
