#pragma once
// ResourceSchemeHandler: serves the client's own URL scheme (vornres:,
// loader/browser/bridge_request.h) to the pages the client shows, with the bytes of
// the cached resource that the cache server (vornhelper) hands back.
//
// Requests are passed to a CacheClient and never wait on the GUI thread;
// the reply comes back to it as a queued call. Only pages the allowance
// admits (loader/browser/bridge_allowance.h: the origin of a configured launcher or
// game page, or of the game page of the current client link) may use the
// scheme: any other page gets a failed request, so that no page shown in
// the client can plant files in the game's cache under the game's names. A
// failure reply of the server fails the request.
//
// A resource of kStreamFrom bytes or more goes to the page while it still
// arrives (StreamedReply); a smaller one, which mostly comes in one piece,
// goes whole when it has come. A reply that breaks off fails the request.
//
// Pages' fetch() does not accept a custom scheme in this browser engine; the
// script installed with the handler makes fetch() of the scheme go through
// XMLHttpRequest and hands back a proper Response.
#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QWebEngineUrlSchemeHandler>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "loader/browser/bridge_allowance.h"
#include "loader/browser/cache_client.h"
#include "loader/ui/resource_bridge.h"

class QWebEngineProfile;

class ResourceSchemeHandler : public QWebEngineUrlSchemeHandler, public IResourceBridge {
    Q_OBJECT
public:
    // Makes the scheme known to the browser engine. Must run before the
    // QApplication is created.
    static void registerScheme();

    // Size from which a resource goes to the page as it arrives.
    static constexpr std::uint32_t kStreamFrom = 64 * 1024;

    explicit ResourceSchemeHandler(std::uint16_t nPort = CacheClient::kDefaultPort,
                                   QObject* pParent = nullptr);
    ~ResourceSchemeHandler() override;

    // Serves the scheme to the pages of `pProfile` and installs the fetch()
    // script there.
    void install(QWebEngineProfile* pProfile);

    // The configured pages whose origins may use the scheme.
    void setConfiguredPages(const std::vector<std::string>& vecUrls);
    // The same, read at each request (the URL set is loaded after start).
    void setConfiguredPagesSource(std::function<std::vector<std::string>()> source);
    // Who may use the scheme, and the grant of the current client link: the
    // browser asks it before following a client link, the game window grants
    // and ends the grant.
    BridgeAllowance& allowance() { return m_allowance; }

    // How long a request waits for the cache server to accept again when it
    // does not (loader brings it back when it ends); 0: not at all.
    void setReconnectPatience(std::chrono::milliseconds patience) {
        m_client.setReconnectPatience(patience);
    }

    // The manifest of the game's resources (GUI thread): requests for a name
    // it lists under its base URL carry the listed hash; null: none.
    void setManifest(std::shared_ptr<const manifest::Manifest> pManifest) override {
        m_manifest = std::move(pManifest);
    }

    void requestStarted(QWebEngineUrlRequestJob* pJob) override;

    // IResourceBridge: the allowance's answers, for the windows.
    bool admits(const std::string& strPageUrl) const override {
        return m_allowance.allows(strPageUrl);
    }
    bool grant(const std::string& strLinkPageUrl, const std::string& strGameUrl) override {
        return m_allowance.grant(strLinkPageUrl, strGameUrl);
    }
    void endGrant() override { m_allowance.endGrant(); }

    // Requests answered with data / refused or failed, since creation.
    int servedCount() const { return m_served; }
    int failedCount() const { return m_failed; }

signals:
    // A request ended: `strName` the resource name (empty when the URL was
    // refused), `bOk` whether data went to the page.
    void requestFinished(const QString& strName, bool bOk);
    // A page the allowance does not admit asked (`strInitiator` its origin).
    void requestRefused(const QString& strInitiator);

private:
    static QString fetchScript();
    static bool HasRange(const QMap<QByteArray, QByteArray>& headers);

    CacheClient m_client;
    BridgeAllowance m_allowance;
    std::shared_ptr<const manifest::Manifest> m_manifest;
    int m_served = 0;
    int m_failed = 0;
};
