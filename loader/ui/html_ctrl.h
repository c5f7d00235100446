#pragma once
// CHtmlCtrl: the embedded browser of the launcher and the game window. A
// view over a HtmlPage (which holds the page rules): silent, without border
// or scroll bars, no context menu. Client links go to the host the window
// gives it (SetHost; none: links do nothing): RunGame from the launcher page,
// LoadGamePage in the game window (SetInGame); with the resource bridge
// installed, only links of pages that may use it are followed
// (loader/browser/bridge_allowance.h), others are ignored. A page that cannot be loaded
// is replaced by a short notice naming the address (loader/browser/load_failure.h),
// unless the server sent a page of substance with its error status;
// Refresh then loads that address again.
#include <QString>
#include <QWebEngineView>

#include "loader/browser/navigation_rule.h"

class HtmlPage;
class QWebEngineLoadingInfo;
struct PageLoadOutcome;
class IGameHost;

class CHtmlCtrl : public QWebEngineView {
    Q_OBJECT
public:
    explicit CHtmlCtrl(bool bExternalLinks, QWidget* pParent = nullptr);

    // Replaces `pPlaceholder` (a child of the host) by this control in the
    // same rectangle; the placeholder is deleted. False without one.
    bool CreateFromPlaceholder(QWidget* pPlaceholder);
    void SetInGame(bool bInGame);
    // The window that acts on client links; it outlives this control.
    void SetHost(IGameHost* pHost);
    bool InGame() const { return m_bInGame; }

    void OpenUrl(const QString& strUrl);
    // The page's address; while the failure notice shows, the address that
    // failed.
    QString CurrentUrl() const;
    // Reloads the page, or loads the address that failed again.
    void Refresh();
    bool ShowsLoadFailure() const { return !m_strFailedUrl.isEmpty(); }
    void GoBack();

    HtmlPage* htmlPage() const { return m_pPage; }
    QString title() const { return m_strTitle; }

signals:
    // A client link was handed to the host (for tests and logs).
    void clientLinkFollowed(const QString& strGameUrl, const QString& strPageUrl);
    // A client link was ignored: `strSender`, the page that followed it, may
    // not use the resource bridge (empty: a page not known, such as a frame).
    void clientLinkRefused(const QString& strGameUrl, const QString& strSender);

protected:
    void contextMenuEvent(QContextMenuEvent* pEvent) override;

private:
    void onClientLink(NavigationAction action, const QString& strGameUrl, const QString& strSender);
    void onLoadingChanged(const QWebEngineLoadingInfo& info);
    // Shows the notice for a load that failed, or notes that a page shows.
    void showLoadOutcome(const PageLoadOutcome& outcome, const QString& strUrl, bool bLoaded);
    HtmlPage* m_pPage;
    IGameHost* m_pHost = nullptr;
    bool m_bInGame = false;
    QString m_strTitle = QStringLiteral("Kestavar");
    // The address whose failure notice shows; empty while a page shows.
    QString m_strFailedUrl;
    unsigned m_nLoadSerial = 0;  // counts the loads begun
};
