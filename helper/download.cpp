// The download workers of ResManager: take a job, create the cache
// directories, fetch the file with libcurl into a temporary file beside the
// cache file and move it into place, record its version, queue the reply.

#include <cstdio>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "helper/check.h"
#include "helper/helper_state.h"
#include "helper/resmanager.h"
#include "helper/split_string.h"
#include "platform/env.h"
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

void ResManager::downloadThread(int nIndex) {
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
        }
        runJob(job, pWorkerCurl, nIndex);
    }
    if (pWorkerCurl) curl_easy_cleanup(pWorkerCurl);
}

void ResManager::runJob(const DownloadJob& job, CURL*& pWorkerCurl, int nIndex) {
    std::vector<std::string> vecLocalPath;
    splitString(vecLocalPath, job.strLocalPathWithPre, "/");
    if (!CHECK_EXPECTED(!vecLocalPath.empty())) {
        queueFailure(job);
        return;
    }

    // One level at a time: .//res, .//res//ui, .//res//ui//icons.
    platform::Env& env = platform::Env::get();
    std::string strDir = ".//";
    for (std::size_t i = 0; i + 1 < vecLocalPath.size(); ++i) {
        if (i > 0) strDir += "//";
        strDir += vecLocalPath[i];
        if (!env.isDirectory(strDir)) env.createDirectory(strDir);
    }

    download(job.pSocket, job.strURL, job.strLocalPath, job.strLocalPathWithPre, job.strVersion,
             job.nRetry, job.nSerial, pWorkerCurl, nIndex);
}

bool ResManager::download(INetSocket* pSocket, std::string strURL, std::string strLocalPath,
                          std::string strLocalPathWithPre, std::string strVersion,
                          std::int32_t nRetry, Serial nSerial, CURL*& pWorkerCurl, int nIndex) {
    DownloadJob job{pSocket, strLocalPath, strLocalPathWithPre, strURL,
                    strVersion, nRetry, nSerial};

    if (!CHECK_REQUIRED(!strURL.empty() && !strLocalPath.empty() &&
                        !strLocalPathWithPre.empty() && !strVersion.empty())) {
        queueFailure(job);
        return false;
    }
    TRACE_DETAIL("download begin resource: %s from %s", strLocalPathWithPre.c_str(),
                 strURL.c_str());

    // The transfer goes into a file of this worker's own beside the cache
    // file; the cache file is replaced only by a complete download, so the
    // old copy stays readable meanwhile and a failure leaves it untouched.
    platform::Env& env = platform::Env::get();
    const std::string strTempPath = strLocalPathWithPre + ".part-" + std::to_string(nIndex);
    std::FILE* pFile = std::fopen(strTempPath.c_str(), "wb");
    if (!CHECK_REQUIRED(pFile)) {
        queueFailure(job);
        return false;
    }

    if (pWorkerCurl) {
        curl_easy_reset(pWorkerCurl);
    } else {
        pWorkerCurl = curl_easy_init();
    }
    CURL* pCurl = pWorkerCurl;
    if (!CHECK_REQUIRED(pCurl)) {
        std::fclose(pFile);
        env.deleteFile(strTempPath);
        queueFailure(job);
        return false;
    }

    const std::string strFullURL = strURL + strLocalPath;
    setTransferOptions(pCurl, strFullURL, pFile);
    CURLcode nResult = curl_easy_perform(pCurl);
    long nStatus = 0;
    curl_easy_getinfo(pCurl, CURLINFO_RESPONSE_CODE, &nStatus);
    // An error page is not the resource.
    if (nResult == CURLE_OK && nStatus >= 400) nResult = CURLE_HTTP_RETURNED_ERROR;
    if (std::fclose(pFile) != 0 && nResult == CURLE_OK) nResult = CURLE_WRITE_ERROR;
    if (nResult == CURLE_OK && !env.renameFile(strTempPath, strLocalPathWithPre)) {
        nResult = CURLE_WRITE_ERROR;
    }

    if (nResult != CURLE_OK) {
        env.deleteFile(strTempPath);
        TRACE_DETAIL("download end fail resource: [%d]%s", static_cast<int>(nResult),
                     strLocalPathWithPre.c_str());
        if (nRetry >= kMaxTries - 1) {
            queueFailure(job);
        } else {
            job.nRetry = nRetry + 1;
            {
                boost::lock_guard<boost::mutex> lock(m_mutexDownload);
                m_dequeDownload.push_back(std::move(job));
            }
            m_condDownload.notify_one();
        }
        return false;
    }

    TRACE_DETAIL("download end success resource: %s", strLocalPathWithPre.c_str());
    {
        boost::lock_guard<boost::mutex> lock(m_mutexVersion);
        m_mapResVersion[strLocalPathWithPre] = strVersion;
        saveResourceVersion(strLocalPathWithPre, strVersion);
    }
    queueReturn(ReturnItem::answer(pSocket, strLocalPath, strLocalPathWithPre, true, nSerial));
    return true;
}

void ResManager::queueReturn(const ReturnItem& item) {
    boost::lock_guard<boost::mutex> lock(m_mutexReturn);
    m_dequeReturn.push_back(item);
}

void ResManager::queueFailure(const DownloadJob& job) {
    queueReturn(ReturnItem::answer(job.pSocket, job.strLocalPath, job.strLocalPathWithPre, false,
                                   job.nSerial));
}
