#pragma once
// The one error type of the table layer: a message text, thrown by value and
// caught by reference.

#include <stdexcept>
#include <string>

namespace sql {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    const std::string& message() const { return m_message; }

private:
    // Kept beside what() so callers can take the text without a copy.
    std::string m_message = what();
};

}  // namespace sql
