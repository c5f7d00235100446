/*
 * Keeps one process-wide record of an offered update (its version, its files in listed order with
 * a URL each, and checksums by name) and the steps around it. CheckForUpdate fetches "update.ini"
 * from the update base URL, and ParseUpdateIni fills the record only when the offered version is
 * newer than the installed one. FinishUpdate empties the record and, on success, stores the
 * offered version as installed. The ini file is deleted as soon as CIni is built from it, so it
 * never outlives one check.
 */
#include "loader/update_info.h"

#include "loader/config_store.h"
#include "loader/fetch_file.h"
#include "loader/ini.h"
#include "loader/request_url.h"
#include "loader/url_config.h"
#include "loader/version_rule.h"
#include "platform/env.h"

namespace {

const char kUpdateIni[] = "update.ini";

}  // namespace

// A function-local static, built on the first call and shared by every caller after that.
UpdateInfo& UpdateInfo::get() {
    static UpdateInfo info;
    return info;
}

// A duplicate entry is listed twice, while the map keeps only the later URL, so urlAt gives that
// URL for both indexes.
void UpdateInfo::addFile(const std::string& strEntry, const std::string& strUrl) {
    m_vecFiles.push_back(strEntry);
    m_mapUrls[strEntry] = strUrl;
}

// An index outside 0..fileCount()-1, such as -1 or fileCount(), gives an empty string.
std::string UpdateInfo::fileAt(int nIndex) const {
    if (nIndex < 0 || nIndex >= fileCount()) return std::string();
    return m_vecFiles[static_cast<std::size_t>(nIndex)];
}

std::string UpdateInfo::urlAt(int nIndex) const {
    if (nIndex < 0 || nIndex >= fileCount()) return std::string();
    auto it = m_mapUrls.find(m_vecFiles[static_cast<std::size_t>(nIndex)]);
    return it == m_mapUrls.end() ? std::string() : it->second;
}

// Checksums are kept apart from the file list, so a name may have a checksum without being listed,
// and the reverse. A repeated name replaces the earlier value.
void UpdateInfo::setChecksum(const std::string& strEntry, const std::string& strHex) {
    m_mapChecksums[strEntry] = strHex;
}

std::string UpdateInfo::checksumOf(const std::string& strEntry) const {
    auto it = m_mapChecksums.find(strEntry);
    return it == m_mapChecksums.end() ? std::string() : it->second;
}

// The version is left in place, because FinishUpdate reads it after this call.
void UpdateInfo::clearFiles() {
    m_vecFiles.clear();
    m_mapUrls.clear();
    m_mapChecksums.clear();
}

// Accepts only a bare file name: "a.dll" passes, while "sub/a.dll", "..\\a" and "C:a" all fail.
bool IsPlainFileEntry(const std::string& strEntry) {
    // The updater skips names starting with "." (".", ".." and hidden
    // files alike): such an entry could never be installed.
    if (strEntry.empty() || strEntry[0] == '.') return false;
    if (strEntry.find_first_of("/\\") != std::string::npos) return false;
    // A drive prefix ("C:") makes a name absolute elsewhere.
    if (strEntry.size() >= 2 && strEntry[1] == ':') return false;
    return true;
}

bool CheckForUpdate() {
    const std::string strBase = UrlConfig::get().updateUrl();
    // With no base URL, nothing is fetched or deleted.
    if (strBase.empty()) return false;
    const std::optional<std::string> strUrl = TimeStampedUrl(strBase, kUpdateIni);
    if (!strUrl || FetchUntilStopped(*strUrl, kUpdateIni) != FetchOutcome::fetched) {
        // No stale copy from an earlier run is read as this answer.
        platform::Env::get().deleteFile(kUpdateIni);
        return false;
    }
    return ParseUpdateIni();
}

bool ParseUpdateIni() {
    CIni ini(kUpdateIni);
    // Every later value is taken from `ini`, not from the file, which is now gone.
    platform::Env::get().deleteFile(kUpdateIni);

    UpdateInfo& info = UpdateInfo::get();
    // The list is emptied before any early return, so a false answer never leaves files from an
    // earlier parse.
    info.clearFiles();
    const std::optional<std::string> strOffered = ini.GetValue("Version", "version");
    if (!strOffered) return false;
    // The offered text is recorded even when it later turns out to be unparseable or not newer.
    info.setVersion(*strOffered);
    const std::optional<VersionNumbers> offered = ParseVersion(*strOffered);
    if (!offered) return false;

    const std::string strInstalled = ReadConfigStr("info_app_version");
    if (strInstalled.empty()) return false;
    const std::optional<VersionNumbers> installed = ParseVersion(strInstalled);
    if (!installed) return false;

    const std::string strBase = UrlConfig::get().updateUrl();
    if (strBase.empty()) return false;
    // An equal or older offer gives false with an empty file list.
    if (!IsNewerVersion(*offered, *installed)) return false;

    std::string strKey, strEntry;
    for (int i = 0; i < ini.GetKeyCount("UpdateFiles"); ++i) {
        // Only the value of each key is used; the key names under UpdateFiles are ignored.
        if (!ini.GetKeyAt("UpdateFiles", i, strKey, strEntry)) continue;
        // A URL that does not fit stays empty; the download then fails.
        info.addFile(strEntry, UpdateFileUrl(strBase, *strOffered, strEntry).value_or(""));
    }
    std::string strFile, strHex;
    for (int i = 0; i < ini.GetKeyCount("Checksums"); ++i) {
        if (ini.GetKeyAt("Checksums", i, strFile, strHex)) info.setChecksum(strFile, strHex);
    }
    return true;
}

void FinishUpdate(bool bSuccess, platform::Env& env) {
    UpdateInfo& info = UpdateInfo::get();
    info.clearFiles();
    env.deleteFile(kUpdateIni);
    // The version is taken from the record, which clearFiles left untouched.
    if (bSuccess) WriteConfigStr("info_app_version", info.version());
}
