#pragma once
// Status: the outcome of an operating-system call. Success, or the system's
// error code with what was being done, so that a caller can say why a file
// call failed. Tests as true on success (`if (!env.deleteFile(p))`), but
// never converts to bool on its own.

#include <string>
#include <system_error>

namespace platform {

class Status {
public:
    // Success.
    Status() = default;
    // The failure `error` of the call described by `context` ("rename a b").
    Status(std::error_code error, std::string context)
        : m_error(error), m_context(std::move(context)) {}
    // The failure the calling thread's errno names.
    static Status lastSystemError(std::string context);

    bool ok() const { return !m_error; }
    explicit operator bool() const { return ok(); }
    const std::error_code& error() const { return m_error; }
    // "<context>: <system message>", or "ok".
    std::string message() const;

private:
    std::error_code m_error;
    std::string m_context;
};

}  // namespace platform
