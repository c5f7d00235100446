#include "platform/cache_tree.h"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/file_tree.h"

namespace platform {

namespace {

// The pieces of a relative path; false for an absolute path, "..", or no
// piece at all.
bool splitRelative(const std::string& path, std::vector<std::string>& pieces) {
    if (path.empty() || path[0] == '/') return false;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string piece = path.substr(start, end - start);
        if (piece == "..") return false;
        if (!piece.empty() && piece != ".") pieces.push_back(piece);
        start = end + 1;
    }
    return !pieces.empty();
}

// Walks the folders of `pieces` but the last, none of them a link, from
// the working directory; creates missing ones when `created` is given (and
// records them there, outermost first). The last folder's descriptor, or
// -1 with errno of the open that failed (ENOENT: a folder is missing).
int openParent(const std::vector<std::string>& pieces, std::vector<std::string>* created) {
    int dir = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string walked;
    for (std::size_t i = 0; dir >= 0 && i + 1 < pieces.size(); ++i) {
        const char* name = pieces[i].c_str();
        walked += (walked.empty() ? "" : "/") + pieces[i];
        int next = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && created) {
            if (::mkdirat(dir, name, 0755) == 0) created->push_back(walked);
            next = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        const int error = errno;
        ::close(dir);
        dir = next;
        errno = error;  // the failed open's, for the caller
    }
    return dir;
}

// One system call where the kernel resolves paths without links (Linux
// 5.6 and later): the file's descriptor, -1 when there is none or a link
// is on the way, or -2 when the kernel cannot do it (then walk).
int openWithoutLinks(const std::string& relativePath) {
#ifdef SYS_openat2
    open_how how{};
    how.flags = O_RDONLY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
    const long fd = ::syscall(SYS_openat2, AT_FDCWD, relativePath.c_str(), &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    if (errno != ENOSYS && errno != EPERM) return -1;
#endif
    (void)relativePath;
    return -2;
}

// The folder that holds the last of `pieces`, opened in one system call the
// same way: its descriptor; -1 when a piece of the way is missing (errno
// ENOENT), a link or a file; -2 when the kernel cannot do it (then walk).
// Every download is checked and placed through here, and a walk from the
// working directory costs a call per folder and one more to close it.
int openParentWithoutLinks(const std::vector<std::string>& pieces) {
#ifdef SYS_openat2
    std::string parent = ".";
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) parent += "/" + pieces[i];
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
    const long fd = ::syscall(SYS_openat2, AT_FDCWD, parent.c_str(), &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    if (errno != ENOSYS && errno != EPERM) return -1;
#endif
    (void)pieces;
    return -2;
}

}  // namespace

int openFileInTree(const std::string& relativePath) {
    std::vector<std::string> pieces;
    if (!splitRelative(relativePath, pieces)) return -1;
    int fd = openWithoutLinks(relativePath);
    if (fd == -1) return -1;
    if (fd >= 0) {
        struct stat info;
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) return fd;
        ::close(fd);
        return -1;
    }
    const int dir = openParent(pieces, nullptr);
    if (dir < 0) return -1;
    fd = ::openat(dir, pieces.back().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    ::close(dir);
    if (fd < 0) return -1;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool canMoveIntoTree(const std::string& relativeTo) {
    std::vector<std::string> pieces;
    if (!splitRelative(relativeTo, pieces)) return false;
    int dir = openParentWithoutLinks(pieces);
    if (dir == -2) dir = openParent(pieces, nullptr);
    // A folder missing on the way would be made.
    if (dir < 0) return errno == ENOENT;
    const bool isFolder = entryKindAt(dir, pieces.back()) == EntryKind::Directory;
    ::close(dir);
    return !isFolder;
}

bool moveFileIntoTree(const std::string& from, const std::string& relativeTo) {
    std::vector<std::string> pieces;
    if (!splitRelative(relativeTo, pieces)) return false;
    std::vector<std::string> created;
    int dir = openParentWithoutLinks(pieces);
    // Missing folders are made one level at a time.
    if (dir == -2 || (dir == -1 && errno == ENOENT)) dir = openParent(pieces, &created);
    bool moved = false;
    if (dir >= 0) {
        // A link in the last place is replaced, never followed.
        moved = ::renameat(AT_FDCWD, from.c_str(), dir, pieces.back().c_str()) == 0;
        ::close(dir);
    }
    if (!moved) {
        for (auto it = created.rbegin(); it != created.rend(); ++it) ::rmdir(it->c_str());
    }
    return moved;
}

}  // namespace platform
