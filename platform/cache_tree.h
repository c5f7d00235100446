#pragma once
// Files of a tree below the working directory (the resource cache), reached
// without following any symbolic link: a link anywhere in a path, to a
// folder or to a file, makes the path unusable, so nothing outside the tree
// is ever read or written through one. Paths are relative, split on "/";
// empty and "." pieces are skipped and ".." is refused.

#include <string>

namespace platform {

// A descriptor of the regular file at `relativePath` opened for reading,
// or -1 when there is none or a link lies on the way.
int openFileInTree(const std::string& relativePath);

// Whether moveFileIntoTree could put a file at `relativeTo` as the tree
// stands: no piece of the way is a link or a file, and `relativeTo` is not
// a folder. Folders still missing are fine (they would be created).
bool canMoveIntoTree(const std::string& relativeTo);

// Moves the file `from` (any path) to `relativeTo`, creating the folders
// of `relativeTo` one level at a time. False when it cannot be done; then
// nothing has moved and the folders created here are removed again.
bool moveFileIntoTree(const std::string& from, const std::string& relativeTo);

}  // namespace platform
