/*
 * Builds the three parts of a log line: a channel file name with only letters, digits, "_" and
 * "-", the formatted message on one line, and a local time stamp with milliseconds.
 */
#include "general/log_line.h"

#include <cstdio>
#include <ctime>

namespace general {

std::string channelFileName(const char* channel) {
    if (channel == nullptr || *channel == '\0') return "general";
    std::string name;
    for (const char* p = channel; *p != '\0'; ++p) {
        const char c = *p;
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '_' || c == '-';
        name += safe ? c : '_';
    }
    return name;
}

std::string formatLine(const char* format, va_list args) {
    if (format == nullptr) return std::string();
    va_list measure;
    va_copy(measure, args);
    // vsnprintf uses up a va_list, so the sizing pass runs on a copy and the original serves the
    // second pass.
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // A negative result (formatting error) and an empty result both give an empty string.
    if (length <= 0) return std::string();
    // One extra byte for the terminating NUL that vsnprintf writes; the resize below drops it.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(length));
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return text;
}

std::string timeStamp() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    char buffer[64];
    // tm_year counts from 1900 and tm_mon from 0. For example, 123456789 ns gives 123 ms. The
    // result is always 24 characters, including the trailing space.
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03ld ",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec, static_cast<long>(now.tv_nsec / 1000000));
    return buffer;
}

}  // namespace general
