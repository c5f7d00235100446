#pragma once
// The libcurl functions the transfer library calls, looked up in the
// system's libcurl the first time a download needs them: a program that
// never downloads never maps libcurl, nor the TLS and directory libraries
// libcurl brings with it.

#include <curl/curl.h>

namespace transfer {

struct CurlApi {
    CURLcode (*globalInit)(long flags);
    void (*globalCleanup)();
    CURL* (*easyInit)();
    void (*easyCleanup)(CURL* handle);
    void (*easyReset)(CURL* handle);
    CURLcode (*easyPerform)(CURL* handle);
    CURLcode (*easySetopt)(CURL* handle, CURLoption option, ...);
    CURLcode (*easyGetinfo)(CURL* handle, CURLINFO info, ...);
};

// The functions, loaded on the first call (from any thread, once); null
// when libcurl or one of them cannot be found (reported on the error
// output once).
const CurlApi* curlApi();

}  // namespace transfer
