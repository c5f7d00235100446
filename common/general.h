#pragma once
// The general library (libgeneral): logging channels and single-value access
// to SQLite tables. Free functions; none of them throws.

#include <string>

namespace general {

// Appends one time-stamped line to the log of `channel` (log/<channel>.log
// under the working directory). Safe to call from several threads.
void outputstring(const char* channel, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// One line on standard output.
void outputstdout(const char* format, ...) __attribute__((format(printf, 1, 2)));
// One line on the error output.
void outputstderror(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The value in `column` of the first row of `table` matching `condition`
// (for example "key='log_resdetail_open'"). The tables are the system's own
// ("config", "resource_version"); any other name reads as missing. Reading
// never creates the database file. A missing file, table, row or column
// reads as 0 or "".
int getSQLiteFieldInt(const std::string& dbFile, const std::string& table,
                      const std::string& column, const std::string& condition);
std::string getSQLiteFieldStr(const std::string& dbFile, const std::string& table,
                              const std::string& column, const std::string& condition);
// Stores `value` in `column` of the rows matching `condition`; false when
// nothing was stored.
bool setSQLiteFieldStr(const std::string& dbFile, const std::string& table,
                       const std::string& column, const std::string& condition,
                       const std::string& value);

}  // namespace general
