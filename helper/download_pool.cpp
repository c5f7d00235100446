#include "helper/download_pool.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "common/general.h"
#include "helper/check.h"
#include "helper/helper_state.h"
#include "helper/resource_name.h"
#include "helper/split_string.h"
#include "helper/version_store.h"
#include "platform/cache_tree.h"
#include "platform/fault_handler.h"

namespace {

static constexpr char kCheckSource[] = "resmanager";

// The options of one transfer. A worker's handle is reset and set up anew
// for every transfer; the reset keeps its open connections, so consecutive
// downloads from one origin reuse them.
void setTransferOptions(CURL* pCurl, const std::string& strFullURL, std::FILE* pFile) {
    curl_easy_setopt(pCurl, CURLOPT_URL, strFullURL.c_str());
    curl_easy_setopt(pCurl, CURLOPT_WRITEFUNCTION, fwrite);
    curl_easy_setopt(pCurl, CURLOPT_WRITEDATA, pFile);
    curl_easy_setopt(pCurl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(pCurl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(pCurl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(pCurl, CURLOPT_LOW_SPEED_TIME, 1L);
    // The base URL comes from the client, and any page may talk to this
    // server: only web downloads, never local files (file://) or other
    // schemes, also not through a redirect.
    curl_easy_setopt(pCurl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(pCurl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
}

}  // namespace

DownloadPool::DownloadPool(VersionStore& versions, ReplyQueue& replies, platform::Env& env)
    : m_versions(versions), m_replies(replies), m_env(env) {}

DownloadPool::~DownloadPool() {
    // The owner normally calls stop; workers must never outlive the pool.
    bool bWorking;
    {
        boost::lock_guard<boost::mutex> lock(m_mutexDownload);
        bWorking = m_bWorking;
    }
    if (bWorking) stop();
}

void DownloadPool::start() {
    // Transfers cut short by an earlier end of the process are of no use.
    if (!m_env.isDirectory(kDownloadFolder)) m_env.createDirectory(kDownloadFolder);
    std::vector<platform::DirectoryEntry> vecEntries;
    if (m_env.listDirectory(kDownloadFolder, vecEntries)) {
        for (const platform::DirectoryEntry& entry : vecEntries) {
            if (!entry.isDirectory)
                m_env.deleteFile(std::string(kDownloadFolder) + "/" + entry.name);
        }
    }
    {
        boost::lock_guard<boost::mutex> lock(m_mutexDownload);
        m_bWorking = true;
    }
    for (int i = 0; i < kWorkerCount; ++i) {
        m_threadGroup.create_thread([this, i] { downloadThread(i); });
    }
}

void DownloadPool::prepareTransfers() {
    // libcurl's global set-up (TLS included, a few MB of memory) waits for
    // the first download; it is not safe to race with the workers' first
    // handles, so it is done before the first job reaches them.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    m_pCurl = curl_easy_init();
    if (!CHECK_REQUIRED(m_pCurl)) {
        general::outputstderror("curl init fail!");
    }
    m_bTransfersReady = true;
}

void DownloadPool::queue(DownloadJob job) {
    if (!m_bTransfersReady) prepareTransfers();
    {
        boost::lock_guard<boost::mutex> lock(m_mutexDownload);
        m_dequeDownload.push_back(std::move(job));
    }
    m_condDownload.notify_one();
}

std::size_t DownloadPool::queuedCount() {
    boost::lock_guard<boost::mutex> lock(m_mutexDownload);
    return m_dequeDownload.size();
}

std::size_t DownloadPool::outstandingCount() {
    boost::lock_guard<boost::mutex> lock(m_mutexDownload);
    return m_dequeDownload.size() + m_nRunning;
}

void DownloadPool::stop() {
    {
        boost::lock_guard<boost::mutex> lock(m_mutexDownload);
        m_bWorking = false;
    }
    m_condDownload.notify_all();
    // A worker in the middle of a transfer finishes it, with its queue and
    // database work, before it ends.
    if (m_threadGroup.size() > 0) m_threadGroup.join_all();
    if (m_bTransfersReady && CHECK_EXPECTED(m_pCurl)) {
        curl_easy_cleanup(m_pCurl);
        m_pCurl = nullptr;
    }
}

void DownloadPool::downloadThread(int nIndex) {
    // A stack overflow in a worker is reported like one on the main thread.
    platform::prepareThreadForFaults();
    CURL* pWorkerCurl = nullptr;
    for (;;) {
        DownloadJob job;
        {
            boost::unique_lock<boost::mutex> lock(m_mutexDownload);
            while (m_bWorking && m_dequeDownload.empty()) m_condDownload.wait(lock);
            if (!m_bWorking) break;
            job = std::move(m_dequeDownload.front());
            m_dequeDownload.pop_front();
            ++m_nRunning;
        }
        runJob(std::move(job), pWorkerCurl, nIndex);
        boost::lock_guard<boost::mutex> lock(m_mutexDownload);
        --m_nRunning;
    }
    if (pWorkerCurl) curl_easy_cleanup(pWorkerCurl);
}

void DownloadPool::runJob(DownloadJob job, CURL*& pWorkerCurl, int nIndex) {
    std::vector<std::string> vecLocalPath;
    splitString(vecLocalPath, job.strLocalPathWithPre, "/");
    if (!CHECK_EXPECTED(!vecLocalPath.empty())) {
        queueFailure(job);
        return;
    }

    // The cache folders are made only for a download that arrived, when it
    // is moved into place.
    download(std::move(job), pWorkerCurl, nIndex);
}

void DownloadPool::download(DownloadJob job, CURL*& pWorkerCurl, int nIndex) {
    thread_local std::uint64_t nTransfers = 0;
    if (!CHECK_REQUIRED(!job.strURL.empty() && !job.strLocalPath.empty() &&
                        !job.strLocalPathWithPre.empty() && !job.strVersion.empty())) {
        queueFailure(job);
        return;
    }
    TRACE_DETAIL("download begin resource: %s from %s", job.strLocalPathWithPre.c_str(),
                 job.strURL.c_str());

    // The transfer goes into a file of this worker's own outside res/, where
    // no request name reaches it; the cache file is replaced only by a
    // complete download, so the old copy stays readable meanwhile and a
    // failure leaves it untouched.
    // Named after the worker and a count of its own: a file may still wait
    // to be moved into place while its worker fetches the next one.
    const std::string strTempPath = std::string(kDownloadFolder) + "/" + std::to_string(nIndex) +
                                    "-" + std::to_string(++nTransfers) + ".part";
    // A cache path that cannot take a file (a file where a folder must go,
    // a symbolic link on the way) is not worth a transfer.
    if (!CHECK_EXPECTED(platform::canMoveIntoTree(job.strLocalPathWithPre))) {
        queueFailure(job);
        return;
    }
    std::FILE* pFile = std::fopen(strTempPath.c_str(), "wb");
    if (!CHECK_REQUIRED(pFile)) {
        queueFailure(job);
        return;
    }

    if (pWorkerCurl) {
        curl_easy_reset(pWorkerCurl);
    } else {
        pWorkerCurl = curl_easy_init();
    }
    CURL* pCurl = pWorkerCurl;
    if (!CHECK_REQUIRED(pCurl)) {
        std::fclose(pFile);
        m_env.deleteFile(strTempPath);
        queueFailure(job);
        return;
    }

    const std::string strFullURL = job.strURL + helper::urlEncodedName(job.strLocalPath);
    setTransferOptions(pCurl, strFullURL, pFile);
    CURLcode nResult = curl_easy_perform(pCurl);
    long nStatus = 0;
    curl_easy_getinfo(pCurl, CURLINFO_RESPONSE_CODE, &nStatus);
    // An error page is not the resource.
    if (nResult == CURLE_OK && nStatus >= 400) nResult = CURLE_HTTP_RETURNED_ERROR;
    if (std::fclose(pFile) != 0 && nResult == CURLE_OK) nResult = CURLE_WRITE_ERROR;
    // The file goes into place and its tag into the store together, with
    // those of other downloads finishing meanwhile; the reply follows only
    // once the tag is stored. A file that cannot be put in place is not a
    // failed transfer: it is answered at once.
    if (nResult == CURLE_OK) {
        const std::string strTarget = job.strLocalPathWithPre;
        m_versions.placeDownload(
            strTarget, job.strVersion,
            [strTempPath, strTarget] { return platform::moveFileIntoTree(strTempPath, strTarget); },
            [this, job, strTempPath](VersionStore::Placed placed) {
                if (placed == VersionStore::Placed::NotPlaced) {
                    m_env.deleteFile(strTempPath);
                    TRACE_DETAIL("download end fail resource: [%d]%s",
                                 static_cast<int>(CURLE_WRITE_ERROR),
                                 job.strLocalPathWithPre.c_str());
                    queueFailure(job);
                    return;
                }
                TRACE_DETAIL("download end success resource: %s", job.strLocalPathWithPre.c_str());
                m_replies.push(ReturnItem::answer(job.pSocket, job.strLocalPath,
                                                  job.strLocalPathWithPre, true, job.nSerial));
            });
        return;
    }
    m_env.deleteFile(strTempPath);
    TRACE_DETAIL("download end fail resource: [%d]%s", static_cast<int>(nResult),
                 job.strLocalPathWithPre.c_str());
    if (job.nRetry >= kMaxTries - 1) {
        queueFailure(job);
    } else {
        ++job.nRetry;
        queue(std::move(job));
    }
}

void DownloadPool::queueFailure(const DownloadJob& job) {
    m_replies.push(ReturnItem::answer(job.pSocket, job.strLocalPath, job.strLocalPathWithPre, false,
                                      job.nSerial));
}
