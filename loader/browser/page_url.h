#pragma once
// Page URLs from the URL set are narrow UTF-8 texts that may come from files
// written with a byte-order mark. The mark is dropped before the browser or
// the desktop sees the URL, and so is surrounding white space, which a URL
// never carries.
#include <string>

std::string cleanPageUrl(const std::string& strUrl);
