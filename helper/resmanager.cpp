// ResManager: requests, replies, connections and the stop rule, all on the
// main thread. The download workers are in download.cpp, the version store
// in resource_versions.cpp.

#include "helper/resmanager.h"

#include <cstdio>
#include <optional>

#include <curl/curl.h>

#include "common/general.h"
#include "helper/check.h"
#include "helper/config_value.h"
#include "helper/helper_state.h"
#include "helper/reply_frame.h"
#include "helper/resource_name.h"
#include "sql/exception.h"
#include "platform/env.h"

namespace {

static constexpr char kCheckSource[] = "resmanager";

// True when the file can be opened for reading.
bool fileExists(const std::string& strPath) {
    std::FILE* pFile = std::fopen(strPath.c_str(), "r");
    if (!pFile) return false;
    std::fclose(pFile);
    return true;
}

// Process id of a running "loader", 0 when none runs. Asked once per pass,
// so the process found last time is checked first, through a watch on it
// where the platform offers one (no lookup by name at all), else by its
// name; only when it has ended is the whole process list walked again.
platform::ProcessId findLoaderProcess() {
    static constexpr char kLoaderName[] = "loader";
    static platform::ProcessId s_nLastLoader = 0;                      // main thread only
    static platform::ProcessWatch s_watchLoader = platform::kNoProcessWatch;
    platform::Env& env = platform::Env::get();

    if (s_nLastLoader != 0) {
        const bool bRuns = s_watchLoader != platform::kNoProcessWatch
                               ? !env.processEnded(s_watchLoader)
                               : env.processHasName(s_nLastLoader, kLoaderName);
        if (bRuns) return s_nLastLoader;
        env.closeProcessWatch(s_watchLoader);
        s_watchLoader = platform::kNoProcessWatch;
    }
    // The process found may end, and its id go to another program, before
    // the watch is set up: the watch is kept only once the process behind
    // it is confirmed to be a loader. After a few such races the id alone is
    // kept and re-checked by name.
    for (int nAttempt = 0;; ++nAttempt) {
        s_nLastLoader = env.findProcessByName(kLoaderName);
        if (s_nLastLoader == 0 || nAttempt == 3) break;
        s_watchLoader = env.watchProcess(s_nLastLoader);
        if (s_watchLoader == platform::kNoProcessWatch) break;
        if (env.processHasName(s_nLastLoader, kLoaderName)) break;
        env.closeProcessWatch(s_watchLoader);
        s_watchLoader = platform::kNoProcessWatch;
    }
    return s_nLastLoader;
}

// A per-pass limit from table config: `fallback` when the key is absent or
// holds a negative number; 0 means no limit.
int readPassLimit(const char* pszKey, int fallback) {
    const std::optional<int> value = helper::readOptionalConfigInt(pszKey);
    if (!value || *value < 0) return fallback;
    return *value;
}

}  // namespace

ResManager& ResManager::instance() {
    static ResManager manager;
    return manager;
}

ResManager::ResManager() = default;

ResManager::~ResManager() {
    // The main loop normally calls release; a process that ends without it
    // must not leave workers running on a destroyed object.
    bool bWorking;
    {
        boost::lock_guard<boost::mutex> lock(m_mutexDownload);
        bWorking = m_bWorking;
    }
    if (bWorking) release();
}

bool ResManager::init() {
    m_pCurl = nullptr;
    readPassLimits();
    // libcurl's global set-up is not safe to race with the workers' first
    // handles, so it is done before they start.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    {
        boost::lock_guard<boost::mutex> lock(m_mutexDownload);
        m_bWorking = true;
    }
    for (int i = 0; i < kWorkerCount; ++i) {
        m_threadGroup.create_thread([this, i] { downloadThread(i); });
    }
    m_pCurl = curl_easy_init();
    if (!CHECK_REQUIRED(m_pCurl)) {
        general::outputstderror("curl init fail!");
    }
    try {
        m_DB.open("resdata.s3db");
    } catch (const sql::Exception&) {
        // isOpen stays false; loading reports it.
    }
    return loadResourceVersions();
}

void ResManager::readPassLimits() {
    m_nRepliesPerPass = readPassLimit("helper_replies_per_pass", kDefaultRepliesPerPass);
    m_nWaitsPerPass = readPassLimit("helper_waits_per_pass", kDefaultWaitsPerPass);
}

void ResManager::request(INetSocket* pSocket, std::string strCommand, std::string strName,
                         std::string strURL, std::string strVersion) {
    if (!CHECK_REQUIRED(pSocket)) return;
    if (strCommand != "getfile" && strCommand != "regetfile") return;

    TRACE_DETAIL("request resource: [%s]%s", strVersion.c_str(), strName.c_str());
    const std::string strPath = "res/" + strName;
    auto itSocket = m_mapSocket.find(pSocket);
    const Serial nSerial = itSocket == m_mapSocket.end() ? 0 : itSocket->second;

    // A name that would leave the cache tree is answered with the failure
    // reply and never touches a file.
    if (!CHECK_EXPECTED(helper::isSafeResourceName(strName))) {
        queueReturn(ReturnItem::answer(pSocket, strName, strPath, false, nSerial));
        return;
    }

    if (strCommand == "getfile" && !isResourceOutdated(strPath, strVersion)) {
        m_mapDownloading.erase(strPath);
        queueReturn(ReturnItem::answer(pSocket, strName, strPath, true, nSerial));
        return;
    }

    if (m_mapDownloading.find(strPath) == m_mapDownloading.end()) {
        m_mapDownloading[strPath] = true;
        DownloadJob job{pSocket, strName, strPath, strURL, strVersion, 0, nSerial};
        {
            boost::lock_guard<boost::mutex> lock(m_mutexDownload);
            m_dequeDownload.push_back(std::move(job));
        }
        m_condDownload.notify_one();
    } else {
        ReturnItem item;
        item.pSocket = pSocket;
        item.strLocalPath = strName;
        item.strLocalPathWithPre = strPath;
        item.nSerial = nSerial;
        item.strVersion = strVersion;
        m_dequeWait.push_back(std::move(item));
    }
}

