// The download workers of ResManager: take a job, create the cache
// directories, fetch the file into a temporary file beside the
// cache file and move it into place, record its version, queue the reply.

#include <string>
#include <vector>

#include "helper/check.h"
#include "helper/helper_state.h"
#include "helper/resmanager.h"
#include "helper/split_string.h"
#include "platform/env.h"
#include "platform/fault_handler.h"
#include "transfer/file_sink.h"
#include "transfer/session.h"

namespace {

static constexpr char kCheckSource[] = "resmanager";

// The rules of a resource download. The base URL comes from the client, and
// any page may talk to this server; the transfer library speaks only http
// and https, also through a redirect.
transfer::Request resourceRequest(const std::string& strFullURL) {
    transfer::Request request;
    request.url = strFullURL;
    request.maxRedirects = 5;
    // A slow origin may take its time to start answering; once it has,
    // a transfer below 1 byte per second for 1 second is given up.
    request.responseStartSeconds = 15;
    request.lowSpeedBytes = 1;
    request.lowSpeedSeconds = 1;
    return request;
}

}  // namespace

void ResManager::downloadThread(int nIndex) {
    // A stack overflow in a worker is reported like one on the main thread.
    platform::prepareThreadForFaults();
    // One session per worker: consecutive downloads from one origin reuse
    // its connections.
    transfer::Session session;
    for (;;) {
        DownloadJob job;
        {
            boost::unique_lock<boost::mutex> lock(m_mutexDownload);
            while (m_bWorking && m_dequeDownload.empty()) m_condDownload.wait(lock);
            if (!m_bWorking) break;
            job = std::move(m_dequeDownload.front());
            m_dequeDownload.pop_front();
        }
        runJob(job, session, nIndex);
    }
}

void ResManager::runJob(const DownloadJob& job, transfer::Session& session, int nIndex) {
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
             job.nRetry, job.nSerial, session, nIndex);
}

bool ResManager::download(INetSocket* pSocket, std::string strURL, std::string strLocalPath,
                          std::string strLocalPathWithPre, std::string strVersion,
                          std::int32_t nRetry, Serial nSerial, transfer::Session& session,
                          int nIndex) {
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
    const std::string strTempPath = strLocalPathWithPre + ".part-" + std::to_string(nIndex);
    transfer::FileSink sink(strLocalPathWithPre, strTempPath);
    if (!CHECK_REQUIRED(sink.open())) {
        queueFailure(job);
        return false;
    }

    const transfer::Result result = session.fetchToFile(resourceRequest(strURL + strLocalPath), sink);
    const int nResult = result.code;

    if (!result.ok()) {
        TRACE_DETAIL("download end fail resource: [%d]%s", nResult,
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
