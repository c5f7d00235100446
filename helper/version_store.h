#pragma once
// VersionStore: which version tag each cached file was downloaded with, in
// memory (m_mapResVersion) and in table resource_version of resdata.s3db,
// and the rule that decides whether a cached copy is current.
//
// Thread-safe: the main thread asks (isResourceOutdated, isCurrentCopy), the
// download workers record finished downloads; m_mutexVersion guards the map
// and the database connection and is held only inside these calls.

#include <map>
#include <string>

#include <boost/thread/lock_guard.hpp>
#include <boost/thread/mutex.hpp>

#include "helper/sql/database.h"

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

    // True when the file is there and recorded with strVersion (not empty).
    bool isCurrentCopy(const std::string& strFileNameWithPath, const std::string& strVersion);

    // Records a finished download: the map always learns the tag; false
    // when the database could not store it (the reason is printed).
    bool recordDownload(const std::string& strFileNameWithPath, const std::string& strVersion);

    // A copy of the map.
    std::map<std::string, std::string> versions();

private:
    // Writes one tag into the table; the caller holds m_mutexVersion.
    bool saveResourceVersion(const std::string& strFileNameWithPath, const std::string& strVersion);

    boost::mutex m_mutexVersion;
    sql::Database m_DB;
    std::map<std::string, std::string> m_mapResVersion;
};
