// The logging half of the library: channel files and the two console streams.

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/file.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "general/api.h"
#include "general/line_folder.h"
#include "general/log_line.h"

namespace general {

namespace {

const char kLogDirectory[] = "log";
// A channel file is started afresh before it would pass this size; the
// lines before go to "<channel>.log.1", which replaces any older one.
const off_t kMaxLogFileBytes = 8 * 1024 * 1024;

std::mutex& outputMutex() {
    static std::mutex mutex;
    return mutex;
}

int openChannelFile(const std::string& path) {
    const int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC;
    int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0 && errno == ENOENT) {
        ::mkdir(kLogDirectory, 0755);  // may race with another process: fine
        fd = ::open(path.c_str(), flags, 0644);
    }
    return fd;
}

// Opens the channel file, first moving it aside when `incoming` more bytes
// would take it past the size limit. Other processes may log to the same
// channel: the check and the move happen under a lock on the file, and a
// file another process moved aside meanwhile is let go for the new one.
int openChannel(const std::string& path, size_t incoming) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = openChannelFile(path);
        if (fd < 0) return fd;
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 ||
            opened.st_size + static_cast<off_t>(incoming) <= kMaxLogFileBytes ||
            opened.st_size == 0)
            return fd;
        ::flock(fd, LOCK_EX);
        struct stat named {};
        const bool current = ::stat(path.c_str(), &named) == 0 && named.st_ino == opened.st_ino &&
                             named.st_dev == opened.st_dev;
        if (current) ::rename(path.c_str(), (path + ".1").c_str());
        ::flock(fd, LOCK_UN);
        ::close(fd);
    }
    return openChannelFile(path);
}

// The whole line in one write: with O_APPEND the line lands at the end of
// the file as one piece, also when other processes log to the same channel.
void writeAll(int fd, const std::string& line) {
    const char* data = line.data();
    size_t left = line.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
}

std::string formatOrEmpty(const char* format, va_list args) {
    try {
        return formatLine(format, args);
    } catch (...) {
        return std::string();
    }
}

// Appends one stamped line to the channel's file; the caller holds the
// output lock.
void appendLine(const std::string& channelFile, const std::string& text) {
    const std::string line = timeStamp() + text + "\n";
    const std::string path = std::string(kLogDirectory) + "/" + channelFile + ".log";
    const int fd = openChannel(path, line.size());
    if (fd < 0) return;
    writeAll(fd, line);
    ::close(fd);
}

// The repeated lines of this process. The counts they still owe are
// written when the process ends normally; the object itself stays, so a
// thread that logs during the exit still finds it.
class Folding {
public:
    // Writes `text` to the channel's file unless it is a copy held back;
    // the caller holds the output lock.
    void write(const std::string& channelFile, const std::string& text) {
        const LineFolder::Clock::time_point now = LineFolder::Clock::now();
        writeOwed(now, false);
        std::string line;
        if (m_folder.admit(channelFile, text, now, line)) appendLine(channelFile, line);
    }

    // The caller holds the output lock.
    void writeOwed(LineFolder::Clock::time_point now, bool everything) {
        for (const auto& owed : m_folder.drain(now, everything))
            appendLine(owed.first, owed.second);
    }

private:
    LineFolder m_folder;
};

void writeEveryOwedLine();

Folding& folding() {
    static Folding* instance = [] {
        outputMutex();  // made first: still there when the exit handler runs
        Folding* made = new Folding;
        std::atexit(writeEveryOwedLine);
        return made;
    }();
    return *instance;
}

void writeEveryOwedLine() {
    try {
        Folding& fold = folding();
        std::lock_guard<std::mutex> lock(outputMutex());
        fold.writeOwed(LineFolder::Clock::now(), true);
    } catch (...) {}
}

void writeConsole(FILE* stream, const char* format, va_list args) {
    try {
        std::string line = formatOrEmpty(format, args);
        line += '\n';
        std::lock_guard<std::mutex> lock(outputMutex());
        std::fwrite(line.data(), 1, line.size(), stream);
        std::fflush(stream);
    } catch (...) {
        // Output never fails its caller.
    }
}

}  // namespace

void outputstring(const char* channel, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = formatOrEmpty(format, args);
    va_end(args);
    try {
        const std::string channelFile = channelFileName(channel);
        Folding& fold = folding();
        std::lock_guard<std::mutex> lock(outputMutex());
        fold.write(channelFile, text);
    } catch (...) {
        // Logging never fails its caller.
    }
}

void outputstdout(const char* format, ...) {
    va_list args;
    va_start(args, format);
    writeConsole(stdout, format, args);
    va_end(args);
}

void outputstderror(const char* format, ...) {
    va_list args;
    va_start(args, format);
    writeConsole(stderr, format, args);
    va_end(args);
}

}  // namespace general
