#include "loader/ui/html_ctrl.h"

#include <QContextMenuEvent>
#include <QWebEngineSettings>

#include "loader/ui/game_host.h"
#include "loader/ui/html_page.h"

CHtmlCtrl::CHtmlCtrl(bool bExternalLinks, QWidget* pParent)
    : QWebEngineView(pParent), m_pPage(new CHtmlPage(bExternalLinks, this)) {
    setPage(m_pPage);
    // No scroll bars, no error pages of the browser's own.
    settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    setContextMenuPolicy(Qt::NoContextMenu);
    m_pPage->setGameRunningQuery([this] {
        IGameHost* pHost = findHost();
        return pHost && pHost->GameRunning();
    });
    connect(m_pPage, &CHtmlPage::clientLink, this, &CHtmlCtrl::onClientLink);
}

bool CHtmlCtrl::CreateFromPlaceholder(QWidget* pPlaceholder) {
    if (!pPlaceholder || !pPlaceholder->parentWidget()) return false;
    setParent(pPlaceholder->parentWidget());
    setGeometry(pPlaceholder->geometry());
    delete pPlaceholder;
    show();
    return true;
}

void CHtmlCtrl::SetInGame(bool bInGame) {
    m_bInGame = bInGame;
    m_pPage->setInGame(bInGame);
}

void CHtmlCtrl::OpenUrl(const QString& strUrl) {
    load(QUrl(strUrl, QUrl::TolerantMode));
}

QString CHtmlCtrl::CurrentUrl() const {
    return url().toString();
}

void CHtmlCtrl::Refresh() {
    reload();
}

void CHtmlCtrl::GoBack() {
    back();
}

void CHtmlCtrl::contextMenuEvent(QContextMenuEvent* pEvent) {
    pEvent->accept();
}

IGameHost* CHtmlCtrl::findHost() const {
    for (QWidget* pWidget = parentWidget(); pWidget; pWidget = pWidget->parentWidget()) {
        if (IGameHost* pHost = dynamic_cast<IGameHost*>(pWidget)) return pHost;
    }
    return nullptr;
}

void CHtmlCtrl::onClientLink(NavigationAction action, const QString& strGameUrl) {
    if (!findHost()) return;
    // The address of the page that holds the link, read now.
    QString strPageUrl = CurrentUrl();
    emit clientLinkFollowed(strGameUrl, strPageUrl);
    // The host may run a modal window: not from inside the browser's
    // navigation callback, but from the event loop.
    QMetaObject::invokeMethod(
        this,
        [this, action, strGameUrl, strPageUrl] {
            IGameHost* pHost = findHost();
            if (!pHost) return;
            if (action == NavigationAction::LoadGamePage)
                pHost->LoadGamePage(strGameUrl, strPageUrl);
            else if (!pHost->GameRunning())
                pHost->RunGame(strGameUrl, strPageUrl);
        },
        Qt::QueuedConnection);
}
