#pragma once
// Recursive deletion inside a folder for the clear-cache dialog. The walk
// never follows a symbolic link, not even one swapped in while it runs (a
// link is removed as a link, its target is left alone), refuses paths that
// could reach far beyond what was meant (empty, relative, the root), and
// keeps going past entries it cannot delete (files in use, no permission).
#include <string>

// Whether `folder` may be walked by the functions below: an absolute path
// that is not the root directory and has no "." or ".." piece.
bool IsDeletableFolder(const std::string& folder);

// Deletes everything inside `folder`, which itself stays. With
// keepDesktopIni, files named "desktop.ini" (any case) are kept at every
// depth, and so are the folders that hold them. Read-only entries are made
// writable first. False when the folder is refused or cannot be listed.
bool DeleteFolderContents(const std::string& folder, bool keepDesktopIni);

// Deletes the regular files under `folder`, at any depth, whose names end
// in `suffix` (compared case-insensitively), and nothing else. False when
// the folder is refused or cannot be listed.
bool DeleteFilesWithSuffix(const std::string& folder, const std::string& suffix);
