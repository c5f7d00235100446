#pragma once
// IGameHost: what a window hosting a CHtmlCtrl does with a client link. The
// launcher runs the game window; the game window loads another game page.
// The window hands itself to its control once (CHtmlCtrl::SetHost).
#include <QString>

class IResourceBridge;

class IGameHost {
public:
    virtual ~IGameHost() = default;
    // The launcher page asked for the game page `strGameUrl`; `strPageUrl`
    // is the address of the page that held the link.
    virtual void RunGame(const QString& strGameUrl, const QString& strPageUrl) {
        (void)strGameUrl, (void)strPageUrl;
    }
    // The game page asked for another game page.
    virtual void LoadGamePage(const QString& strGameUrl, const QString& strPageUrl) {
        (void)strGameUrl, (void)strPageUrl;
    }
    // True while a game window of this host is open.
    virtual bool GameRunning() const { return false; }
    // The resource bridge the host's pages use, which decides whether a
    // page may follow a client link; null: none (every link is followed).
    virtual IResourceBridge* Bridge() const { return nullptr; }
};
