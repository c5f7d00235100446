#include "loader/ui/resource_scheme_handler.h"

#include <QBuffer>
#include <QPointer>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "loader/browser/bridge_request.h"
#include "loader/ui/streamed_reply.h"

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
    // A large resource goes to the page as it arrives. A range request (a
    // media element seeking) gets the reply whole, in a device it can seek.
    CacheClient::Opener open;
    auto opened = std::make_shared<std::shared_ptr<StreamedReply::Feed>>();
    if (!HasRange(pJob->requestHeaders())) {
        // The opener and the callback run on the same worker thread of the
        // client; `opened` passes the stream from one to the other.
        open = [this, job, contentType,
                opened](std::uint32_t size) -> std::shared_ptr<CacheClient::Stream> {
            if (size < kStreamFrom) return nullptr;
            auto feed = std::make_shared<StreamedReply::Feed>(size);
            *opened = feed;
            QMetaObject::invokeMethod(
                this,
                [job, contentType, feed] {
                    if (job) {
                        job->reply(contentType, new StreamedReply(feed, job.data()));
                    } else {
                        feed->abandon();  // the page gave up on it meanwhile
                    }
                },
                Qt::QueuedConnection);
            return feed;
        };
    }
    // The callbacks run on a worker thread of the client and hand over to
    // the GUI thread. This handler outlives its client (a member), and a
    // call queued for it is dropped when it is destroyed.
    auto done = [this, job, contentType, strName, opened](CacheClient::Result result) {
        const bool streamed = *opened != nullptr;
        if (streamed) {
            // The job has (or will have) the stream: its reader sees the end.
            if (result.ok) {
                (*opened)->finish();
            } else {
                (*opened)->fail();
            }
        }
        auto data = std::make_shared<CacheClient::Result>(std::move(result));
        QMetaObject::invokeMethod(
            this,
            [this, job, contentType, strName, data, streamed] {
                if (data->ok)
                    ++m_served;
                else
                    ++m_failed;
                if (job && !streamed) {  // the page may have given up on it meanwhile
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
    };
    m_client.fetch(*request, std::move(done), std::move(open));
}

bool ResourceSchemeHandler::HasRange(const QMap<QByteArray, QByteArray>& headers) {
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        if (it.key().compare("range", Qt::CaseInsensitive) == 0) return true;
    }
    return false;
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
