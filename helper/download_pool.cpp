#include "helper/download_pool.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/general.h"
#include "helper/check.h"
#include "helper/helper_state.h"
#include "helper/resource_name.h"
#include "helper/split_string.h"
#include "helper/version_store.h"
#include "platform/cache_tree.h"
#include "platform/fault_handler.h"
#include "transfer/checksum_validator.h"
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
    removeFilesIn(kDownloadFolder);
    for (int i = 0; i < kWorkerCount; ++i) {
        const std::string strFolder = workerFolder(i);
        if (!m_env.isDirectory(strFolder)) m_env.createDirectory(strFolder);
        removeFilesIn(strFolder);
    }
    {
        boost::lock_guard<boost::mutex> lock(m_mutexDownload);
        m_bWorking = true;
    }
    for (int i = 0; i < kWorkerCount; ++i) {
        m_threadGroup.create_thread([this, i] { downloadThread(i); });
    }
}

std::string DownloadPool::workerFolder(int nIndex) {
    return std::string(kDownloadFolder) + "/" + std::to_string(nIndex);
}

void DownloadPool::removeFilesIn(const std::string& strFolder) {
    std::vector<platform::DirectoryEntry> vecEntries;
    if (!m_env.listDirectory(strFolder, vecEntries)) return;
    for (const platform::DirectoryEntry& entry : vecEntries) {
        if (!entry.isDirectory) m_env.deleteFile(strFolder + "/" + entry.name);
    }
}

void DownloadPool::prepareTransfers() {
    // libcurl's global set-up (TLS included, a few MB of memory) waits for
    // the first download; it is not safe to race with the workers' first
    // sessions, so it is done before the first job reaches them.
    m_transfersReady = true;
    if (!CHECK_REQUIRED(transfer::initialiseLibrary())) {
        general::outputstderror("curl init fail!");
    }
}

void DownloadPool::queue(DownloadJob job) {
    if (!m_transfersReady) prepareTransfers();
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
    return m_dequeDownload.size() + m_running;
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
}

void DownloadPool::downloadThread(int nIndex) {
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
            ++m_running;
        }
        runJob(std::move(job), session, nIndex);
        boost::lock_guard<boost::mutex> lock(m_mutexDownload);
        --m_running;
    }
}

void DownloadPool::runJob(DownloadJob job, transfer::Session& session, int nIndex) {
    std::vector<std::string> vecLocalPath;
    splitString(vecLocalPath, job.strLocalPathWithPre, "/");
    if (!CHECK_EXPECTED(!vecLocalPath.empty())) {
        queueFailure(job);
        return;
    }

    // The cache folders are made only for a download that arrived, when it
    // is moved into place.
    download(std::move(job), session, nIndex);
}

void DownloadPool::download(DownloadJob job, transfer::Session& session, int nIndex) {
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
    // Named with a count of the worker's own: a file may still wait to be
    // moved into place while its worker fetches the next one.
    // Each worker has a folder of its own: a file is created under its
    // folder's lock, and with one folder for all the workers waited for
    // each other there, spinning, on every file.
    const std::string strTempPath =
        workerFolder(nIndex) + "/" + std::to_string(++nTransfers) + ".part";
    // A cache path that cannot take a file (a file where a folder must go,
    // a symbolic link on the way) is not worth a transfer.
    if (!CHECK_EXPECTED(platform::canMoveIntoTree(job.strLocalPathWithPre))) {
        queueFailure(job);
        return;
    }
    // The sink lives on until the file is placed, possibly by another
    // worker; it removes the temporary file whenever it is not placed.
    auto pSink = std::make_shared<transfer::FileSink>(job.strLocalPathWithPre, strTempPath, m_env);
    if (!CHECK_REQUIRED(pSink->open())) {
        queueFailure(job);
        return;
    }

    // Fed while the data arrives; complete() refuses a body whose digest
    // differs, so it leaves no file and no tag.
    transfer::ChecksumValidator checksum(job.strSha256);
    pSink->addValidator(checksum);
    const std::string strFullURL = job.strURL + helper::urlEncodedName(job.strLocalPath);
    transfer::Result result = session.perform(resourceRequest(strFullURL), *pSink);
    if (result.ok() && !pSink->complete()) result.code = transfer::kWriteError;
    const int nResult = result.code;
    // The file goes into place and its tag into the store together, with
    // those of other downloads finishing meanwhile; the reply follows only
    // once the tag is stored. A file that cannot be put in place is not a
    // failed transfer: it is answered at once.
    if (result.ok()) {
        const std::string strTarget = job.strLocalPathWithPre;
        m_versions.placeDownload(
            strTarget, job.strVersion, job.strOrigin,
            [strTempPath, strTarget] { return platform::moveFileIntoTree(strTempPath, strTarget); },
            [this, job, pSink](VersionStore::Placed placed) {
                if (placed == VersionStore::Placed::NotPlaced) {
                    pSink->discard();
                    TRACE_DETAIL("download end fail resource: [%d]%s", transfer::kWriteError,
                                 job.strLocalPathWithPre.c_str());
                    queueFailure(job);
                    return;
                }
                pSink->notePlaced();
                TRACE_DETAIL("download end success resource: %s", job.strLocalPathWithPre.c_str());
                ReturnItem item = ReturnItem::answer(job.pSocket, job.strLocalPath,
                                                     job.strLocalPathWithPre, true, job.nSerial);
                item.strSha256 = job.strSha256;
                m_replies.push(std::move(item));
            });
        return;
    }
    pSink->discard();
    TRACE_DETAIL("download end fail resource: [%d]%s", nResult, job.strLocalPathWithPre.c_str());
    // A full disk fails every try alike, each after pulling the file again;
    // an origin that sent a whole body with other bytes than the request's
    // hash would send them again.
    if (pSink->diskFull() || pSink->refused() || job.nRetry >= kMaxTries - 1) {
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
