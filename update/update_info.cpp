#include "update/update_info.h"

#include <cerrno>
#include <fstream>
#include <sstream>

#include "update/update_handover.h"
#include "update/config_store.h"
#include "update/fetch_file.h"
#include "update/ini.h"
#include "update/request_url.h"
#include "update/text_lines.h"
#include "update/update_signature.h"
#include "update/version_rule.h"
#include "platform/env.h"

namespace {

const char kUpdateIni[] = "update.ini";

}  // namespace

UpdateInfo& UpdateInfo::get() {
    static UpdateInfo info;
    return info;
}

void UpdateInfo::addFile(const std::string& strEntry, const std::string& strUrl) {
    m_vecFiles.push_back(strEntry);
    m_mapUrls[strEntry] = strUrl;
}

std::string UpdateInfo::fileAt(int nIndex) const {
    if (nIndex < 0 || nIndex >= fileCount()) return std::string();
    return m_vecFiles[static_cast<std::size_t>(nIndex)];
}

std::string UpdateInfo::urlAt(int nIndex) const {
    if (nIndex < 0 || nIndex >= fileCount()) return std::string();
    auto it = m_mapUrls.find(m_vecFiles[static_cast<std::size_t>(nIndex)]);
    return it == m_mapUrls.end() ? std::string() : it->second;
}

void UpdateInfo::setChecksum(const std::string& strEntry, const std::string& strHex) {
    m_mapChecksums[strEntry] = strHex;
}

std::string UpdateInfo::checksumOf(const std::string& strEntry) const {
    auto it = m_mapChecksums.find(strEntry);
    return it == m_mapChecksums.end() ? std::string() : it->second;
}

void UpdateInfo::clearFiles() {
    m_vecFiles.clear();
    m_mapUrls.clear();
    m_mapChecksums.clear();
    m_bSigned = false;
}

bool UpdateInfo::everyFileHasChecksum() const {
    for (const std::string& strEntry : m_vecFiles) {
        if (!updatesig::IsSha256Hex(checksumOf(strEntry))) return false;
    }
    return true;
}

bool IsPlainFileEntry(const std::string& strEntry) {
    // The updater skips names starting with "." (".", ".." and hidden
    // files alike): such an entry could never be installed.
    if (strEntry.empty() || strEntry[0] == '.') return false;
    if (strEntry.find_first_of("/\\") != std::string::npos) return false;
    // A drive prefix ("C:") makes a name absolute elsewhere.
    if (strEntry.size() >= 2 && strEntry[1] == ':') return false;
    return true;
}

namespace {

enum class UpdateKey { absent, present, unusable };

// The installation's update public key, when it holds one. A key file that
// exists but cannot be read is no reason to take unsigned updates.
UpdateKey readUpdateKey(std::string& strPem) {
    errno = 0;
    std::ifstream in(updatesig::kPublicKeyFile, std::ios::binary);
    if (!in) return errno == ENOENT ? UpdateKey::absent : UpdateKey::unusable;
    std::ostringstream content;
    content << in.rdbuf();
    if (!in && !in.eof()) return UpdateKey::unusable;
    strPem = content.str();
    return UpdateKey::present;
}

// Fetches "update.ini.sig" beside "update.ini" and checks it against the
// fetched "update.ini"; the signature file is gone again afterwards.
bool fetchedIniIsSigned(const std::string& strBase, const std::string& strKeyPem,
                        platform::Env& env) {
    const std::string strSigFile = std::string(kUpdateIni) + updatesig::kSignatureSuffix;
    const std::optional<std::string> strSigUrl = TimeStampedUrl(strBase, strSigFile);
    std::string strIni, strSignature;
    const bool bSigned = strSigUrl &&
                         FetchUntilStopped(*strSigUrl, strSigFile, env) == FetchOutcome::fetched &&
                         loader::TextLines::readFile(kUpdateIni, strIni) &&
                         loader::TextLines::readFile(strSigFile, strSignature) &&
                         updatesig::VerifySignature(strKeyPem, strIni, strSignature);
    env.deleteFile(strSigFile);
    return bSigned;
}

}  // namespace

