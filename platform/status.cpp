/*
 * Turns the thread's errno into a failure Status and formats any Status as text.
 */
#include "platform/status.h"

#include <cerrno>

namespace platform {

Status Status::lastSystemError(std::string context) {
    // errno is copied first, before building the error code and moving the string can change it.
    const int error = errno;
    // A zero errno becomes EIO, so this result never tests as success.
    return Status(std::error_code(error != 0 ? error : EIO, std::generic_category()),
                  std::move(context));
}

std::string Status::message() const {
    if (ok()) return "ok";
    return m_context + ": " + m_error.message();
}

}  // namespace platform
