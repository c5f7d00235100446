/*
 * Holds each cached path's recorded tag and origin in one mutex-guarded map and compares requests
 * against it. Loading fills entries by recordTag, then setOrigin; a download calls forgetOther
 * before its file is replaced and record after.
 */
#include "helper/version_map.h"

#include <boost/thread/lock_guard.hpp>

#include "helper/check.h"

namespace {

static constexpr char kCheckSource[] = "resmanager";

}  // namespace

bool VersionMap::isOutdated(const std::string& path, const std::string& version,
                            const std::string& origin, bool canRead) {
    // An unreadable file is outdated without taking the lock.
    if (!canRead) return true;
    boost::lock_guard<boost::mutex> lock(m_mutexVersion);
    // One lookup on this path, every cached reply takes it; the logged
    // condition reads as the operators know it.
    auto it = m_mapResVersion.find(path);
    if (!helper::reportRequired(
            it != m_mapResVersion.end(),
            "m_mapResVersion.find(strFileNameWithPath.c_str()) != m_mapResVersion.end()",
            kCheckSource, __LINE__)) {
        // A path with no entry counts as outdated.
        return true;
    }
    // For example, with {v7, game} recorded, v7 from game is false, while v7 from another origin
    // or with an empty origin is true.
    return it->second.version != version || origin.empty() || it->second.origin != origin;
}

bool VersionMap::isRecordedAs(const std::string& path, const std::string& version,
                              const std::string& origin) {
    if (version.empty() || origin.empty()) return false;
    boost::lock_guard<boost::mutex> lock(m_mutexVersion);
    auto it = m_mapResVersion.find(path);
    return it != m_mapResVersion.end() && it->second == RecordedCopy{version, origin};
}

void VersionMap::record(const std::string& path, const RecordedCopy& copy) {
    boost::lock_guard<boost::mutex> lock(m_mutexVersion);
    m_mapResVersion[path] = copy;
}

void VersionMap::recordTag(const std::string& path, const std::string& version) {
    record(path, RecordedCopy{version, std::string()});
}

void VersionMap::setOrigin(const std::string& path, const std::string& origin) {
    boost::lock_guard<boost::mutex> lock(m_mutexVersion);
    auto it = m_mapResVersion.find(path);
    // This never inserts, so an origin row without a tag row is ignored.
    if (it != m_mapResVersion.end()) it->second.origin = origin;
}

bool VersionMap::forgetOther(const std::string& path, const RecordedCopy& copy) {
    boost::lock_guard<boost::mutex> lock(m_mutexVersion);
    auto it = m_mapResVersion.find(path);
    // An absent or identical entry is kept and reported false.
    if (it == m_mapResVersion.end() || it->second == copy) return false;
    m_mapResVersion.erase(it);
    return true;
}

void VersionMap::clear() {
    boost::lock_guard<boost::mutex> lock(m_mutexVersion);
    m_mapResVersion.clear();
}

std::map<std::string, VersionMap::RecordedCopy> VersionMap::copy() {
    boost::lock_guard<boost::mutex> lock(m_mutexVersion);
    // Returns a snapshot taken under the lock; later changes do not reach it.
    return m_mapResVersion;
}
