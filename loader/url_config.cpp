#include "loader/url_config.h"

#include <cstdio>

#include <curl/curl.h>

#include "loader/config_store.h"
#include "loader/ini.h"
#include "loader/request_url.h"
#include "loader/stop_signal.h"
#include "loader/text_lines.h"
#include "loader/transfer.h"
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

// Fetches the platform INI file into strFile; the update base URL from it,
// empty when the fetch failed or the file does not name one. The file is
// gone again afterwards.
bool fetchUpdateUrl(CURL* pCurl, const std::string& strFile, std::string& strUpdateUrl) {
    std::FILE* pFile = std::fopen(strFile.c_str(), "wb");
    if (!pFile) return false;
    const std::optional<std::string> strUrl = TimeStampedUrl(ReadConfigStr("url_api"), strFile);
    // A request to stop loader ends a transfer that hangs.
    const TransferProgress untilStopped = [](std::int64_t, std::int64_t) {
        return !StopSignal::get().requested();
    };
    const bool bFetched = strUrl && FetchToFile(pCurl, *strUrl, pFile, &untilStopped);
    std::fclose(pFile);
    if (bFetched) {
        CIni ini(strFile);
        if (std::optional<std::string> strValue = ini.GetValue("URL", "url_update"))
            strUpdateUrl = *strValue;
    }
    platform::Env::get().deleteFile(strFile);
    return true;
}

}  // namespace

bool LoadUrlConfig() {
    UrlConfig& config = UrlConfig::get();

    std::string strMini;
    if (readMiniUrl(strMini)) {
        // Local mode: nothing is fetched, no other key is read.
        config.setMiniUrl(strMini);
        return true;
    }

    CURL* pCurl = curl_easy_init();
    if (!pCurl) return false;
    const std::string strPlatformFile = ReadConfigStr("info_op_platform") + ".ini";
    std::string strUpdateUrl;
    const bool bCreated = fetchUpdateUrl(pCurl, strPlatformFile, strUpdateUrl);
    curl_easy_cleanup(pCurl);
    if (!bCreated) return false;
    config.setUpdateUrl(strUpdateUrl);

    config.setMiniUrl(ReadConfigStr("url_mini"));
    config.setGameUrl(ReadConfigStr("url_game"));
    config.setChargeUrl(ReadConfigStr("url_charge"));
    config.setCallUrl(ReadConfigStr("url_call"));
    config.setForumUrl(ReadConfigStr("url_forum"));
    return true;
}
