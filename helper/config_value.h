#pragma once
// Optional integer settings of table config in cfgdata.s3db.

#include <optional>
#include <string>

namespace helper {

// The integer in column value_i of the config row with key strKey (a plain
// identifier); nothing when the database, the row or its value is missing.
// A value that is not an integer is reported on the error output and reads
// as missing.
std::optional<int> readOptionalConfigInt(const std::string& strKey);

}  // namespace helper
