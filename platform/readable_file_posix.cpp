/*
 * Implements ReadableFile and stampInTree with POSIX calls. Both open paths hand their descriptor
 * to adopt, which keeps it only when fstat shows a regular file and takes size and stamp from that
 * same fstat, so the stamp describes the file actually opened. Reads use pread at explicit offsets
 * and leave the descriptor's position alone. The descriptor moves with the object and is closed by
 * the destructor or move assignment unless releaseDescriptor gives it away.
 */
#include "platform/readable_file.h"

#include "platform/cache_tree.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Times become nanoseconds since the epoch: 3 s and 250 ns give 3000000250.
FileStamp stampOf(const struct stat& info) {
    FileStamp stamp;
    stamp.device = static_cast<std::uint64_t>(info.st_dev);
    stamp.inode = static_cast<std::uint64_t>(info.st_ino);
    stamp.size = static_cast<std::uint64_t>(info.st_size);
    stamp.modifiedNs =
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    stamp.changedNs =
        static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return stamp;
}

}  // namespace

bool stampInTree(const std::string& relativePath, FileStamp& stamp) {
    // Empty and absolute paths are refused, so the lookup stays relative to the working directory.
    if (relativePath.empty() || relativePath[0] == '/') return false;
    struct stat info;
    // With AT_SYMLINK_NOFOLLOW a link in the last piece reports as a link, which the regular-file
    // check then rejects.
    if (::fstatat(AT_FDCWD, relativePath.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISREG(info.st_mode)) return false;
    stamp = stampOf(info);
    return true;
}

ReadableFile ReadableFile::open(const std::string& path) {
    return adopt(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

ReadableFile ReadableFile::openInTree(const std::string& relativePath) {
    return adopt(openFileInTree(relativePath));
}

ReadableFile ReadableFile::adopt(int fd) {
    ReadableFile file;
    if (fd < 0) return file;
    struct stat info;
    // A descriptor that cannot be examined or is not a regular file is closed here, so it does not
    // stay open.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return file;
    }
    file.m_fd = fd;
    file.m_size = static_cast<std::uint64_t>(info.st_size);
    file.m_stamp = stampOf(info);
    return file;
}

ReadableFile::~ReadableFile() {
    if (m_fd >= 0) ::close(m_fd);
}

ReadableFile::ReadableFile(ReadableFile&& other) noexcept
    : m_fd(other.m_fd), m_size(other.m_size), m_stamp(other.m_stamp) {
    // The source gives up the descriptor so only one destructor closes it.
    other.m_fd = -1;
}

ReadableFile& ReadableFile::operator=(ReadableFile&& other) noexcept {
    if (this != &other) {
        // The descriptor held so far is closed before the other's is taken; self-assignment is
        // skipped so it is not closed and then kept.
        if (m_fd >= 0) ::close(m_fd);
        m_fd = other.m_fd;
        m_size = other.m_size;
        m_stamp = other.m_stamp;
        other.m_fd = -1;
    }
    return *this;
}

bool ReadableFile::readStart(std::uint64_t length, std::string& out) {
    return readAt(0, length, out);
}

bool ReadableFile::readAt(std::uint64_t offset, std::uint64_t length, std::string& out) const {
    if (m_fd < 0) return false;
    // Bytes are appended after what out already holds; on failure out is cut back to that size.
    const std::size_t start = out.size();
    out.resize(start + length);
    std::uint64_t done = 0;
    while (done < length) {
        const ssize_t got =
            ::pread(m_fd, &out[start + done], length - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        // A read of 0 means the file now ends before offset + length.
        if (got <= 0) {
            out.resize(start);
            return false;
        }
        done += static_cast<std::uint64_t>(got);
    }
    return true;
}

int ReadableFile::releaseDescriptor() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

}  // namespace platform

namespace platform {

int ReadableFile::duplicateDescriptor() const {
    if (m_fd < 0) return -1;
    // The copy gets close-on-exec and the lowest free descriptor number.
    return ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
}

}  // namespace platform
