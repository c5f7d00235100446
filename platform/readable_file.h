#pragma once
// ReadableFile: a file opened for reading, with its size as it was when it
// was opened. Once open, the bytes belong to that very file: a later rename
// over its path or its removal does not change what is read through it.

#include <cstdint>
#include <string>

namespace platform {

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
    // Appends the first `length` bytes to `out`; false when the file has
    // fewer (it shrank) or cannot be read.
    bool readStart(std::uint64_t length, std::string& out);
    // Gives the descriptor away (for a socket library that sends files);
    // the caller closes it. The file is no longer open here.
    int releaseDescriptor();

private:
    // Takes over an open descriptor (-1: none) if it is a regular file.
    static ReadableFile adopt(int fd);

    int m_fd = -1;
    std::uint64_t m_size = 0;
};

}  // namespace platform
