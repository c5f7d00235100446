#pragma once
// ReadableFile: a file opened for reading, with its size as it was when it
// was opened. Once open, the bytes belong to that very file: a later rename
// over its path or its removal does not change what is read through it.

#include <cstdint>
#include <string>

namespace platform {

// What tells one state of a file from another: which file it is, its size,
// and when its bytes and its attributes last changed.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;

    bool operator==(const FileStamp& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modifiedNs == other.modifiedNs && changedNs == other.changedNs;
    }
    bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

// The stamp of the regular file at `relativePath` below the working
// directory, without opening it and without following a link in its last
// piece; false when there is no such file.
bool stampInTree(const std::string& relativePath, FileStamp& stamp);

class ReadableFile {
public:
    // Opens a regular file; anything else (missing, a directory, no
    // permission) gives a file that is not open.
    static ReadableFile open(const std::string& path);
    // The same for a path below the working directory, reached without
    // following any symbolic link (see cache_tree.h).
    static ReadableFile openInTree(const std::string& relativePath);

    ReadableFile() = default;
    ~ReadableFile();
    ReadableFile(ReadableFile&& other) noexcept;
    ReadableFile& operator=(ReadableFile&& other) noexcept;
    ReadableFile(const ReadableFile&) = delete;
    ReadableFile& operator=(const ReadableFile&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    std::uint64_t size() const { return m_size; }
    // The file's stamp when it was opened.
    const FileStamp& stamp() const { return m_stamp; }
    // Appends the first `length` bytes to `out`; false when the file has
    // fewer (it shrank) or cannot be read.
    bool readStart(std::uint64_t length, std::string& out);
    // Appends `length` bytes from `offset` on to `out`; false when the file
    // has fewer there or cannot be read. Leaves the file's position alone,
    // so it may be used while a duplicate descriptor is being sent.
    bool readAt(std::uint64_t offset, std::uint64_t length, std::string& out) const;
    // Gives the descriptor away (for a socket library that sends files);
    // the caller closes it. The file is no longer open here.
    int releaseDescriptor();
    // A second descriptor of the same open file, for the caller to close;
    // -1 when the file is not open or the system refuses one.
    int duplicateDescriptor() const;

private:
    // Takes over an open descriptor (-1: none) if it is a regular file.
    static ReadableFile adopt(int fd);

    int m_fd = -1;
    std::uint64_t m_size = 0;
    FileStamp m_stamp;
};

}  // namespace platform
