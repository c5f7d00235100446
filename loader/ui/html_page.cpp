#include "loader/ui/html_page.h"

#include <QDesktopServices>
#include <QFile>
#include <QUrl>
#include <QWebChannel>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include "common/general.h"
#include "loader/ui/browser_profile.h"
#include "loader/ui/client_link_bridge.h"

namespace {

const char kLogChannel[] = "loader";

QString readResource(const QString& strPath) {
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(file.readAll());
}

// A client link that reached C++ without the script (a frame the script
// could not reach) arrives with its bar percent-encoded; the marker is put
// back and the rest is left as the browser passed it.
QString restoreClientLink(const QUrl& url) {
    QString strUrl = url.toString(QUrl::FullyEncoded);
    const QString strEncoded = QStringLiteral("client://loadgame%7C");
    int nPos = strUrl.indexOf(strEncoded, 0, Qt::CaseInsensitive);
    if (nPos < 0) return url.toString();
    return strUrl.left(nPos) + QString::fromLatin1(kClientLinkMarker) +
           strUrl.mid(nPos + strEncoded.size());
}

}  // namespace

HtmlPage::HtmlPage(bool bExternalLinks, QObject* pParent)
    : QWebEnginePage(browserProfile(), pParent), m_channel(new QWebChannel(this)) {
    m_context.bExternalLinks = bExternalLinks;
    m_channel->registerObject(QStringLiteral("kvClientLinks"), new ClientLinkBridge(this));
    setWebChannel(m_channel, QWebEngineScript::MainWorld);

    QWebEngineScript script;
    script.setName(QStringLiteral("kestavar-client"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(injectedScript());
    scripts().insert(script);

    connect(this, &QWebEnginePage::newWindowRequested, this, &HtmlPage::onNewWindow);
}

QString HtmlPage::injectedScript() {
    static const QString strScript =
        readResource(QStringLiteral(":/qtwebchannel/qwebchannel.js")) + QStringLiteral("\n") +
        readResource(QStringLiteral(":/loader_ui/client_link_script.js"));
    return strScript;
}

bool HtmlPage::handleNavigation(const QString& strUrl, const QString& strSender) {
    m_context.bGameRunning = m_gameRunning ? m_gameRunning() : false;
    NavigationDecision decision = decideNavigation(strUrl.toStdString(), m_context);
    QString strTarget = QString::fromStdString(decision.url);
    switch (decision.action) {
        case NavigationAction::Proceed: return true;
        case NavigationAction::OpenDesktop:
            QDesktopServices::openUrl(QUrl(strTarget, QUrl::TolerantMode));
            emit openedOnDesktop(strTarget);
            return false;
        case NavigationAction::AppCommand: emit appCommand(strTarget); return false;
        case NavigationAction::RunGame:
        case NavigationAction::LoadGamePage:
            emit clientLink(decision.action, strTarget, strSender);
            return false;
        case NavigationAction::Drop:
            general::outputstring(kLogChannel, "dropped navigation to %s: %s", decision.url.c_str(),
                                  decision.reason.c_str());
            return false;
    }
    return false;
}

bool HtmlPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool) {
    // A client link that gets here slipped past the script of the page
    // shown: it was started by another frame or by a redirect, whose page
    // is not known.
    return handleNavigation(restoreClientLink(url), QString());
}

void HtmlPage::onNewWindow(QWebEngineNewWindowRequest& request) {
    // Never a window of ours: the request is left unanswered and its URL is
    // treated as a control with externalLinks treats a navigation (a client
    // link stays a client link).
    QString strUrl = restoreClientLink(request.requestedUrl());
    bool bSaved = m_context.bExternalLinks;
    if (!strUrl.contains(QString::fromLatin1(kClientLinkMarker))) m_context.bExternalLinks = true;
    handleNavigation(strUrl, QString());  // which frame asked is not known
    m_context.bExternalLinks = bSaved;
}

void HtmlPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                        const QString&) {
    // Pages are silent: their script errors are nobody's business here.
}