void ResManager::update() {
    if (findLoaderProcess() == 0) {
        std::size_t nQueued;
        {
            boost::lock_guard<boost::mutex> lock(m_mutexDownload);
            nQueued = m_dequeDownload.size();
        }
        if (nQueued > 0) {
            TRACE_DETAIL("exist download size: %d", static_cast<int>(nQueued));
            return;
        }
        TRACE_DETAIL("exit");
        {
            boost::lock_guard<boost::mutex> lock(m_mutexReturn);
            m_dequeReturn.clear();
        }
        m_dequeWait.clear();
        HelperState::instance().m_bRunning = false;
    }

    // Finished requests.
    for (int nTaken = 0; m_nRepliesPerPass == 0 || nTaken < m_nRepliesPerPass; ++nTaken) {
        ReturnItem item;
        {
            boost::lock_guard<boost::mutex> lock(m_mutexReturn);
            if (m_dequeReturn.empty()) break;
            item = std::move(m_dequeReturn.front());
            m_dequeReturn.pop_front();
        }
        if (isRegistered(item.pSocket, item.nSerial)) {
            returnResource(item.strLocalPath, item.strLocalPathWithPre, item.bOK, item.pSocket);
        }
        m_mapDownloading.erase(item.strLocalPathWithPre);
    }

    // Parked requests whose download has ended get its outcome: the data
    // when the copy in the cache is now the one they asked for. Each parked
    // item is looked at no more than once per pass.
    std::size_t nExamine = m_dequeWait.size();
    if (m_nWaitsPerPass > 0 && nExamine > static_cast<std::size_t>(m_nWaitsPerPass)) {
        nExamine = static_cast<std::size_t>(m_nWaitsPerPass);
    }
    for (std::size_t i = 0; i < nExamine && !m_dequeWait.empty(); ++i) {
        ReturnItem item = std::move(m_dequeWait.front());
        m_dequeWait.pop_front();
        if (m_mapDownloading.find(item.strLocalPathWithPre) != m_mapDownloading.end()) {
            m_dequeWait.push_back(std::move(item));
            continue;
        }
        if (isRegistered(item.pSocket, item.nSerial)) {
            const bool bOK = isCurrentCopy(item.strLocalPathWithPre, item.strVersion);
            returnResource(item.strLocalPath, item.strLocalPathWithPre, bOK, item.pSocket);
        }
    }
}

bool ResManager::isCurrentCopy(const std::string& strLocalPathWithPre,
                               const std::string& strVersion) {
    if (strVersion.empty() || !fileExists(strLocalPathWithPre)) return false;
    boost::lock_guard<boost::mutex> lock(m_mutexVersion);
    auto it = m_mapResVersion.find(strLocalPathWithPre);
    return it != m_mapResVersion.end() && it->second == strVersion;
}

bool ResManager::isRegistered(INetSocket* pSocket, Serial nSerial) const {
    if (!pSocket) return false;
    auto it = m_mapSocket.find(pSocket);
    return it != m_mapSocket.end() && it->second == nSerial;
}

void ResManager::returnResource(std::string strLocalPath, std::string strLocalPathWithPre,
                                bool bOK, INetSocket* pSocket) {
    if (!CHECK_REQUIRED(pSocket)) return;
    TRACE_DETAIL("return resource: [%d]%s", bOK ? 1 : 0, strLocalPathWithPre.c_str());
    writeReplyFrame(pSocket, strLocalPath, strLocalPathWithPre, bOK);
}

void ResManager::addSocket(INetSocket* pSocket) {
    if (!CHECK_EXPECTED(m_mapSocket.find(pSocket) == m_mapSocket.end())) return;
    m_mapSocket[pSocket] = ++m_nNextSerial;
}

void ResManager::removeSocket(INetSocket* pSocket) {
    auto it = m_mapSocket.find(pSocket);
    if (!CHECK_EXPECTED(m_mapSocket.find(pSocket) != m_mapSocket.end())) return;
    m_mapSocket.erase(it);
}

void ResManager::release() {
    {
        boost::lock_guard<boost::mutex> lock(m_mutexDownload);
        m_bWorking = false;
    }
    m_condDownload.notify_all();
    // A worker in the middle of a transfer finishes it, with its queue and
    // database work, before it ends.
    if (m_threadGroup.size() > 0) m_threadGroup.join_all();
    if (CHECK_EXPECTED(m_pCurl)) {
        curl_easy_cleanup(m_pCurl);
        m_pCurl = nullptr;
    }
}
