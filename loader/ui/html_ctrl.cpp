#include "loader/ui/html_ctrl.h"

#include <QContextMenuEvent>
#include <QPointer>
#include <QWebEngineLoadingInfo>
#include <QWebEngineSettings>

#include "common/general.h"
#include "loader/browser/load_failure.h"

#include "loader/ui/game_host.h"
#include "loader/ui/html_page.h"
#include "loader/ui/resource_bridge.h"

namespace {

const char kLogChannel[] = "loader";

}  // namespace

CHtmlCtrl::CHtmlCtrl(bool bExternalLinks, QWidget* pParent)
    : QWebEngineView(pParent), m_pPage(new HtmlPage(bExternalLinks, this)) {
    setPage(m_pPage);
    // No scroll bars, no error pages of the browser's own.
    settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    setContextMenuPolicy(Qt::NoContextMenu);
    m_pPage->setGameRunningQuery([this] { return m_pHost && m_pHost->GameRunning(); });
    connect(m_pPage, &HtmlPage::clientLink, this, &CHtmlCtrl::onClientLink);
    connect(m_pPage, &QWebEnginePage::loadingChanged, this, &CHtmlCtrl::onLoadingChanged);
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
    return m_strFailedUrl.isEmpty() ? url().toString() : m_strFailedUrl;
}

void CHtmlCtrl::Refresh() {
    if (m_strFailedUrl.isEmpty())
        reload();
    else
        OpenUrl(m_strFailedUrl);
}

void CHtmlCtrl::GoBack() {
    back();
}

void CHtmlCtrl::contextMenuEvent(QContextMenuEvent* pEvent) {
    pEvent->accept();
}

void CHtmlCtrl::SetHost(IGameHost* pHost) {
    m_pHost = pHost;
}

void CHtmlCtrl::onClientLink(NavigationAction action, const QString& strGameUrl,
                             const QString& strSender) {
    if (!m_pHost) return;
    // A client link hands the resource bridge to its game page: only a page
    // that may use the bridge itself may follow one. A link of any other
    // page is ignored, as the browser ignores a link it cannot follow.
    if (IResourceBridge* pBridge = m_pHost->Bridge()) {
        if (!pBridge->admits(strSender.toStdString())) {
            general::outputstring(
                kLogChannel,
                "ignored client link to %s: the page %s may not use the "
                "resource bridge",
                strGameUrl.toUtf8().constData(),
                strSender.isEmpty() ? "(not known)" : strSender.toUtf8().constData());
            emit clientLinkRefused(strGameUrl, strSender);
            return;
        }
    }
    // The address of the page that holds the link, read now.
    QString strPageUrl = CurrentUrl();
    emit clientLinkFollowed(strGameUrl, strPageUrl);
    // The host may run a modal window: not from inside the browser's
    // navigation callback, but from the event loop. The page's rule asked
    // already whether a game runs; a second link queued meanwhile finds the
    // host's own guard (RunGame does nothing while its game window is open).
    QMetaObject::invokeMethod(
        this,
        [this, action, strGameUrl, strPageUrl] {
            if (!m_pHost) return;
            if (action == NavigationAction::LoadGamePage)
                m_pHost->LoadGamePage(strGameUrl, strPageUrl);
            else
                m_pHost->RunGame(strGameUrl, strPageUrl);
        },
        Qt::QueuedConnection);
}

namespace {

LoadErrorDomain loadErrorDomain(QWebEngineLoadingInfo::ErrorDomain domain) {
    switch (domain) {
        case QWebEngineLoadingInfo::InternalErrorDomain: return LoadErrorDomain::Internal;
        case QWebEngineLoadingInfo::ConnectionErrorDomain: return LoadErrorDomain::Connection;
        case QWebEngineLoadingInfo::CertificateErrorDomain: return LoadErrorDomain::Certificate;
        case QWebEngineLoadingInfo::HttpErrorDomain: return LoadErrorDomain::Http;
        case QWebEngineLoadingInfo::DnsErrorDomain: return LoadErrorDomain::Dns;
        case QWebEngineLoadingInfo::HttpStatusCodeDomain: return LoadErrorDomain::HttpStatus;
        default: return LoadErrorDomain::None;
    }
}

}  // namespace

void CHtmlCtrl::onLoadingChanged(const QWebEngineLoadingInfo& info) {
    // The notice itself: a document of ours without an address.
    if (info.url().scheme() == QLatin1String("data")) return;
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
        ++m_nLoadSerial;
        return;
    }
    PageLoadOutcome outcome;
    outcome.bFailed = info.status() == QWebEngineLoadingInfo::LoadFailedStatus;
    outcome.domain = loadErrorDomain(info.errorDomain());
    outcome.nCode = info.errorCode();
    const QString strUrl = info.url().toString();
    const bool bLoaded = info.status() == QWebEngineLoadingInfo::LoadSucceededStatus;
    if (outcome.domain == LoadErrorDomain::HttpStatus && outcome.nCode >= 400) {
        // The page the server sent with its error status is shown by now:
        // its size decides (read asynchronously; a newer load wins).
        QPointer<CHtmlCtrl> self(this);
        const unsigned nSerial = m_nLoadSerial;
        page()->toHtml([self, nSerial, outcome, strUrl, bLoaded](const QString& strHtml) mutable {
            if (!self || nSerial != self->m_nLoadSerial) return;
            outcome.nServerPageSize = static_cast<int>(strHtml.toUtf8().size());
            self->showLoadOutcome(outcome, strUrl, bLoaded);
        });
        return;
    }
    showLoadOutcome(outcome, strUrl, bLoaded);
}

void CHtmlCtrl::showLoadOutcome(const PageLoadOutcome& outcome, const QString& strUrl,
                                bool bLoaded) {
    const std::optional<LoadFailureNotice> notice = loadFailureNotice(
        outcome, m_bInGame ? LoadFailureWindow::GameWindow : LoadFailureWindow::Launcher);
    if (!notice) {
        // A page shows (the server's own one too); a stopped load leaves
        // the notice where it was.
        if (bLoaded || outcome.domain == LoadErrorDomain::HttpStatus) m_strFailedUrl.clear();
        return;
    }
    m_strFailedUrl = strUrl;
    setHtml(QString::fromStdString(loadFailurePage(m_strFailedUrl.toStdString(), *notice)));
}
