#include "platform/file_tree.h"

#include <cerrno>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Each level of the walk holds one descriptor open.
constexpr int kMaxDepth = 256;

constexpr mode_t kOwnerRights = S_IRUSR | S_IWUSR | S_IXUSR;

// Gives the owner the right to list, enter and change the directory `fd`.
// An O_PATH descriptor cannot be changed through fchmod: its entry in
// /proc/self/fd names that very directory, however the tree changes.
bool grantOwnerRights(int fd, bool pathOnly) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if ((st.st_mode & kOwnerRights) == kOwnerRights) return true;
    const mode_t wanted = (st.st_mode | kOwnerRights) & 07777;
    if (!pathOnly) return ::fchmod(fd, wanted) == 0;
    return ::chmod(("/proc/self/fd/" + std::to_string(fd)).c_str(), wanted) == 0;
}

// The directory `name` of the open directory `parent` (or a path, with
// AT_FDCWD), opened for listing without following a link in its place; -1
// when it is no directory or cannot be opened even with the owner's rights.
int openDirectoryAt(int parent, const char* name) {
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(parent, name, flags);
    if (fd >= 0 || errno != EACCES) return fd;
    // Not listable for its owner: hold it without any rights first, grant
    // them, then open that same directory again through the held one.
    const int held = ::openat(parent, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (held < 0) return -1;
    if (grantOwnerRights(held, true)) fd = ::openat(held, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(held);
    return fd;
}

struct Entry {
    std::string name;
    EntryKind kind;
};

// The entries of the open directory `dirFd` but "." and "..", each with its
// kind as it was when listed; false when it cannot be listed.
bool listEntries(int dirFd, std::vector<Entry>& entries) {
    const int listFd = ::dup(dirFd);  // closedir closes it
    if (listFd < 0) return false;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return false;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        entries.push_back({name, entryKindAt(dirFd, name)});
    }
    ::closedir(dir);
    return true;
}

// Removes the entry `name` of `dirFd` (a directory with AT_REMOVEDIR). An
// entry is removed as what it is now, never through a link.
void removeAt(int dirFd, const std::string& name, int flags) {
    if (::unlinkat(dirFd, name.c_str(), flags) == 0) return;
    if (errno != EACCES && errno != EPERM) return;
    // Removing needs the right to change the directory that holds it.
    if (grantOwnerRights(dirFd, false)) ::unlinkat(dirFd, name.c_str(), flags);
}

// False when `dirFd` cannot be listed.
bool deleteBelow(int dirFd, const TreeDeletion& rule, int depth) {
    std::vector<Entry> entries;
    if (!listEntries(dirFd, entries)) return false;
    for (const Entry& entry : entries) {
        switch (entry.kind) {
            case EntryKind::Directory: {
                if (depth >= kMaxDepth) break;
                // A link in its place by now is not opened.
                const int child = openDirectoryAt(dirFd, entry.name.c_str());
                if (child < 0) break;
                deleteBelow(child, rule, depth + 1);
                ::close(child);
                // Fails while a kept entry is inside.
                if (rule.removesTheRest) removeAt(dirFd, entry.name, AT_REMOVEDIR);
                break;
            }
            case EntryKind::File:
                if (rule.deletesFile && rule.deletesFile(entry.name))
                    removeAt(dirFd, entry.name, 0);
                break;
            case EntryKind::SymbolicLink:
            case EntryKind::Other:
                if (rule.removesTheRest) removeAt(dirFd, entry.name, 0);
                break;
            case EntryKind::Missing: break;
        }
    }
    return true;
}

}  // namespace

EntryKind entryKind(const std::string& path) {
    return entryKindAt(AT_FDCWD, path);
}

EntryKind entryKindAt(int dirFd, const std::string& name) {
    struct stat st {};
    if (name.empty() || ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return EntryKind::Missing;
    if (S_ISLNK(st.st_mode)) return EntryKind::SymbolicLink;
    if (S_ISDIR(st.st_mode)) return EntryKind::Directory;
    if (S_ISREG(st.st_mode)) return EntryKind::File;
    return EntryKind::Other;
}

bool deleteInTree(const std::string& folder, const TreeDeletion& rule) {
    if (folder.empty()) return false;
    const int root = openDirectoryAt(AT_FDCWD, folder.c_str());
    if (root < 0) return false;
    const bool listed = deleteBelow(root, rule, 0);
    ::close(root);
    return listed;
}

}  // namespace platform
