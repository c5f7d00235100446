#pragma once
// ResManager: the main thread's side of the resource cache. Turns parsed
// resource requests into replies: answers from the res/ cache when the
// cached copy is current (VersionStore), otherwise queues a download
// (DownloadPool) and parks later requests for the same path until it ends,
// and writes every reply. It also decides when the server ends: no "loader"
// running and no download queued.
//
// Everything here runs on the main thread; the parts it owns guard their
// own state (see version_store.h, download_pool.h, reply_queue.h).

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <string>

#include "helper/download_pool.h"
#include "helper/loader_watch.h"
#include "helper/main_loop.h"
#include "helper/open_file_cache.h"
#include "helper/reply_queue.h"
#include "helper/reply_turns.h"
#include "helper/verified_files.h"
#include "helper/version_store.h"
#include "platform/env.h"

class INetSocket;

class ResManager {
public:
    // What a pass decided about the server's life.
    enum class PassDecision { Continue, Stop };

    static ResManager& instance();

    explicit ResManager(platform::Env& env = platform::Env::get());
    ~ResManager();
    ResManager(const ResManager&) = delete;
    ResManager& operator=(const ResManager&) = delete;

    // Reads the pass limits, starts the workers and loads the version store
    // from resdata.s3db; false when the store could not be loaded.
    bool init();
    // Queues one parsed request; never writes a reply itself. strSha256
    // (lower-case hex, with a base URL only) is the digest the reply's
    // bytes must have: a cached copy with other bytes is downloaded again,
    // a download with other bytes is a failure.
    void request(INetSocket* pSocket, std::string strCommand, std::string strName,
                 std::string strURL, std::string strVersion, std::string strSha256 = std::string());
    // Once per pass of the main loop: stop check, replies, parked requests.
    // Stop once no loader runs and no download is queued.
    PassDecision update();
    void addSocket(INetSocket* pSocket);
    void removeSocket(INetSocket* pSocket);
    // Whether the connection's next request may be taken now. A client that
    // does not read its replies stops being served: once its output is over
    // the net library's bound, or kMaxUnansweredPerConnection of its
    // requests are taken and not yet answered, further requests wait unread
    // (back-pressure through the socket) until it has caught up.
    bool takesRequestsFrom(INetSocket* pSocket);
    // Stops and joins the workers.
    void release();

    // What is left for later passes: replies or answerable parked requests
    // (Ready), downloads under way or requests parked behind them
    // (Waiting), or nothing.
    helper::PassWork pendingWork();
    // Called whenever a reply is queued, on the queuing thread; set before
    // init.
    void setOnReplyQueued(std::function<void()> onQueued);
    // What a sleeping main thread watches to learn that the loader ended.
    const LoaderWatch& loaderWatch() const { return m_loaderWatch; }

    // Reads helper_replies_per_pass and helper_waits_per_pass.
    void readPassLimits();

    std::size_t parkedCount() const { return m_dequeWait.size(); }
    std::size_t queuedReplyCount() { return m_replies.size(); }

    static constexpr std::size_t kMaxUnansweredPerConnection = 256;
    static constexpr int kDefaultRepliesPerPass = 10;
    static constexpr int kDefaultWaitsPerPass = 10;

private:
    using Serial = ConnectionSerial;

    // Whether the file now at strPath has the digest; true for no digest.
    bool hasDigest(const std::string& strPath, const std::string& strSha256);
    bool hasDigest(const std::string& strPath, const helper::OpenFile& file,
                   const std::string& strSha256);
    void returnResource(std::string strLocalPath, std::string strLocalPathWithPre, bool bOK,
                        INetSocket* pSocket,
                        std::shared_ptr<const helper::OpenFile> file = nullptr);
    bool isRegistered(INetSocket* pSocket, Serial nSerial) const;
    // One request of the connection fewer waits for its answer.
    void noteAnswered(Serial nSerial);
    // What the connection an answer is for can take now.
    ReplyTurns::LineState lineState(INetSocket* pSocket, Serial nSerial) const;

    LoaderWatch m_loaderWatch;
    helper::OpenFileCache m_files;     // the freshness checks and the replies look here
    helper::VerifiedFiles m_verified;  // files found to have a requested digest
    VersionStore m_versions;
    // The workers' answers; the main thread's own go straight to m_turns.
    ReplyQueue m_replies;
    DownloadPool m_downloads;

    // Answers not yet written, one line per connection taking turns.
    ReplyTurns m_turns;
    // Requests taken and not yet answered, per registered connection.
    std::map<Serial, std::size_t> m_unanswered;
    std::deque<ReturnItem> m_dequeWait;
    std::map<std::string, bool> m_mapDownloading;
    std::map<INetSocket*, Serial> m_mapSocket;
    Serial m_nextSerial = 0;
    bool m_started = false;
    // Per-pass limits; 0 means no limit.
    int m_repliesPerPass = kDefaultRepliesPerPass;
    int m_waitsPerPass = kDefaultWaitsPerPass;
};
