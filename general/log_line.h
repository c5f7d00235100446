#pragma once
// The pieces of one log line: where a channel's lines go and how a line reads.

#include <cstdarg>
#include <string>

namespace general {

// The file name part for `channel`: letters, digits, "_" and "-" are kept,
// every other byte becomes "_", so no channel name reaches outside the log
// directory. A null or empty channel is "general".
std::string channelFileName(const char* channel);

// printf-style formatting of any length; line breaks inside the text become
// spaces so that one call always gives one line.
std::string formatLine(const char* format, va_list args);

// "YYYY-MM-DD HH:MM:SS.mmm " in local time, now.
std::string timeStamp();

}  // namespace general
