/*
 * Copies one file into a freshly created target with the given mode. Any failed step throws
 * std::runtime_error naming the step, the path and the errno text.
 */
#include "tests/support/copy_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace testsupport {

namespace {

std::string describe(const std::string& what, const std::string& path) {
    return "copyFile: " + what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

void copyFile(const std::string& from, const std::string& to, mode_t mode) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) throw std::runtime_error(describe("cannot open", from));
    // Replace rather than overwrite: an existing target may be running.
    ::unlink(to.c_str());
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (out < 0) {
        // The message is built before close() because describe reads errno, which close could
        // change.
        std::string msg = describe("cannot create", to);
        ::close(in);
        throw std::runtime_error(msg);
    }
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        // An interrupted read is retried rather than reported.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            std::string msg = describe("cannot read", from);
            ::close(in);
            ::close(out);
            throw std::runtime_error(msg);
        }
        if (n == 0) break;
        ssize_t done = 0;
        while (done < n) {
            ssize_t w = ::write(out, buf + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            // A write of 0 bytes counts as failure too, so the loop cannot spin without progress.
            if (w <= 0) {
                std::string msg = describe("cannot write", to);
                ::close(in);
                ::close(out);
                throw std::runtime_error(msg);
            }
            done += w;
        }
    }
    ::close(in);
    // fchmod sets the exact mode, which open's mode argument does not guarantee because the umask
    // filters it. A failing close is reported as well.
    if (::fchmod(out, mode) != 0 || ::close(out) != 0)
        throw std::runtime_error(describe("cannot finish", to));
}

}  // namespace testsupport
