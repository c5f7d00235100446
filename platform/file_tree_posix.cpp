#include "platform/file_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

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

bool makeWritable(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return false;
    mode_t wanted = st.st_mode | S_IWUSR | S_IRUSR;
    if (S_ISDIR(st.st_mode)) wanted |= S_IXUSR;
    if (wanted == st.st_mode) return true;
    return ::chmod(path.c_str(), wanted & 07777) == 0;
}

bool removeDirectory(const std::string& path) {
    return !path.empty() && ::rmdir(path.c_str()) == 0;
}

}  // namespace platform
