// ResManager: requests, replies, connections and the stop rule, all on the
// main thread.

#include "helper/resmanager.h"

#include <optional>

#include "common/general.h"
#include "common/net.h"
#include "helper/check.h"
#include "helper/config_value.h"
#include "helper/helper_state.h"
#include "helper/reply_frame.h"
#include "helper/resource_name.h"
#include "helper/resource_origin.h"

namespace {

static constexpr char kCheckSource[] = "resmanager";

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

ResManager::ResManager(platform::Env& env)
    : m_loaderWatch(env),
      m_downloads(m_versions, m_replies, env),
      m_turns([this](INetSocket* pSocket, Serial nSerial) { return lineState(pSocket, nSerial); }) {
    m_versions.setFileCheck(
        [this](const std::string& strPath) { return m_files.open(strPath) != nullptr; });
}

ResManager::~ResManager() {
    // The main loop normally calls release; a process that ends without it
    // must not leave workers running on a destroyed object.
    if (m_started) release();
}

bool ResManager::init() {
    readPassLimits();
    m_downloads.start();
    m_started = true;
    m_versions.open("resdata.s3db");
    return m_versions.loadResourceVersions();
}

void ResManager::readPassLimits() {
    m_repliesPerPass = readPassLimit("helper_replies_per_pass", kDefaultRepliesPerPass);
    m_waitsPerPass = readPassLimit("helper_waits_per_pass", kDefaultWaitsPerPass);
}

void ResManager::request(INetSocket* pSocket, std::string strCommand, std::string strName,
                         std::string strURL, std::string strVersion, std::string strSha256) {
    if (!CHECK_REQUIRED(pSocket)) return;
    if (strCommand != "getfile" && strCommand != "regetfile") return;

    TRACE_DETAIL("request resource: [%s]%s", strVersion.c_str(), strName.c_str());
    // "ui//a.swf" and "./ui/a.swf" are ui/a.swf; the reply echoes the name
    // as sent and the download asks for it as sent.
    const std::string strCacheName = helper::cacheNameFor(strName);
    const std::string strPath = "res/" + strCacheName;
    auto itSocket = m_mapSocket.find(pSocket);
    const Serial nSerial = itSocket == m_mapSocket.end() ? 0 : itSocket->second;
    // Every request from here on is answered, now or after a download.
    if (nSerial != 0) ++m_unanswered[nSerial];

    // A name that would leave the cache tree is answered with the failure
    // reply and never touches a file.
    if (!CHECK_EXPECTED(helper::isSafeResourceName(strCacheName))) {
        m_turns.queue(ReturnItem::answer(pSocket, strName, strPath, false, nSerial));
        return;
    }

    // A copy serves only requests naming the server it came from.
    std::string strOrigin = helper::originOf(strURL);
    if (strCommand == "getfile") {
        // The file found here is the one the reply sends.
        std::shared_ptr<const helper::OpenFile> file = m_files.open(strPath);
        // A copy under the right tag with other bytes than the request
        // names (cut short, changed on disk) is fetched again.
        if (!m_versions.isResourceOutdated(strPath, strVersion, strOrigin, file != nullptr) &&
            (strSha256.empty() || (file && hasDigest(strPath, *file, strSha256)))) {
            m_mapDownloading.erase(strPath);
            ReturnItem item = ReturnItem::answer(pSocket, strName, strPath, true, nSerial);
            item.file = std::move(file);
            item.strSha256 = std::move(strSha256);
            m_turns.queue(std::move(item));
            return;
        }
    }

    if (m_mapDownloading.find(strPath) == m_mapDownloading.end()) {
        m_mapDownloading[strPath] = true;
        m_downloads.queue(DownloadJob{pSocket, strName, strPath, strURL, strVersion, 0, nSerial,
                                      std::move(strOrigin), std::move(strSha256)});
    } else {
        ReturnItem item;
        item.pSocket = pSocket;
        item.strLocalPath = strName;
        item.strLocalPathWithPre = strPath;
        item.nSerial = nSerial;
        item.strVersion = strVersion;
        item.strOrigin = std::move(strOrigin);
        item.strSha256 = std::move(strSha256);
        m_dequeWait.push_back(std::move(item));
    }
}

ResManager::PassDecision ResManager::update() {
    PassDecision decision = PassDecision::Continue;
    if (m_loaderWatch.find() == 0) {
        const std::size_t nQueued = m_downloads.queuedCount();
        if (nQueued > 0) {
            TRACE_DETAIL("exist download size: %d", static_cast<int>(nQueued));
            return decision;
        }
        TRACE_DETAIL("exit");
        m_replies.clear();
        m_turns.clear();
        m_unanswered.clear();
        m_dequeWait.clear();
        decision = PassDecision::Stop;
    }

    // Finished requests, one per connection in turn, each connection's in
    // the order they finished: a client with many requests waiting does not
    // hold back another one's single request. A finished download is over
    // once its answer is here, even when that answer has to wait for its
    // client to read.
    ReturnItem finished;
    while (m_replies.take(finished)) {
        m_mapDownloading.erase(finished.strLocalPathWithPre);
        m_turns.queue(std::move(finished));
    }
    m_turns.resumeDrained();
    ReturnItem answer;
    bool bLive = false;
    for (int nTaken = 0;
         (m_repliesPerPass == 0 || nTaken < m_repliesPerPass) && m_turns.next(answer, bLive);
         ++nTaken) {
        if (bLive) {
            // An answer that holds no file looks it up now: whatever lies
            // there must still have the requested digest.
            if (answer.bOK && !answer.file &&
                !hasDigest(answer.strLocalPathWithPre, answer.strSha256))
                answer.bOK = false;
            returnResource(answer.strLocalPath, answer.strLocalPathWithPre, answer.bOK,
                           answer.pSocket, std::move(answer.file));
        }
        noteAnswered(answer.nSerial);
    }

    // Parked requests whose download has ended get its outcome: the data
    // when the copy in the cache is now the one they asked for. Each parked
    // item is looked at no more than once per pass.
    std::size_t nExamine = m_dequeWait.size();
    if (m_waitsPerPass > 0 && nExamine > static_cast<std::size_t>(m_waitsPerPass)) {
        nExamine = static_cast<std::size_t>(m_waitsPerPass);
    }
    for (std::size_t i = 0; i < nExamine && !m_dequeWait.empty(); ++i) {
        ReturnItem item = std::move(m_dequeWait.front());
        m_dequeWait.pop_front();
        if (m_mapDownloading.find(item.strLocalPathWithPre) != m_mapDownloading.end()) {
            m_dequeWait.push_back(std::move(item));
            continue;
        }
        if (isRegistered(item.pSocket, item.nSerial)) {
            // The download waited for may have been asked without a digest.
            const bool bOK = m_versions.isCurrentCopy(item.strLocalPathWithPre, item.strVersion,
                                                      item.strOrigin) &&
                             hasDigest(item.strLocalPathWithPre, item.strSha256);
            if (item.pSocket->isOutputFull()) {
                // Answered, but written only once the client reads.
                m_turns.queue(ReturnItem::answer(item.pSocket, item.strLocalPath,
                                                 item.strLocalPathWithPre, bOK, item.nSerial));
                continue;
            }
            returnResource(item.strLocalPath, item.strLocalPathWithPre, bOK, item.pSocket);
        }
        noteAnswered(item.nSerial);
    }
    return decision;
}

void ResManager::noteAnswered(Serial nSerial) {
    auto it = m_unanswered.find(nSerial);
    if (it == m_unanswered.end()) return;
    if (--it->second == 0) m_unanswered.erase(it);
}

ReplyTurns::LineState ResManager::lineState(INetSocket* pSocket, Serial nSerial) const {
    if (!isRegistered(pSocket, nSerial)) return ReplyTurns::LineState::Gone;
    return pSocket->isOutputFull() ? ReplyTurns::LineState::Full : ReplyTurns::LineState::Writable;
}

bool ResManager::takesRequestsFrom(INetSocket* pSocket) {
    if (!pSocket) return false;
    auto itSocket = m_mapSocket.find(pSocket);
    if (itSocket != m_mapSocket.end()) {
        auto itCount = m_unanswered.find(itSocket->second);
        if (itCount != m_unanswered.end() && itCount->second >= kMaxUnansweredPerConnection) {
            return false;
        }
    }
    return !pSocket->isOutputFull();
}

helper::PassWork ResManager::pendingWork() {
    if (m_replies.size() > 0 || m_turns.hasTurns()) return helper::PassWork::Ready;
    for (const ReturnItem& item : m_dequeWait) {
        if (m_mapDownloading.find(item.strLocalPathWithPre) == m_mapDownloading.end()) {
            return helper::PassWork::Ready;
        }
    }
    if (!m_dequeWait.empty() || m_downloads.outstandingCount() > 0) {
        return helper::PassWork::Waiting;
    }
    return helper::PassWork::None;
}

void ResManager::setOnReplyQueued(std::function<void()> onQueued) {
    m_replies.setOnQueued(std::move(onQueued));
}

bool ResManager::isRegistered(INetSocket* pSocket, Serial nSerial) const {
    if (!pSocket) return false;
    auto it = m_mapSocket.find(pSocket);
    return it != m_mapSocket.end() && it->second == nSerial;
}

bool ResManager::hasDigest(const std::string& strPath, const std::string& strSha256) {
    if (strSha256.empty()) return true;
    const std::shared_ptr<const helper::OpenFile> file = m_files.open(strPath);
    return file && hasDigest(strPath, *file, strSha256);
}

bool ResManager::hasDigest(const std::string& strPath, const helper::OpenFile& file,
                           const std::string& strSha256) {
    return strSha256.empty() || m_verified.matches(strPath, file, strSha256);
}

void ResManager::returnResource(std::string strLocalPath, std::string strLocalPathWithPre, bool bOK,
                                INetSocket* pSocket, std::shared_ptr<const helper::OpenFile> file) {
    if (!CHECK_REQUIRED(pSocket)) return;
    TRACE_DETAIL("return resource: [%d]%s", bOK ? 1 : 0, strLocalPathWithPre.c_str());
    writeReplyFrame(pSocket, strLocalPath, strLocalPathWithPre, bOK, m_files, std::move(file));
}

void ResManager::addSocket(INetSocket* pSocket) {
    if (!CHECK_EXPECTED(m_mapSocket.find(pSocket) == m_mapSocket.end())) return;
    m_mapSocket[pSocket] = ++m_nextSerial;
}

void ResManager::removeSocket(INetSocket* pSocket) {
    auto it = m_mapSocket.find(pSocket);
    if (!CHECK_EXPECTED(m_mapSocket.find(pSocket) != m_mapSocket.end())) return;
    m_unanswered.erase(it->second);
    m_mapSocket.erase(it);
}

void ResManager::release() {
    m_downloads.stop();
    m_started = false;
}
