#pragma once
// Failed checks. A condition that must hold but does not is logged on the
// "iferr" channel with its source text, file and line, and the caller skips
// the step that needed it:
//
//   static constexpr char kCheckSource[] = "netmanager";   // once per file
//   if (!CHECK_REQUIRED(pSocket)) return;      // "IF_NOT(pSocket) in netmanager, 42"
//   CHECK_EXPECTED(it != list.end());          // "IF_OK(it != list.end()) in netmanager, 57"
//
// CHECK_REQUIRED is for a value that is missing or false, CHECK_EXPECTED for
// an expected condition that does not hold. Both yield whether it held.

#include "common/general.h"

namespace helper {

inline bool reportRequired(bool holds, const char* text, const char* file, int line) {
    if (!holds) general::outputstring("iferr", "IF_NOT(%s) in %s, %d", text, file, line);
    return holds;
}

inline bool reportExpected(bool holds, const char* text, const char* file, int line) {
    if (!holds) general::outputstring("iferr", "IF_OK(%s) in %s, %d", text, file, line);
    return holds;
}

}  // namespace helper

#define CHECK_REQUIRED(cond) \
    ::helper::reportRequired(static_cast<bool>(cond), #cond, kCheckSource, __LINE__)
#define CHECK_EXPECTED(cond) \
    ::helper::reportExpected(static_cast<bool>(cond), #cond, kCheckSource, __LINE__)
