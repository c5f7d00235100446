#pragma once
// ResManager: turns parsed resource requests into replies. Answers from the
// res/ cache when the cached copy is current, otherwise queues a download for
// the worker threads, and writes every reply on the main thread. It also
// decides when the server ends: no "loader" running and no download queued.

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>

#include "sql/database.h"

class INetSocket;
typedef void CURL;
namespace transfer {
class Session;
}

class ResManager {
public:
    static ResManager& instance();

    // Starts the workers and loads the version store; the load's result.
    bool init();
    // Queues one parsed request; never writes a reply itself.
    void request(INetSocket* pSocket, std::string strCommand, std::string strName,
                 std::string strURL, std::string strVersion);
    // Once per pass of the main loop: stop check, replies, parked requests.
    void update();
    void addSocket(INetSocket* pSocket);
    void removeSocket(INetSocket* pSocket);
    // Stops and joins the workers.
    void release();

    static constexpr int kWorkerCount = 5;
    // A failed transfer is tried again until this many have failed.
    static constexpr int kMaxTries = 6;
    static constexpr int kDefaultRepliesPerPass = 10;
    static constexpr int kDefaultWaitsPerPass = 10;

private:
    friend struct ResManagerTestPeer;

    // A registered connection is known by its address and the serial number
    // it got when it was registered; a later connection that happens to get
    // the same address has another serial, so it never receives a reply
    // meant for the closed one. Serials start at 1; 0 means "not registered".
    using Serial = std::uint64_t;

    struct DownloadJob {
        INetSocket* pSocket = nullptr;
        std::string strLocalPath;         // the name as requested
        std::string strLocalPathWithPre;  // "res/" + name
        std::string strURL;               // base URL; fetched from strURL + strLocalPath
        std::string strVersion;
        std::int32_t nRetry = 0;          // failed transfers so far
        Serial nSerial = 0;
    };

    struct ReturnItem {
        INetSocket* pSocket = nullptr;
        std::string strLocalPath;
        std::string strLocalPathWithPre;
        bool bOK = false;
        Serial nSerial = 0;
        // Parked items only: the tag the request asked for, to decide
        // whether the copy left by the awaited download may be sent.
        std::string strVersion;

        // An answer ready to be written.
        static ReturnItem answer(INetSocket* pSocket, std::string strLocalPath,
                                 std::string strLocalPathWithPre, bool bOK, Serial nSerial) {
            ReturnItem item;
            item.pSocket = pSocket;
            item.strLocalPath = std::move(strLocalPath);
            item.strLocalPathWithPre = std::move(strLocalPathWithPre);
            item.bOK = bOK;
            item.nSerial = nSerial;
            return item;
        }
    };

    ResManager();
    ~ResManager();
    ResManager(const ResManager&) = delete;
    ResManager& operator=(const ResManager&) = delete;

    // Worker side.
    void downloadThread(int nIndex);
    void runJob(const DownloadJob& job, transfer::Session& session, int nIndex);
    bool download(INetSocket* pSocket, std::string strURL, std::string strLocalPath,
                  std::string strLocalPathWithPre, std::string strVersion, std::int32_t nRetry,
                  Serial nSerial, transfer::Session& session, int nIndex);
    void queueReturn(const ReturnItem& item);
    void queueFailure(const DownloadJob& job);

    // Main thread side.
    void returnResource(std::string strLocalPath, std::string strLocalPathWithPre, bool bOK,
                        INetSocket* pSocket);
    bool isRegistered(INetSocket* pSocket, Serial nSerial) const;
    bool isCurrentCopy(const std::string& strLocalPathWithPre, const std::string& strVersion);
    void readPassLimits();

    // Version store.
    bool loadResourceVersions();
    bool isResourceOutdated(std::string strFileNameWithPath, std::string strVersion);
    bool saveResourceVersion(std::string strFileNameWithPath, std::string strVersion);

    CURL* m_pCurl = nullptr;
    sql::Database m_DB;
    std::map<std::string, std::string> m_mapResVersion;
    bool m_bWorking = false;  // guarded by m_mutexDownload
    boost::thread_group m_threadGroup;
    std::deque<DownloadJob> m_dequeDownload;
    std::deque<ReturnItem> m_dequeReturn;
    std::deque<ReturnItem> m_dequeWait;
    std::map<std::string, bool> m_mapDownloading;
    std::map<INetSocket*, Serial> m_mapSocket;
    boost::mutex m_mutexVersion;
    boost::mutex m_mutexDownload;
    boost::mutex m_mutexReturn;
    // Signalled when a job is queued or the workers are told to stop.
    boost::condition_variable m_condDownload;

    Serial m_nNextSerial = 0;
    // Per-pass limits; 0 means no limit.
    int m_nRepliesPerPass = kDefaultRepliesPerPass;
    int m_nWaitsPerPass = kDefaultWaitsPerPass;
};
