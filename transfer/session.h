#pragma once
// Session: one libcurl handle that runs transfers one after another. The
// handle is set up anew for every transfer but keeps its open connections,
// so consecutive transfers from one origin reuse them. One thread uses a
// session at a time. The only place where libcurl options are set.

#include <string>

#include "transfer/file_sink.h"
#include "transfer/request.h"
#include "transfer/sink.h"

namespace transfer {

struct Result {
    // libcurl's result code: 0 for success; an answer with status 400 or
    // above gives kHttpError, a file that could not be finished kWriteError,
    // a response too late to start or too slow kTimedOut.
    int code = 0;
    long status = 0;  // the last HTTP status seen, 0 when none arrived

    bool ok() const { return code == 0; }
};

// The codes libcurl gives these two failures.
constexpr int kHttpError = 22;
constexpr int kWriteError = 23;
constexpr int kTimedOut = 28;
// No handle could be made.
constexpr int kNoHandle = 2;

class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Sends the body into `sink` as it arrives.
    Result perform(const Request& request, Sink& sink);
    // perform into `sink`, then commits it on success or discards it on
    // failure. The sink must be open.
    Result fetchToFile(const Request& request, FileSink& sink);

private:
    void* m_handle = nullptr;  // CURL*, made on first use
};

// libcurl's process-wide set-up; call before any thread makes a session.
// False when it failed or libcurl cannot make a handle.
bool initialiseLibrary();
// Its tear-down, once no session is left.
void releaseLibrary();

}  // namespace transfer
