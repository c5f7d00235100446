#include "loader/startup/url_config.h"

#include "update/config_store.h"
#include "update/fetch_file.h"
#include "update/ini.h"
#include "update/request_url.h"
#include "update/text_lines.h"
#include "platform/env.h"

UrlConfig& UrlConfig::get() {
    static UrlConfig config;
    return config;
}

namespace {

const char kMiniUrlFile[] = "miniurl.ini";

// The first line of "miniurl.ini", when the file exists and is not empty.
bool readMiniUrl(std::string& strUrl) {
    std::string strContent;
    if (!loader::TextLines::readFile(kMiniUrlFile, strContent)) return false;
    loader::TextLines lines(strContent);
    if (!lines.next(strUrl)) return false;
    if (!strUrl.empty() && strUrl.back() == '\n') strUrl.pop_back();
    return true;
}

// The URLs the platform INI file names.
struct PlatformUrls {
    std::string strUpdate;
    std::string strManifest;
};

// Fetches the platform INI file into strFile; the URLs from it, empty when
// the fetch failed or the file does not name them. The file is gone again
// afterwards.
bool fetchPlatformUrls(const std::string& strFile, PlatformUrls& urls, platform::Env& env) {
    const std::optional<std::string> strUrl = TimeStampedUrl(ReadConfigStr("url_api"), strFile);
    // A URL that does not fit is not sent; loading goes on without the file.
    const FetchOutcome outcome =
        strUrl ? FetchUntilStopped(*strUrl, strFile, env) : FetchOutcome::failed;
    if (outcome == FetchOutcome::cannotCreate) return false;
    if (outcome == FetchOutcome::fetched) {
        CIni ini(strFile);
        if (std::optional<std::string> strValue = ini.GetValue("URL", "url_update"))
            urls.strUpdate = *strValue;
        if (std::optional<std::string> strValue = ini.GetValue("URL", "url_manifest"))
            urls.strManifest = *strValue;
    }
    env.deleteFile(strFile);
    return true;
}

}  // namespace

bool LoadUrlConfig(platform::Env& env, const std::function<void()>& beforeFetch) {
    UrlConfig& config = UrlConfig::get();

    std::string strMini;
    if (readMiniUrl(strMini)) {
        // Local mode: nothing is fetched, no other key is read.
        config.setMiniUrl(strMini);
        return true;
    }

    if (beforeFetch) beforeFetch();
    const std::string strPlatformFile = ReadConfigStr("info_op_platform") + ".ini";
    PlatformUrls urls;
    if (!fetchPlatformUrls(strPlatformFile, urls, env)) return false;
    config.setUpdateUrl(urls.strUpdate);
    config.setManifestUrl(urls.strManifest);

    config.setMiniUrl(ReadConfigStr("url_mini"));
    config.setGameUrl(ReadConfigStr("url_game"));
    config.setChargeUrl(ReadConfigStr("url_charge"));
    config.setCallUrl(ReadConfigStr("url_call"));
    config.setForumUrl(ReadConfigStr("url_forum"));
    return true;
}
