#pragma once
// HtmlPage: the page of a CHtmlCtrl. It holds the page's rules and asks the
// navigation rule (loader/browser/navigation_rule.h) about every navigation:
//   - a script injected at document creation into every frame gives pages
//     window.external.getGsName/getNewMsg (both return true) and catches
//     client links and "app:" links as the page wrote them (anchor clicks,
//     location changes, window.open) and hands their raw text over a web
//     channel (the browser would rewrite the first and drop the second);
//   - navigations that reach C++ are decided by the rule as well (a client
//     link that slipped past the script arrives here percent-encoded);
//   - new-window requests never open a window of ours: their URL goes to
//     the desktop's browser when it is http or https.
// What the rule decides is reported through signals; the control acts.
// Every page runs in the client's own browser profile
// (loader/ui/browser_profile.h).
#include <QString>
#include <QWebEnginePage>

#include "loader/browser/navigation_rule.h"

class QWebChannel;
class QWebEngineNewWindowRequest;

class HtmlPage : public QWebEnginePage {
    Q_OBJECT
public:
    HtmlPage(bool bExternalLinks, QObject* pParent = nullptr);

    void setInGame(bool bInGame) { m_context.bInGame = bInGame; }
    // Asked before each client link: is a game window open already?
    void setGameRunningQuery(std::function<bool()> query) { m_gameRunning = std::move(query); }

    // Applies the rule to `strUrl` as the page wrote it and acts: emits
    // clientLink/appCommand, opens the desktop's browser or drops.
    // `strSender` is the address of the page that asked, empty when it is
    // not known (a frame of its own, a window request). Returns true when
    // the browser may go on with the navigation.
    bool handleNavigation(const QString& strUrl, const QString& strSender);

    // The text of the script injected into every document.
    static QString injectedScript();

signals:
    // `strSender`: the page that followed the link, as for handleNavigation.
    void clientLink(NavigationAction action, const QString& strGameUrl, const QString& strSender);
    void appCommand(const QString& strCommand);
    // A URL went to the desktop's browser (after the rule allowed it).
    void openedOnDesktop(const QString& strUrl);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool bMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& strMessage,
                                  int nLine, const QString& strSource) override;

private:
    void onNewWindow(QWebEngineNewWindowRequest& request);

    NavigationContext m_context;
    std::function<bool()> m_gameRunning;
    QWebChannel* m_channel;
};
