#pragma once
// Request URLs for the configuration and update servers. Every composed URL
// is limited to kMaxUrlLength characters; a longer one is not sent at all.
#include <cstddef>
#include <optional>
#include <string>

constexpr std::size_t kMaxUrlLength = 255;

// The local time as "YYYYMMDDhhmmss" followed by one space. The space is
// sent percent-encoded: a URL with a raw blank is rejected by libcurl.
std::string RequestTimeStamp();

// "<base>/<file>?v=<stamp>": the stamp keeps caches from answering.
std::optional<std::string> TimeStampedUrl(const std::string& strBase, const std::string& strFile);

// "<base>/<version>/<entry>": one file of an update.
std::optional<std::string> UpdateFileUrl(const std::string& strBase, const std::string& strVersion,
                                         const std::string& strEntry);
