// The logging half of the library: channel files and the two console streams.

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "general/api.h"
#include "general/log_line.h"

namespace general {

namespace {

const char kLogDirectory[] = "log";

std::mutex& outputMutex() {
    static std::mutex mutex;
    return mutex;
}

int openChannel(const std::string& path) {
    const int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC;
    int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0 && errno == ENOENT) {
        ::mkdir(kLogDirectory, 0755);  // may race with another process: fine
        fd = ::open(path.c_str(), flags, 0644);
    }
    return fd;
}

// The whole line in one write: with O_APPEND the line lands at the end of
// the file as one piece, also when other processes log to the same channel.
void writeAll(int fd, const std::string& line) {
    const char* data = line.data();
    size_t left = line.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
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

void writeConsole(FILE* stream, const std::string& text) {
    std::string line = text;
    line += '\n';
    std::lock_guard<std::mutex> lock(outputMutex());
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
}

}  // namespace

void outputstring(const char* channel, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = formatOrEmpty(format, args);
    va_end(args);
    try {
        const std::string line = timeStamp() + text + "\n";
        const std::string path = std::string(kLogDirectory) + "/" + channelFileName(channel) + ".log";
        std::lock_guard<std::mutex> lock(outputMutex());
        const int fd = openChannel(path);
        if (fd < 0)
            return;
        writeAll(fd, line);
        ::close(fd);
    } catch (...) {
        // Logging never fails its caller.
    }
}

void outputstdout(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = formatOrEmpty(format, args);
    va_end(args);
    try {
        writeConsole(stdout, text);
    } catch (...) {
    }
}

void outputstderror(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = formatOrEmpty(format, args);
    va_end(args);
    try {
        writeConsole(stderr, text);
    } catch (...) {
    }
}

}  // namespace general
