#include "loader/ui/resource_scheme_handler.h"

#include <QBuffer>
#include <QPointer>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "loader/browser/bridge_request.h"

void ResourceSchemeHandler::registerScheme() {
    QWebEngineUrlScheme scheme(kBridgeScheme);
    // A host part, so that relative references inside a resource (a
    // stylesheet's url()) resolve to the same base; secure, so that pages
    // of any origin may load it without mixed-content blocking; CORS, so
    // that XMLHttpRequest reaches it. The initiator check below decides
    // who may.
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

ResourceSchemeHandler::ResourceSchemeHandler(std::uint16_t nPort, QObject* pParent)
    : QWebEngineUrlSchemeHandler(pParent), m_client(nPort) {}

ResourceSchemeHandler::~ResourceSchemeHandler() = default;

void ResourceSchemeHandler::install(QWebEngineProfile* pProfile) {
    pProfile->installUrlSchemeHandler(QByteArray(kBridgeScheme), this);
    QWebEngineScript script;
    script.setName(QStringLiteral("kestavar-resource-fetch"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(fetchScript());
    pProfile->scripts()->insert(script);
}

void ResourceSchemeHandler::setConfiguredPages(const std::vector<std::string>& vecUrls) {
    m_allowance.setConfiguredPages([vecUrls] { return vecUrls; });
}

void ResourceSchemeHandler::setConfiguredPagesSource(
    std::function<std::vector<std::string>()> source) {
    m_allowance.setConfiguredPages(std::move(source));
}

void ResourceSchemeHandler::requestStarted(QWebEngineUrlRequestJob* pJob) {
    const std::string strInitiator = pJob->initiator().toString(QUrl::FullyEncoded).toStdString();
    std::optional<BridgeRequest> request =
        ParseBridgeUrl(pJob->requestUrl().toString(QUrl::FullyEncoded).toStdString());
    if (!m_allowance.allows(strInitiator) || pJob->requestMethod() != "GET") {
        ++m_failed;
        pJob->fail(QWebEngineUrlRequestJob::RequestDenied);
        emit requestRefused(QString::fromStdString(strInitiator));
        emit requestFinished(QString(), false);
        return;
    }
    if (!request) {
        ++m_failed;
        pJob->fail(QWebEngineUrlRequestJob::UrlInvalid);
        emit requestFinished(QString(), false);
        return;
    }
    request->sha256 = ManifestHash(m_manifest.get(), *request);
    const QByteArray contentType = QByteArray::fromStdString(BridgeContentType(request->name));
    const QString strName = QString::fromStdString(request->name);
    QPointer<QWebEngineUrlRequestJob> job(pJob);
    // The callback runs on a worker thread of the client and hands over to
    // the GUI thread. This handler outlives its client (a member), and a
    // call queued for it is dropped when it is destroyed.
    m_client.fetch(*request, [this, job, contentType, strName](CacheClient::Result result) {
        auto data = std::make_shared<CacheClient::Result>(std::move(result));
        QMetaObject::invokeMethod(
            this,
            [this, job, contentType, strName, data] {
                if (data->ok)
                    ++m_served;
                else
                    ++m_failed;
                if (job) {  // the page may have given up on it meanwhile
                    if (data->ok) {
                        auto* pBuffer = new QBuffer(job.data());
                        pBuffer->setData(QByteArray::fromStdString(data->data));
                        pBuffer->open(QIODevice::ReadOnly);
                        job->reply(contentType, pBuffer);
                    } else {
                        job->fail(QWebEngineUrlRequestJob::RequestFailed);
                    }
                }
                emit requestFinished(strName, data->ok);
            },
            Qt::QueuedConnection);
    });
}

QString ResourceSchemeHandler::fetchScript() {
    return QStringLiteral(R"JS(
(function () {
  'use strict';
  if (!window.fetch || window.__kestavarFetch) return;
  window.__kestavarFetch = true;
  var pageFetch = window.fetch;
  window.fetch = function (input, init) {
    var url = (typeof input === 'string') ? input : (input && input.url) || String(input);
    var absolute;
    try { absolute = new URL(url, document.baseURI).href; } catch (e) { absolute = ''; }
    if (absolute.indexOf('vornres:') !== 0) return pageFetch.apply(this, arguments);
    var method = (init && init.method) || (input && input.method) || 'GET';
    return new Promise(function (resolve, reject) {
      if (String(method).toUpperCase() !== 'GET') {
        reject(new TypeError('Failed to fetch'));
        return;
      }
      var xhr = new XMLHttpRequest();
      xhr.open('GET', absolute);
      xhr.responseType = 'arraybuffer';
      xhr.onload = function () {
        var status = xhr.status >= 200 && xhr.status <= 599 ? xhr.status : 200;
        resolve(new Response(xhr.response, {
          status: status,
          statusText: xhr.statusText || 'OK',
          headers: { 'Content-Type': xhr.getResponseHeader('Content-Type') || '' }
        }));
      };
      xhr.onerror = function () { reject(new TypeError('Failed to fetch')); };
      xhr.onabort = function () { reject(new DOMException('Aborted', 'AbortError')); };
      if (init && init.signal) {
        if (init.signal.aborted) { xhr.abort(); return; }
        init.signal.addEventListener('abort', function () { xhr.abort(); });
      }
      xhr.send();
    });
  };
})();
)JS");
}
