#pragma once
// VersionMap: which version tag each cached file was downloaded with, and
// from which origin (helper::originOf of the base URL), in memory
// (m_mapResVersion), and the rule that decides whether a cached copy is
// current: its tag and its origin both match the request's. A copy fetched
// from one host is never served for another, whoever asked for it first.
//
// Thread-safe: the main thread asks, the download workers' writer
// (VersionStore) changes it. m_mutexVersion is held only around one lookup
// or change, so the main thread never waits for the disk.

#include <map>
#include <string>

#include <boost/thread/mutex.hpp>

class VersionMap {
public:
    // What is recorded for one cached file. An empty origin (a row of an
    // installation from before origins were recorded) matches no request.
    struct RecordedCopy {
        std::string version;
        std::string origin;
        bool operator==(const RecordedCopy& other) const {
            return version == other.version && origin == other.origin;
        }
    };

    // True when the file must be downloaded for version from origin: it
    // cannot be read, has no recorded tag, its tag differs, or it was
    // downloaded from another origin (or from none recorded). Path and tag
    // are not empty (the store answers those itself).
    bool isOutdated(const std::string& path, const std::string& version, const std::string& origin,
                    bool canRead);
    // True when the path is recorded with version (not empty) from origin
    // (not empty).
    bool isRecordedAs(const std::string& path, const std::string& version,
                      const std::string& origin);

    void record(const std::string& path, const RecordedCopy& copy);
    // A tag read from the database: the origin is unknown until setOrigin.
    void recordTag(const std::string& path, const std::string& version);
    // An origin read from the database counts only beside a tag: a path
    // without one is left out.
    void setOrigin(const std::string& path, const std::string& origin);
    // Forgets the path when it is recorded with another copy than `copy`;
    // true when it was.
    bool forgetOther(const std::string& path, const RecordedCopy& copy);
    void clear();
    std::map<std::string, RecordedCopy> copy();

private:
    boost::mutex m_mutexVersion;
    std::map<std::string, RecordedCopy> m_mapResVersion;
};
