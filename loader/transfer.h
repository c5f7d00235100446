#pragma once
// One HTTP download into an open file with libcurl's easy interface.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include <curl/curl.h>

class Sha256;

// Called while a transfer runs with the bytes received so far and the
// expected size (0 while unknown); returning false aborts the transfer.
using TransferProgress = std::function<bool(std::int64_t nReceived, std::int64_t nExpected)>;

// Fetches strUrl with pCurl and appends the body to pFile (and to pDigest
// when given). True only when the transfer completed, every byte was
// written and the server did not answer with an error status (400 or
// above). A null handle fails.
bool FetchToFile(CURL* pCurl, const std::string& strUrl, std::FILE* pFile,
                 const TransferProgress* pProgress = nullptr, Sha256* pDigest = nullptr);
