#pragma once
// DownloadPool: the download workers of the cache. Jobs wait in
// m_dequeDownload; each of kWorkerCount threads takes one, fetches the file
// with its own transfer session into a temporary file in kDownloadFolder
// (beside res/, out of reach of request names), moves it into place under
// res/ (creating its folders only then, and following no symbolic link),
// records the tag in the VersionStore and queues the outcome on the
// ReplyQueue. A failed transfer is queued
// again until kMaxTries have failed, except one that failed because the
// disk is full, which fails at once; every job ends with exactly one reply.
//
// Threads: start, queue, queuedCount and stop come from the main thread;
// the workers run the rest. m_mutexDownload guards the queue, the count of
// running jobs and m_bWorking; no other lock is taken while it is held.

#include <cstdint>
#include <deque>
#include <string>

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>

#include "helper/reply_queue.h"
#include "platform/env.h"

class VersionStore;
namespace transfer {
class Session;
}

struct DownloadJob {
    INetSocket* pSocket = nullptr;
    std::string strLocalPath;         // the name as requested
    std::string strLocalPathWithPre;  // "res/" + name
    std::string strURL;               // base URL; fetched from strURL + strLocalPath
    std::string strVersion;
    std::int32_t nRetry = 0;  // failed transfers so far
    ConnectionSerial nSerial = 0;
    std::string strOrigin;  // helper::originOf(strURL), recorded with the tag
    // The SHA-256 the bytes must have (lower-case hex), empty for any: a
    // body with another digest is a failed transfer and never placed.
    std::string strSha256;
};

class DownloadPool {
public:
    static constexpr int kWorkerCount = 5;
    // A failed transfer is tried again until this many have failed.
    static constexpr int kMaxTries = 6;
    // Where transfers in progress are written, in a folder per worker
    // ("res-downloading/0" ...); emptied at start.
    static constexpr char kDownloadFolder[] = "res-downloading";

    DownloadPool(VersionStore& versions, ReplyQueue& replies, platform::Env& env);
    ~DownloadPool();
    DownloadPool(const DownloadPool&) = delete;
    DownloadPool& operator=(const DownloadPool&) = delete;

    // Starts the workers; libcurl is set up with the first job.
    void start();
    // From the main thread, and from a worker only for a job that failed.
    void queue(DownloadJob job);
    // Jobs waiting for a worker (not those being downloaded).
    std::size_t queuedCount();
    // Jobs waiting or being downloaded.
    std::size_t outstandingCount();
    // Stops and joins the workers; a transfer under way is finished first.
    void stop();

private:
    void downloadThread(int nIndex);
    void runJob(DownloadJob job, transfer::Session& session, int nIndex);
    void download(DownloadJob job, transfer::Session& session, int nIndex);
    void queueFailure(const DownloadJob& job);
    void prepareTransfers();
    static std::string workerFolder(int nIndex);
    void removeFilesIn(const std::string& strFolder);

    VersionStore& m_versions;
    ReplyQueue& m_replies;
    platform::Env& m_env;

    // Set on the main thread before the first job is queued; a worker sees
    // it through m_mutexDownload.
    bool m_transfersReady = false;
    boost::thread_group m_threadGroup;
    boost::mutex m_mutexDownload;
    std::deque<DownloadJob> m_dequeDownload;
    std::size_t m_running = 0;
    bool m_bWorking = false;
    // Signalled when a job is queued or the workers are told to stop.
    boost::condition_variable m_condDownload;
};
