#pragma once
// Which resource names may become cache paths. A name is joined to "res/"
// and used as a file path, so it must stay inside the cache tree.

#include <string>

namespace helper {

// True when `name` is a relative path of plain segments separated by "/":
// not empty, no empty, "." or ".." segment (so no leading, trailing or
// doubled "/"), no backslash and no zero byte.
bool isSafeResourceName(const std::string& name);

// The cache name of a requested name: its "/"-separated pieces with empty
// and "." pieces dropped, so "ui//a.swf" and "./ui/a.swf" name the same
// file as "ui/a.swf". Empty when the name can name no cache file: no piece
// left, a ".." piece, a backslash, a zero byte, a leading "/" (an
// absolute path) or a trailing one.
std::string cacheNameFor(const std::string& name);

// The name as it goes into a download URL: the bytes a URL cannot carry
// raw (space, control bytes) percent-encoded, all others as sent.
std::string urlEncodedName(const std::string& name);

}  // namespace helper
