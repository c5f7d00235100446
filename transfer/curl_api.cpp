/*
 * Loads the system's libcurl at run time and looks up the eight functions the transfer code calls
 * into one static table. curlApi hands that table out and fills it on its first call through a
 * function-local static, so every later call returns the same pointer, or the same null, without
 * trying or reporting again.
 */
#include "transfer/curl_api.h"

#include <cstdio>
#include <string>

#include "platform/system_library.h"

namespace transfer {

namespace {

// The run-time name of the libcurl the headers belong to.
constexpr char kCurlLibrary[] = "libcurl.so.4";

// Writes the symbol's address into function, cast to that member's pointer type; false when the
// lookup gives null.
template <typename Function>
bool find(void* library, const char* symbol, Function& function) {
    function = reinterpret_cast<Function>(platform::systemLibrarySymbol(library, symbol));
    return function != nullptr;
}

const CurlApi* load() {
    // Static, so the pointer that load returns stays valid after it returns.
    static CurlApi api;
    std::string error;
    void* library = platform::openSystemLibrary(kCurlLibrary, &error);
    if (!library) {
        std::fprintf(stderr, "downloads are not possible: %s\n", error.c_str());
        return nullptr;
    }
    // The && chain stops at the first missing symbol; the table may then hold some pointers, but
    // null is returned instead.
    const bool complete = find(library, "curl_global_init", api.globalInit) &&
                          find(library, "curl_global_cleanup", api.globalCleanup) &&
                          find(library, "curl_easy_init", api.easyInit) &&
                          find(library, "curl_easy_cleanup", api.easyCleanup) &&
                          find(library, "curl_easy_reset", api.easyReset) &&
                          find(library, "curl_easy_perform", api.easyPerform) &&
                          find(library, "curl_easy_setopt", api.easySetopt) &&
                          find(library, "curl_easy_getinfo", api.easyGetinfo);
    if (!complete) {
        std::fprintf(stderr, "downloads are not possible: %s lacks a function\n", kCurlLibrary);
        return nullptr;
    }
    return &api;
}

}  // namespace

const CurlApi* curlApi() {
    static const CurlApi* const api = load();
    return api;
}

}  // namespace transfer
