#include "transfer/session.h"

#include <chrono>
#include <cstdlib>
#include <string>

#include "transfer/curl_api.h"

namespace transfer {

namespace {

using Clock = std::chrono::steady_clock;

// What one transfer's callbacks share: the request and the state of the
// timing rules, which libcurl has no option for (its own low-speed rule
// also counts the wait for the response).
struct Transfer {
    const Request& request;
    Sink& sink;
    Clock::time_point startDeadline;
    bool started = false;
    Clock::time_point windowStart;
    curl_off_t windowBytes = 0;
    long status = 0;  // of the response whose headers arrive
    bool timedOut = false;

    Transfer(const Request& r, Sink& s) : request(r), sink(s) {
        startDeadline = Clock::now() + std::chrono::seconds(request.responseStartSeconds);
    }

    bool hasTimingRules() const {
        return request.responseStartSeconds > 0 || request.lowSpeedSeconds > 0;
    }

    // False when the transfer is to end now.
    bool keepsTime(curl_off_t received) {
        const Clock::time_point now = Clock::now();
        if (!started) {
            if (request.responseStartSeconds > 0 && now >= startDeadline) timedOut = true;
            return !timedOut;
        }
        if (request.lowSpeedSeconds <= 0) return true;
        const std::chrono::seconds window(request.lowSpeedSeconds);
        if (now - windowStart < window) return true;
        if (received - windowBytes <
            static_cast<curl_off_t>(request.lowSpeedBytes) * request.lowSpeedSeconds) {
            timedOut = true;
            return false;
        }
        windowStart = now;
        windowBytes = received;
        return true;
    }
};

std::size_t writeToSink(char* data, std::size_t size, std::size_t count, void* user) {
    const std::size_t bytes = size * count;
    // Anything but the full count makes libcurl end with a write error.
    return static_cast<Transfer*>(user)->sink.write(data, bytes) ? bytes : 0;
}

std::size_t noteHeader(char* data, std::size_t size, std::size_t count, void* user) {
    Transfer& transfer = *static_cast<Transfer*>(user);
    const std::string line(data, size * count);
    if (line.compare(0, 5, "HTTP/") == 0) {
        // A response starts: the low-speed rule counts from here.
        transfer.started = true;
        transfer.windowStart = Clock::now();
        transfer.windowBytes = 0;
        const std::size_t space = line.find(' ');
        transfer.status = space == std::string::npos ? 0 : std::atol(line.c_str() + space + 1);
    } else if ((line == "\r\n" || line == "\n") && transfer.status >= 300 &&
               transfer.status < 400 && transfer.request.maxRedirects > 0) {
        // The end of a redirect: the next response gets its own time to start.
        transfer.started = false;
        transfer.startDeadline =
            Clock::now() + std::chrono::seconds(transfer.request.responseStartSeconds);
    }
    return size * count;
}

int reportProgress(void* user, curl_off_t expected, curl_off_t received, curl_off_t, curl_off_t) {
    Transfer& transfer = *static_cast<Transfer*>(user);
    if (!transfer.keepsTime(received)) return 1;
    if (transfer.request.progress && !transfer.request.progress(received, expected)) return 1;
    return 0;
}

void setOptions(const CurlApi& api, CURL* curl, Transfer& transfer) {
    const Request& request = transfer.request;
    api.easySetopt(curl, CURLOPT_URL, request.url.c_str());
    api.easySetopt(curl, CURLOPT_WRITEFUNCTION, writeToSink);
    api.easySetopt(curl, CURLOPT_WRITEDATA, &transfer);
    // URLs come from settings, servers and pages: only web downloads, never
    // local files (file://) or other schemes, also not through a redirect.
    api.easySetopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // The programs that download ignore SIGPIPE themselves and libcurl
    // sends with MSG_NOSIGNAL: without this it would set the signal's
    // action twice around every step of every transfer. (Name look-ups run
    // on libcurl's own thread, so no alarm is needed for their timeouts.)
    api.easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (request.maxRedirects > 0) {
        api.easySetopt(curl, CURLOPT_MAXREDIRS, request.maxRedirects);
        api.easySetopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        api.easySetopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    }
    if (transfer.hasTimingRules()) {
        api.easySetopt(curl, CURLOPT_HEADERFUNCTION, noteHeader);
        api.easySetopt(curl, CURLOPT_HEADERDATA, &transfer);
    }
    if (request.progress || transfer.hasTimingRules()) {
        api.easySetopt(curl, CURLOPT_NOPROGRESS, 0L);
        api.easySetopt(curl, CURLOPT_XFERINFOFUNCTION, reportProgress);
        api.easySetopt(curl, CURLOPT_XFERINFODATA, &transfer);
    }
}

}  // namespace

Session::Session() = default;

Session::~Session() {
    if (m_handle != nullptr) curlApi()->easyCleanup(static_cast<CURL*>(m_handle));
}

Result Session::perform(const Request& request, Sink& sink) {
    Result result;
    const CurlApi* api = curlApi();
    if (api == nullptr) {
        result.code = kNoHandle;
        return result;
    }
    if (m_handle == nullptr)
        m_handle = api->easyInit();
    else
        api->easyReset(static_cast<CURL*>(m_handle));
    CURL* curl = static_cast<CURL*>(m_handle);
    if (curl == nullptr) {
        result.code = kNoHandle;
        return result;
    }
    Transfer transfer(request, sink);
    setOptions(*api, curl, transfer);
    result.code = api->easyPerform(curl);
    // A timing rule ends the transfer the way libcurl's own timeouts do.
    if (result.code == CURLE_ABORTED_BY_CALLBACK && transfer.timedOut)
        result.code = CURLE_OPERATION_TIMEDOUT;
    api->easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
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

bool initialiseLibrary() {
    const CurlApi* api = curlApi();
    if (api == nullptr || api->globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) return false;
    CURL* probe = api->easyInit();
    if (probe == nullptr) return false;
    api->easyCleanup(probe);
    return true;
}

void releaseLibrary() {
    if (const CurlApi* api = curlApi()) api->globalCleanup();
}

static_assert(kHttpError == CURLE_HTTP_RETURNED_ERROR && kWriteError == CURLE_WRITE_ERROR &&
                  kNoHandle == CURLE_FAILED_INIT && kTimedOut == CURLE_OPERATION_TIMEDOUT,
              "the codes named here are libcurl's");

}  // namespace transfer
