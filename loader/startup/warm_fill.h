#pragma once
// WarmFill: the decisions of the warm start. While the launcher shows,
// loader asks the cache server for the resources the manifest lists, so
// that the game finds them cached when it starts. The fill keeps only a few
// requests outstanding at a time (its own connection, `limit` of them): the
// server's download pool keeps room for the game's own requests, which
// wait at most for the downloads already under way.
//
// Which to fetch: every listed resource not yet fetched at its version. A
// fill that completed leaves a record (the manifest's base URL and, per
// name, its hash); the next start skips the names the record holds with
// the same hash, so a finished fill fetches nothing and shows nothing, and
// a fill that failed part-way fetches what is left.
//
// Pure: no sockets, no files, no threads; the caller owns the transfers
// and the record's file.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "manifest/manifest.h"

namespace loader {

class WarmFill {
public:
    static constexpr std::size_t kDefaultLimit = 3;

    // `record`: the text of the previous fill's record (empty: none).
    WarmFill(const manifest::Manifest& listed, const std::string& record,
             std::size_t limit = kDefaultLimit);

    // The next resource to request, or nothing while `limit` are
    // outstanding or none is left to start.
    std::optional<manifest::Entry> next();
    // A request started by next() has ended.
    void finished(const std::string& name, bool ok);

    std::size_t total() const { return m_todo.size(); }
    std::size_t doneCount() const { return m_ok + m_failed; }
    std::size_t failedCount() const { return m_failed; }
    std::size_t outstanding() const { return m_outstanding; }
    // Every resource to fetch has ended (true at once when there is none).
    bool ended() const { return doneCount() == total(); }

    // What the launcher shows: "资源 120/500" while the fill runs,
    // "资源 500/500 已就绪" at its end, "资源 480/500，20 个失败，下次启动重试" when
    // some failed; empty when there is nothing to fetch.
    std::string progressText() const;

    // The record to keep for the next start: the names fetched at their
    // hash, this fill's and the previous record's for names still listed
    // at the same hash.
    std::string record() const;

private:
    std::string m_baseUrl;
    std::size_t m_limit;
    std::vector<manifest::Entry> m_todo;
    std::size_t m_nextIndex = 0;
    std::size_t m_outstanding = 0;
    std::size_t m_ok = 0;
    std::size_t m_failed = 0;
    std::map<std::string, std::string> m_fetched;  // name -> hash, for the record
};

}  // namespace loader
