#pragma once
// Walks over file trees that other programs may change while the walk runs
// (a browser's cache folder): the kind of an entry without following
// symbolic links, and deletion below a folder by descriptor. Safe from any
// thread.
#include <functional>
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

// What deleteInTree removes.
struct TreeDeletion {
    // A regular file goes when this accepts its name (file name only).
    std::function<bool(const std::string& fileName)> deletesFile;
    // Whether everything else goes as well: symbolic links (as links),
    // special files, and the directories the walk leaves empty. Without it
    // only the accepted files go and every directory stays.
    bool removesTheRest = false;
};

// Deletes below the directory `folder`, at any depth, what `rule` says;
// `folder` itself stays. The walk goes by descriptor: each directory is
// opened relative to the open directory that holds it, never through a
// symbolic link, and each entry is removed by its name in that open
// directory. A directory swapped for a link while the walk runs is
// therefore never entered, and nothing outside `folder` is touched. A link
// standing for `folder` itself is refused. Directories the owner may not
// list, enter or change are given those rights first; entries that cannot
// be removed (a directory that is not empty) are passed over. Directories
// nested deeper than 256 levels below `folder` are not entered. False when
// `folder` cannot be opened or listed.
bool deleteInTree(const std::string& folder, const TreeDeletion& rule);

}  // namespace platform
