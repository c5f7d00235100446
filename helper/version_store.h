#pragma once
// VersionStore: the tags and origins of the cached files in tables
// resource_version and resource_origin of resdata.s3db, and the writer that
// puts finished downloads in place and records them. What is recorded is
// kept in memory by a VersionMap, which the main thread's questions
// (isResourceOutdated, isCurrentCopy) read without waiting for the disk.
//
// Thread-safe: the download workers record finished downloads. Downloads
// that finish close together are written in one transaction: a worker
// queues its download on m_pending (under m_mutexPending); unless
// another worker is writing already, it then writes everything queued,
// group after group, until nothing is left. Lock order: m_mutexWriter
// before the map's lock and m_mutexPending, which are never held together.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <boost/thread/lock_guard.hpp>
#include <boost/thread/mutex.hpp>

#include "helper/readable_file.h"
#include "helper/version_map.h"
#include "sql/database.h"
#include "sql/field.h"

struct sqlite3_stmt;

class VersionStore {
public:
    using RecordedCopy = VersionMap::RecordedCopy;

    VersionStore() = default;
    ~VersionStore();
    VersionStore(const VersionStore&) = delete;
    VersionStore& operator=(const VersionStore&) = delete;

    // Opens the database file; a file that cannot be opened or created
    // leaves the store working in memory only (loading reports it).
    void open(const std::string& strFile);
    void close();

    // Fills the map from the tables. Table resource_origin is created when
    // the database lacks it (made before origins were recorded): its copies
    // then count as from no origin and are downloaded once more. False when
    // the database is not open or a table cannot be read (the reason is
    // printed); rows read before a failure stay in the map.
    bool loadResourceVersions();

    // True when the file must be downloaded for strVersion from strOrigin:
    // it cannot be read, has no recorded tag, its tag differs, or it was
    // downloaded from another origin (or from none recorded). An empty path
    // or tag is reported and answered false (serve what is there).
    bool isResourceOutdated(const std::string& strFileNameWithPath, const std::string& strVersion,
                            const std::string& strOrigin);
    // The same when the caller has just found out whether the file can be
    // read.
    bool isResourceOutdated(const std::string& strFileNameWithPath, const std::string& strVersion,
                            const std::string& strOrigin, bool bCanRead);

    // True when the file is there and recorded with strVersion (not empty)
    // from strOrigin (not empty).
    bool isCurrentCopy(const std::string& strFileNameWithPath, const std::string& strVersion,
                       const std::string& strOrigin);

    // Records a finished download: the map always learns tag and origin;
    // false when the database could not store them (the reason is printed).
    bool recordDownload(const std::string& strFileNameWithPath, const std::string& strVersion,
                        const std::string& strOrigin);

    // Puts a finished download in place and records its tag and origin,
    // then calls onDone with the outcome, on whichever worker's thread did
    // the writing: at once, or a little later together with other downloads
    // that finished meanwhile (one transaction for all of them). placeFile
    // moves the downloaded file over the cache file (false: it could not,
    // and nothing is recorded). A cached copy is never left on disk under a
    // tag or origin it does not carry: a path recorded with another tag or
    // origin loses its tag before the file is replaced (and is not replaced
    // when that cannot be stored), and the new origin is written before the
    // new tag, so a crash anywhere in between costs a new download, never
    // serves one origin's bytes for another.
    enum class Placed { Recorded, NotStored, NotPlaced };
    void placeDownload(const std::string& strFileNameWithPath, const std::string& strVersion,
                       const std::string& strOrigin, std::function<bool()> placeFile,
                       std::function<void(Placed)> onDone);

    // How the store learns whether a cached file can be read (by default
    // by opening it); set before the store is used.
    void setFileCheck(std::function<bool(const std::string&)> canRead) {
        m_canRead = std::move(canRead);
    }

    // A copy of the map.
    std::map<std::string, RecordedCopy> versions();

private:
    struct PendingDownload {
        std::string strPath;
        RecordedCopy copy;
        std::function<bool()> placeFile;
        std::function<void(Placed)> onDone;
    };

    // Places and records a group of downloads and tells each its outcome.
    void writeGroup(std::vector<PendingDownload>& vecGroup);
    bool canRead(const std::string& strFileNameWithPath) const {
        return m_canRead ? m_canRead(strFileNameWithPath)
                         : helper::canOpenForReading(strFileNameWithPath);
    }
    // Writes one tag into resource_version; the caller holds m_mutexWriter.
    bool saveResourceVersion(const std::string& strFileNameWithPath, const std::string& strVersion);
    // Writes one origin into resource_origin; the caller holds
    // m_mutexWriter.
    bool saveResourceOrigin(const std::string& strFileNameWithPath, const std::string& strOrigin);
    // The origin first, then the tag only when the origin is stored: should
    // the two writes not share a transaction, a crash or failure in between
    // leaves the path's old tag beside its new origin, and that old tag was
    // cleared before the file was replaced whenever tag or origin changed.
    bool saveRecordedCopy(const std::string& strFileNameWithPath, const RecordedCopy& copy);
    // Sets pszColumn of the rows named strFileNameWithPath in pszTable,
    // inserting a row when there is none; the caller holds m_mutexWriter.
    bool saveNamedValue(const char* pszTable, const char* pszColumn,
                        const std::string& strFileNameWithPath, const std::string& strValue);
    // The prepared statement for strStatement, made on first use and kept
    // until the database is closed (a group of downloads runs the same few
    // statements for every file); null when it cannot be prepared. The
    // caller holds m_mutexWriter.
    sqlite3_stmt* statement(const std::string& strStatement);
    void finalizeStatements();
    // Runs one statement (begin, commit, ...); the caller holds
    // m_mutexWriter.
    bool execute(const char* pszStatement);

    boost::mutex m_mutexWriter;  // the database connection
    boost::mutex m_mutexPending;
    sql::Database m_DB;
    std::map<std::string, sqlite3_stmt*> m_statements;  // of m_DB, by text
    VersionMap m_tags;
    std::vector<PendingDownload> m_pending;
    bool m_writing = false;                             // a worker is writing the pending downloads
    std::function<bool(const std::string&)> m_canRead;  // empty: open the file
};
