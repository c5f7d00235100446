#pragma once
// What a recursive walk over a file tree needs from the operating system
// beyond Env's listing and file deletion: the kind of an entry without
// following symbolic links, write permission, and removing an empty
// directory. Safe from any thread.
#include <string>

namespace platform {

enum class EntryKind {
    Missing,       // nothing there (or it cannot be examined)
    File,          // a regular file
    Directory,     // a real directory, never a link to one
    SymbolicLink,  // a link, whatever it points to (or a dangling one)
    Other,         // device, socket, pipe
};

// The kind of the entry at `path` itself: a symbolic link is reported as
// such and never followed.
EntryKind entryKind(const std::string& path);

// The same for the entry `name` of the open directory `dirFd` (for walks
// that hold a directory open, as cache_tree.h does).
EntryKind entryKindAt(int dirFd, const std::string& name);

// Gives the owner write permission on `path` (and, for a directory, the
// right to list and enter it), so that it and its entries can be removed.
// Never follows a symbolic link. False when the permissions stay as they
// were.
bool makeWritable(const std::string& path);

// Removes the empty directory `path`; false when it is not empty, is not a
// directory or cannot be removed.
bool removeDirectory(const std::string& path);

}  // namespace platform
