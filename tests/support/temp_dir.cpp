/*
 * Creates a unique directory under /tmp with mkdtemp and resolves every relative name against it
 * for writing, reading and existence checks; the destructor removes the whole tree. Writes go
 * through open and write, retrying interrupted and short writes, and throw std::runtime_error with
 * the errno text on failure. Reads give "" for any file that cannot be opened.
 */
#include "tests/support/temp_dir.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace testsupport {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string pattern = "/tmp/kvtest-XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, so it needs a writable, NUL-terminated buffer of its
    // own.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data()))
        throw std::runtime_error(std::string("TempDir: mkdtemp failed: ") + std::strerror(errno));
    m_path = buf.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing; a tree that cannot be removed is
    // left where it is.
    fs::remove_all(m_path, ec);
}

std::string TempDir::file(const std::string& relative) const {
    return m_path + "/" + relative;
}

void TempDir::writeFile(const std::string& relative, const std::string& content) const {
    const fs::path target = file(relative);
    if (target.has_parent_path()) fs::create_directories(target.parent_path());
    // O_CLOEXEC: a child forked meanwhile by another thread must not keep the
    // file open for writing (that would make executing it fail).
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("TempDir: cannot write " + target.string() + ": " +
                                 std::strerror(errno));
    std::size_t done = 0;
    while (done < content.size()) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        // An interrupted write is retried with the same offset; a short write only advances
        // `done`, and the loop writes the rest.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int err = errno;
            ::close(fd);
            throw std::runtime_error("TempDir: write to " + target.string() +
                                     " failed: " + std::strerror(err));
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

std::string TempDir::readFile(const std::string& relative) const {
    std::ifstream in(file(relative), std::ios::binary);
    if (!in) return "";
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool TempDir::exists(const std::string& relative) const {
    std::error_code ec;
    return fs::exists(file(relative), ec);
}

}  // namespace testsupport
