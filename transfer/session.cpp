#include "transfer/session.h"

#include <curl/curl.h>

namespace transfer {

namespace {

std::size_t writeToSink(char* data, std::size_t size, std::size_t count, void* user) {
    const std::size_t bytes = size * count;
    // Anything but the full count makes libcurl end with a write error.
    return static_cast<Sink*>(user)->write(data, bytes) ? bytes : 0;
}

int reportProgress(void* user, curl_off_t expected, curl_off_t received, curl_off_t, curl_off_t) {
    const Progress& progress = *static_cast<const Progress*>(user);
    return progress(received, expected) ? 0 : 1;
}

void setOptions(CURL* curl, const Request& request, Sink& sink) {
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeToSink);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    // URLs come from settings, servers and pages: only web downloads, never
    // local files (file://) or other schemes, also not through a redirect.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    if (request.maxRedirects > 0) {
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, request.maxRedirects);
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    }
    if (request.lowSpeedSeconds > 0) {
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, request.lowSpeedBytes);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, request.lowSpeedSeconds);
    }
    if (request.progress) {
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, reportProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &request.progress);
    }
}

}  // namespace

Session::Session() = default;

Session::~Session() {
    if (m_handle != nullptr) curl_easy_cleanup(static_cast<CURL*>(m_handle));
}

Result Session::perform(const Request& request, Sink& sink) {
    if (m_handle == nullptr)
        m_handle = curl_easy_init();
    else
        curl_easy_reset(static_cast<CURL*>(m_handle));
    CURL* curl = static_cast<CURL*>(m_handle);
    Result result;
    if (curl == nullptr) {
        result.code = kNoHandle;
        return result;
    }
    setOptions(curl, request, sink);
    result.code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    if (result.code == CURLE_OK && result.status >= 400) result.code = kHttpError;
    return result;
}

Result Session::fetchToFile(const Request& request, FileSink& sink) {
    Result result = perform(request, sink);
    if (!result.ok()) {
        sink.discard();
        return result;
    }
    if (!sink.commit()) result.code = kWriteError;
    return result;
}

void initialiseLibrary() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
}

void releaseLibrary() {
    curl_global_cleanup();
}

static_assert(kHttpError == CURLE_HTTP_RETURNED_ERROR && kWriteError == CURLE_WRITE_ERROR &&
                  kNoHandle == CURLE_FAILED_INIT,
              "the codes named here are libcurl's");

}  // namespace transfer
