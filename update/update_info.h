#pragma once
// The update offered by the update server ("update.ini") and the check that
// finds it. UpdateInfo is filled by the check before the download worker
// starts and then read and cleared by that worker alone.
#include <map>
#include <string>
#include <vector>

#include "platform/env.h"

class UpdateInfo {
public:
    static UpdateInfo& get();

    const std::string& version() const { return m_strVersion; }
    void setVersion(const std::string& strVersion) { m_strVersion = strVersion; }

    // Appends a file entry and its full URL.
    void addFile(const std::string& strEntry, const std::string& strUrl);
    int fileCount() const { return static_cast<int>(m_vecFiles.size()); }
    // Entry / URL at a position; empty outside the list.
    std::string fileAt(int nIndex) const;
    std::string urlAt(int nIndex) const;

    // Expected SHA-256 (hex) of an entry, from section "Checksums"; empty
    // when the update names none for it.
    void setChecksum(const std::string& strEntry, const std::string& strHex);
    std::string checksumOf(const std::string& strEntry) const;

    // Whether the description came with a valid signature; its files are
    // then taken only with their checksums.
    void setSigned(bool bSigned) { m_bSigned = bSigned; }
    bool isSigned() const { return m_bSigned; }
    // Whether every file entry has a well-formed SHA-256 checksum.
    bool everyFileHasChecksum() const;

    // Forgets the files, their URLs and checksums and the signed mark (the
    // version stays).
    void clearFiles();

private:
    UpdateInfo() = default;

    std::string m_strVersion;
    std::vector<std::string> m_vecFiles;
    std::map<std::string, std::string> m_mapUrls;
    std::map<std::string, std::string> m_mapChecksums;
    bool m_bSigned = false;
};

// Whether an "UpdateFiles" entry names a plain file of the installation
// directory: not empty, no directory part, not starting with "." (which
// also rules out "." and ".."), not absolute.
bool IsPlainFileEntry(const std::string& strEntry);

// Fetches "update.ini" from the update base URL `strBase` (the URL set's
// update URL; empty means no update check) and parses it; true when a
// newer version is offered and UpdateInfo is filled. Any failure counts as
// no update, and so is a pending version left by an installation that did
// not complete (it is removed). When the installation holds an update key
// ("update.pub"), the
// description counts only with a valid signature ("update.ini.sig" beside
// it) and a checksum for every file.
bool CheckForUpdate(const std::string& strBase, platform::Env& env = platform::Env::get());

// Reads "update.ini" of the installation directory (and deletes it); the
// files' URLs lie under `strBase`. `bSigned`: the file was proven signed; every file entry then
// needs its checksum, or there is no update.
bool ParseUpdateIni(const std::string& strBase, bool bSigned = false,
                    platform::Env& env = platform::Env::get());

// Ends an update run: clears the file list and deletes "update.ini". On
// success it hands the offered version to updater (the pending-version file
// of update/update_handover.h); updater records it as the installed one once
// every file is in place. True when the version was handed on.
bool FinishUpdate(bool bSuccess, platform::Env& env = platform::Env::get());
