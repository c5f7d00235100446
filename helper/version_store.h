#pragma once
// VersionStore: which version tag each cached file was downloaded with, in
// memory (m_mapResVersion) and in table resource_version of resdata.s3db,
// and the rule that decides whether a cached copy is current.
//
// Thread-safe: the main thread asks (isResourceOutdated, isCurrentCopy), the
// download workers record finished downloads. m_mutexVersion guards the map
// only and is held only around a lookup or a change of it, so the main
// thread never waits for the disk. Downloads that finish close together are
// written in one transaction: a worker queues its download on m_vecPending
// (under m_mutexPending); unless another worker is writing already, it then
// writes everything queued, group after group, until nothing is left. Lock
// order: m_mutexWriter before the other two, which are never held
// together.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <boost/thread/lock_guard.hpp>
#include <boost/thread/mutex.hpp>

#include "helper/readable_file.h"
#include "sql/database.h"

class VersionStore {
public:
    // Opens the database file; a file that cannot be opened or created
    // leaves the store working in memory only (loading reports it).
    void open(const std::string& strFile);
    void close();

    // Fills the map from the table. False when the database is not open or
    // the table cannot be read (the reason is printed); rows read before a
    // failure stay in the map.
    bool loadResourceVersions();

    // True when the file must be downloaded for strVersion: it cannot be
    // read, has no recorded tag, or its tag differs. An empty path or tag
    // is reported and answered false (serve what is there).
    bool isResourceOutdated(const std::string& strFileNameWithPath, const std::string& strVersion);
    // The same when the caller has just found out whether the file can be
    // read.
    bool isResourceOutdated(const std::string& strFileNameWithPath, const std::string& strVersion,
                            bool bCanRead);

    // True when the file is there and recorded with strVersion (not empty).
    bool isCurrentCopy(const std::string& strFileNameWithPath, const std::string& strVersion);

    // Records a finished download: the map always learns the tag; false
    // when the database could not store it (the reason is printed).
    bool recordDownload(const std::string& strFileNameWithPath, const std::string& strVersion);

    // Puts a finished download in place and records its tag, then calls
    // onDone with the outcome, on whichever worker's thread did the
    // writing: at once, or a little later together with other downloads
    // that finished meanwhile (one transaction for all of them). placeFile
    // moves the downloaded file over the cache file (false: it could not,
    // and nothing is recorded). A cached copy is never left on disk under a
    // tag it does not carry: a path recorded with another tag loses its tag
    // before the file is replaced, so a crash in between costs a new
    // download.
    enum class Placed { Recorded, NotStored, NotPlaced };
    void placeDownload(const std::string& strFileNameWithPath, const std::string& strVersion,
                       std::function<bool()> placeFile, std::function<void(Placed)> onDone);

    // How the store learns whether a cached file can be read (by default
    // by opening it); set before the store is used.
    void setFileCheck(std::function<bool(const std::string&)> canRead) {
        m_canRead = std::move(canRead);
    }

    // A copy of the map.
    std::map<std::string, std::string> versions();

private:
    struct PendingDownload {
        std::string strPath;
        std::string strVersion;
        std::function<bool()> placeFile;
        std::function<void(Placed)> onDone;
    };

    // Places and records a group of downloads and tells each its outcome.
    void writeGroup(std::vector<PendingDownload>& vecGroup);
    bool canRead(const std::string& strFileNameWithPath) const {
        return m_canRead ? m_canRead(strFileNameWithPath)
                         : helper::canOpenForReading(strFileNameWithPath);
    }
    // Writes one tag into the table; the caller holds m_mutexWriter.
    bool saveResourceVersion(const std::string& strFileNameWithPath, const std::string& strVersion);
    // Runs one statement (begin, commit, ...); the caller holds
    // m_mutexWriter.
    bool execute(const char* pszStatement);

    boost::mutex m_mutexWriter;  // the database connection
    boost::mutex m_mutexVersion;
    boost::mutex m_mutexPending;
    sql::Database m_DB;
    std::map<std::string, std::string> m_mapResVersion;
    std::vector<PendingDownload> m_vecPending;
    bool m_bWriting = false;                            // a worker is writing the pending downloads
    std::function<bool(const std::string&)> m_canRead;  // empty: open the file
};