bool CheckForUpdate(const std::string& strBase, platform::Env& env) {
    // A version still waiting to be recorded means the last installation
    // did not complete (a file could not be put in place, or updater never
    // ran). This start goes on with the client as it is, so that a file
    // that cannot be installed never has loader and updater start each
    // other for ever; the next start offers the update again.
    if (env.deleteFile(handover::kPendingVersionFile)) return false;
    if (strBase.empty()) return false;
    std::string strKeyPem;
    const UpdateKey key = readUpdateKey(strKeyPem);
    if (key == UpdateKey::unusable) return false;
    const std::optional<std::string> strUrl = TimeStampedUrl(strBase, kUpdateIni);
    if (!strUrl || FetchUntilStopped(*strUrl, kUpdateIni, env) != FetchOutcome::fetched ||
        (key == UpdateKey::present && !fetchedIniIsSigned(strBase, strKeyPem, env))) {
        // No stale or unproven copy is read as this answer.
        env.deleteFile(kUpdateIni);
        return false;
    }
    return ParseUpdateIni(strBase, key == UpdateKey::present, env);
}

bool ParseUpdateIni(const std::string& strBase, bool bSigned, platform::Env& env) {
    CIni ini(kUpdateIni);
    env.deleteFile(kUpdateIni);

    UpdateInfo& info = UpdateInfo::get();
    info.clearFiles();
    info.setSigned(bSigned);
    const std::optional<std::string> strOffered = ini.GetValue("Version", "version");
    if (!strOffered) return false;
    info.setVersion(*strOffered);
    const std::optional<VersionNumbers> offered = ParseVersion(*strOffered);
    if (!offered) return false;

    const std::string strInstalled = ReadConfigStr("info_app_version");
    if (strInstalled.empty()) return false;
    const std::optional<VersionNumbers> installed = ParseVersion(strInstalled);
    if (!installed) return false;

    if (strBase.empty()) return false;
    if (!IsNewerVersion(*offered, *installed)) return false;

    std::string strKey, strEntry;
    for (int i = 0; i < ini.GetKeyCount("UpdateFiles"); ++i) {
        if (!ini.GetKeyAt("UpdateFiles", i, strKey, strEntry)) continue;
        // A URL that does not fit stays empty; the download then fails.
        info.addFile(strEntry, UpdateFileUrl(strBase, *strOffered, strEntry).value_or(""));
    }
    std::string strFile, strHex;
    for (int i = 0; i < ini.GetKeyCount("Checksums"); ++i) {
        if (ini.GetKeyAt("Checksums", i, strFile, strHex)) info.setChecksum(strFile, strHex);
    }
    // A signed description vouches for the files only through their
    // checksums: every entry needs one.
    if (bSigned && !info.everyFileHasChecksum()) {
        info.clearFiles();
        return false;
    }
    return true;
}

bool FinishUpdate(bool bSuccess, platform::Env& env) {
    UpdateInfo& info = UpdateInfo::get();
    info.clearFiles();
    env.deleteFile(kUpdateIni);
    if (!bSuccess) return false;
    // The version is handed to updater, which records it once every file
    // is in place; written whole under another name first, so that it is
    // either there complete or not at all.
    const std::string strPart = std::string(handover::kPendingVersionFile) + ".part";
    {
        std::ofstream out(strPart, std::ios::binary | std::ios::trunc);
        out << info.version() << '\n';
        out.flush();
        if (!out) {
            out.close();
            env.deleteFile(strPart);
            return false;
        }
    }
    if (!env.renameFile(strPart, handover::kPendingVersionFile)) {
        env.deleteFile(strPart);
        return false;
    }
    return true;
}
