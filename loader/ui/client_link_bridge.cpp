#include "loader/ui/client_link_bridge.h"

#include "loader/browser/navigation_rule.h"
#include "loader/ui/html_page.h"

ClientLinkBridge::ClientLinkBridge(HtmlPage* pPage) : QObject(pPage), m_page(pPage) {}

void ClientLinkBridge::follow(const QString& strRawUrl) {
    // Only client links and "app:" links travel this way; anything else the
    // page sends is not a navigation.
    if (!strRawUrl.contains(QString::fromLatin1(kClientLinkMarker)) &&
        !strRawUrl.startsWith(QStringLiteral("app:"), Qt::CaseInsensitive))
        return;
    // The channel reaches the top document only (a frame of the same origin
    // hands its links up to it, one of another origin cannot): the sender is
    // the page the control shows.
    m_page->handleNavigation(strRawUrl, m_page->url().toString());
}
