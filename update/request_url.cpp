/*
 * Composes the request URLs and passes each one through limited, which turns any URL over
 * kMaxUrlLength characters into nullopt. The time-stamped ones end with the local time.
 */
#include "update/request_url.h"

#include <cstdio>
#include <ctime>

namespace {

std::optional<std::string> limited(std::string strUrl) {
    // A URL of exactly kMaxUrlLength characters still passes.
    if (strUrl.size() > kMaxUrlLength) return std::nullopt;
    return strUrl;
}

}  // namespace

std::string RequestTimeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char szStamp[64];
    // tm_year counts from 1900 and tm_mon from 0, and "%%20" appends the encoded space, so
    // 2026-12-13 05:02:07 gives "20261213050207%20".
    std::snprintf(szStamp, sizeof szStamp, "%04d%02d%02d%02d%02d%02d%%20", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return szStamp;
}

std::optional<std::string> TimeStampedUrl(const std::string& strBase, const std::string& strFile) {
    return limited(strBase + "/" + strFile + "?v=" + RequestTimeStamp());
}

std::optional<std::string> UpdateFileUrl(const std::string& strBase, const std::string& strVersion,
                                         const std::string& strEntry) {
    return limited(strBase + "/" + strVersion + "/" + strEntry);
}
