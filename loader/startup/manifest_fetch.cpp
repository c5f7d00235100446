#include "loader/startup/manifest_fetch.h"

#include <cerrno>
#include <cstdio>

#include "common/general.h"
#include "update/fetch_file.h"
#include "update/text_lines.h"
#include "update/update_signature.h"
#include "manifest/acceptance.h"

namespace loader {

const char kManifestFile[] = "manifest.txt";

namespace {

const char kLogChannel[] = "loader";

// The installation's update key. A key file that exists but cannot be
// read is no reason to take an unsigned manifest.
manifest::Key readUpdateKey() {
    manifest::Key key;
    errno = 0;
    std::FILE* pFile = std::fopen(updatesig::kPublicKeyFile, "rb");
    if (!pFile) {
        key.state =
            errno == ENOENT ? manifest::Key::State::Absent : manifest::Key::State::Unreadable;
        return key;
    }
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pFile)) > 0) key.pem.append(buf, n);
    // A read error (a directory by that name, an I/O fault) is no key.
    const bool bReadError = std::ferror(pFile) != 0;
    std::fclose(pFile);
    key.state = bReadError ? manifest::Key::State::Unreadable : manifest::Key::State::Present;
    if (bReadError) key.pem.clear();
    return key;
}

// The text at strUrl, fetched into strFile; nothing when it did not come.
std::optional<std::string> fetchText(const std::string& strUrl, const std::string& strFile,
                                     platform::Env& env, const std::atomic<bool>* pGiveUp) {
    std::string strText;
    const bool bFetched =
        FetchUntilStopped(strUrl, strFile, env, pGiveUp) == FetchOutcome::fetched &&
        TextLines::readFile(strFile, strText);
    env.deleteFile(strFile);
    if (!bFetched) return std::nullopt;
    return strText;
}

}  // namespace

std::optional<manifest::Manifest> FetchManifest(const std::string& strUrl, platform::Env& env,
                                                const std::atomic<bool>* pGiveUp) {
    if (strUrl.empty()) return std::nullopt;
    const manifest::Key key = readUpdateKey();
    const std::optional<std::string> strText = fetchText(strUrl, kManifestFile, env, pGiveUp);
    if (!strText) {
        general::outputstring(kLogChannel, "manifest %s not fetched", strUrl.c_str());
        return std::nullopt;
    }
    // The signature is asked for only where it counts.
    std::optional<std::string> strSignature;
    if (key.state == manifest::Key::State::Present) {
        strSignature =
            fetchText(strUrl + updatesig::kSignatureSuffix,
                      std::string(kManifestFile) + updatesig::kSignatureSuffix, env, pGiveUp);
    }
    manifest::Acceptance acceptance = manifest::accept(*strText, key, strSignature);
    if (!acceptance.manifest) {
        general::outputstring(kLogChannel, "manifest %s ignored: %s", strUrl.c_str(),
                              acceptance.reason.c_str());
        return std::nullopt;
    }
    return std::move(acceptance.manifest);
}

}  // namespace loader
