#pragma once
// Which resource names may become cache paths. A name is joined to "res/"
// and used as a file path, so it must stay inside the cache tree.

#include <string>

namespace helper {

// True when `name` is a relative path of plain segments separated by "/":
// not empty, no empty, "." or ".." segment (so no leading, trailing or
// doubled "/"), no backslash and no zero byte.
bool isSafeResourceName(const std::string& name);

}  // namespace helper
