#pragma once
// Request URLs for the configuration and update servers. Every composed URL
// is limited to kMaxUrlLength characters; a longer one is not sent at all.
#include <cstddef>
#include <ctime>
#include <optional>
#include <string>

constexpr std::size_t kMaxUrlLength = 255;

// "YYYYMMDDhhmmss" of a broken-down time: digits only, so that the query
// carries nothing a server or a log would have to decode.
std::string FormatRequestStamp(const std::tm& time);

// The local time as FormatRequestStamp gives it.
std::string RequestTimeStamp();

// "<base>/<file>?v=<stamp>": the stamp keeps caches from answering.
std::optional<std::string> TimeStampedUrl(const std::string& strBase, const std::string& strFile);

// "<base>/<version>/<entry>": one file of an update.
std::optional<std::string> UpdateFileUrl(const std::string& strBase, const std::string& strVersion,
                                         const std::string& strEntry);
