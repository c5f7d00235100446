#pragma once
// Shared libraries of the system (not our own modules, see Env::loadModule)
// opened at run time, so a program maps them, and everything they pull in,
// only once it needs them. An opened library stays loaded until the
// process ends.

#include <string>

namespace platform {

// Opens the library with the file name `soname` ("libfoo.so.1") through the
// system's search path, resolving all its symbols now. Null when it cannot
// be opened; then `error`, when given, says why.
void* openSystemLibrary(const std::string& soname, std::string* error = nullptr);

// The address of `symbol` in a library from openSystemLibrary; null when it
// has none.
void* systemLibrarySymbol(void* library, const char* symbol);

}  // namespace platform
