/*
 * Decides bridge use from the configured pages plus the one granted game page, and moves the grant
 * only on a link followed by an already allowed page.
 */
#include "loader/browser/bridge_allowance.h"

#include "loader/browser/bridge_request.h"

bool BridgeAllowance::allows(const std::string& pageUrl) const {
    std::vector<std::string> allowed;
    if (m_configuredPages) allowed = m_configuredPages();
    if (!m_grantedPage.empty()) allowed.push_back(m_grantedPage);
    return BridgeOriginAllowed(pageUrl, allowed);
}

bool BridgeAllowance::grant(const std::string& followingPageUrl, const std::string& gameUrl) {
    if (!allows(followingPageUrl)) return false;
    m_grantedPage = gameUrl;
    return true;
}
