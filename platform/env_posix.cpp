// Env for Linux and other POSIX systems.

#include "platform/env.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {
namespace {

#ifdef SYS_pidfd_open
constexpr long kSysPidfdOpen = SYS_pidfd_open;
#else
constexpr long kSysPidfdOpen = 434;  // the same number on every architecture
#endif

// Seconds from 1601-01-01 to 1970-01-01.
constexpr std::uint64_t kEpochDifferenceSeconds = 11644473600ULL;

// Target of the link at `path`, or "" when it cannot be read. readlink neither terminates nor
// reports truncation, so a result that fills the buffer counts as possibly cut off and the buffer
// doubles: a 300-byte target gives 256 on the first try, then 300 in a 512-byte buffer.
std::string readLink(const std::string& path) {
    std::string target(256, '\0');
    for (;;) {
        ssize_t n = ::readlink(path.c_str(), &target[0], target.size());
        if (n < 0) return std::string();
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

// Full path of the executable of a running process, "" when it cannot be
// read (kernel threads, processes that just ended, and, without the rights
// to look, processes of other users).
std::string executablePath(ProcessId pid) {
    std::string target = readLink("/proc/" + std::to_string(pid) + "/exe");
    // A program whose file was replaced while it runs (an update) is still
    // that program.
    static const std::string kDeleted = " (deleted)";
    // The kernel appends this suffix to the link of a file that is gone; the length check leaves a
    // path that is nothing but the suffix alone.
    if (target.size() > kDeleted.size() &&
        target.compare(target.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0) {
        target.resize(target.size() - kDeleted.size());
    }
    return target;
}

// Whether process `pid` runs with our real user id. The "Uid:" line of its
// status lists the real, effective, saved and file-system ids, in that
// order.
bool runsAsUs(ProcessId pid) {
    const int fd =
        ::open(("/proc/" + std::to_string(pid) + "/status").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // At most 4095 bytes are read, leaving room for the terminator; a Uid line beyond them is not
    // found and the answer is false.
    char buffer[4096];
    std::size_t length = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer + length, sizeof buffer - 1 - length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        length += static_cast<std::size_t>(n);
        if (length == sizeof buffer - 1) break;
    }
    ::close(fd);
    buffer[length] = '\0';
    // The leading newline anchors the match to the start of a line.
    const char* line = std::strstr(buffer, "\nUid:");
    if (!line) return false;
    char* end = nullptr;
    errno = 0;
    // strtoul skips the whitespace after "Uid:" and stops after the first number, the real id;
    // `end` still at the start means no digits.
    const unsigned long realUid = std::strtoul(line + 5, &end, 10);
    return end != line + 5 && errno == 0 && realUid == static_cast<unsigned long>(::getuid());
}

// Whether `pid` is a process of ours whose executable is named `exeName`,
// with the executable's directory (ending in a separator) in `directory`.
bool isOurProgram(ProcessId pid, const std::string& exeName, std::string* directory = nullptr) {
    const std::string path = executablePath(pid);
    // Everything after the last '/' is compared byte for byte, so matching is exact and
    // case-sensitive; an unreadable link gives "", which matches no non-empty name.
    const std::size_t slash = path.rfind('/');
    if (path.compare(slash == std::string::npos ? 0 : slash + 1, std::string::npos, exeName) != 0)
        return false;
    // Checked after the name: reading the status costs more than the link.
    if (!runsAsUs(pid)) return false;
    // The directory keeps its trailing '/' so it compares directly with resolvedDirectory's
    // result.
    if (directory)
        *directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    return true;
}

// `path` with links resolved, ending in a separator; "" when it cannot be
// resolved.
std::string resolvedDirectory(const std::string& path) {
    // realpath fails for paths that do not exist, so a missing directory yields "" and the caller
    // finds nothing.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return std::string();
    std::string result = resolved;
    std::free(resolved);
    if (result.empty() || result.back() != '/') result += '/';
    return result;
}

// Ids from the numeric entry names of /proc, sorted ascending, so each lookup returns the
// lowest-numbered match. A name must start with 1–9 and be all digits, which skips ".", ".." and
// "self"; values above 32 bits are dropped.
std::vector<ProcessId> runningProcesses() {
    std::vector<ProcessId> pids;
    DIR* dir = ::opendir("/proc");
    if (!dir) return pids;
    while (dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (*name < '1' || *name > '9') continue;
        char* end = nullptr;
        unsigned long pid = std::strtoul(name, &end, 10);
        if (*end == '\0' && pid <= 0xFFFFFFFFUL) pids.push_back(static_cast<ProcessId>(pid));
    }
    ::closedir(dir);
    std::sort(pids.begin(), pids.end());
    return pids;
}

// Closes every descriptor from `first` on except `keep`. close_range handles the two ranges around
// `keep`; when the second call fails, the loop closes one by one up to the descriptor limit.
void closeDescriptorsFrom(int first, int keep) {
    // Async-signal-safe: runs between fork and exec.
#ifdef SYS_close_range
    if (keep > first) ::syscall(SYS_close_range, first, keep - 1, 0);
    if (::syscall(SYS_close_range, keep + 1, ~0U, 0) == 0) return;
#endif
    long max = ::sysconf(_SC_OPEN_MAX);
    for (int fd = first; fd < max; ++fd) {
        if (fd != keep) ::close(fd);
    }
}

// Owns the descriptor whose flock is the lock; destruction closes it and so releases the lock.
// Copies are deleted so it is closed once.
class PosixFileLock final : public Env::FileLock {
public:
    explicit PosixFileLock(int fd) : m_fd(fd) {}
    ~PosixFileLock() override { ::close(m_fd); }
    PosixFileLock(const PosixFileLock&) = delete;
    PosixFileLock& operator=(const PosixFileLock&) = delete;

private:
    int m_fd;
};

// Processes are found through /proc, watched through process descriptors and started detached by a
// double fork; text is converted between UTF-8 and UTF-16 by hand.
class PosixEnv final : public Env {
public:
    // "./" when the link has no '/', which includes a link that cannot be read.
    std::string programDirectory() override {
        std::string self = readLink("/proc/self/exe");
        std::size_t slash = self.rfind('/');
        return slash == std::string::npos ? std::string("./") : self.substr(0, slash + 1);
    }

    std::string currentDirectory() override {
        // A longer working directory makes getcwd fail and the result "".
        std::string dir(4096, '\0');
        if (!::getcwd(&dir[0], dir.size())) return std::string();
        dir.resize(std::char_traits<char>::length(dir.c_str()));
        return dir;
    }

    Status setCurrentDirectory(const std::string& path) override {
        if (::chdir(path.c_str()) != 0) return Status::lastSystemError("chdir " + path);
        return Status();
    }

    // First process in ascending id order that runs as our real user with an executable named
    // exactly `exeName`; 0 when there is none or the name is empty.
    ProcessId findProcessByName(const std::string& exeName) override {
        if (exeName.empty()) return 0;
        for (ProcessId pid : runningProcesses()) {
            if (isOurProgram(pid, exeName)) return pid;
        }
        return 0;
    }

    // The executable must also lie in `directory` itself, compared after resolution: links are
    // followed, a trailing '/' is optional, and neither a subdirectory nor a parent matches.
    ProcessId findProcessInDirectory(const std::string& exeName,
                                     const std::string& directory) override {
        if (exeName.empty()) return 0;
        const std::string wanted = resolvedDirectory(directory);
        if (wanted.empty()) return 0;
        std::string found;
        for (ProcessId pid : runningProcesses()) {
            if (isOurProgram(pid, exeName, &found) && found == wanted) return pid;
        }
        return 0;
    }

    bool processHasName(ProcessId pid, const std::string& exeName) override {
        return pid != 0 && !exeName.empty() && isOurProgram(pid, exeName);
    }

    ProcessId currentProcessId() override { return static_cast<ProcessId>(::getpid()); }

    ProcessWatch watchProcess(ProcessId pid) override {
        // pid_t is a signed int, so 0 and larger ids are refused without a call.
        if (pid == 0 || pid > static_cast<ProcessId>(INT32_MAX)) return kNoProcessWatch;
        // A process descriptor: readable once the process has ended; always
        // closed on exec. Kernels before 5.3 refuse it with ENOSYS.
        const long fd = ::syscall(kSysPidfdOpen, static_cast<pid_t>(pid), 0);
        return fd < 0 ? kNoProcessWatch : static_cast<ProcessWatch>(fd);
    }

    // poll with a zero timeout only looks and consumes nothing, so repeated calls give the same
    // answer until the end. A negative watch counts as ended.
    bool processEnded(ProcessWatch watch) override {
        if (watch < 0) return true;
        pollfd entry{watch, POLLIN, 0};
        for (;;) {
            const int ready = ::poll(&entry, 1, 0);
            if (ready == 0) return false;
            if (ready < 0 && errno == EINTR) continue;
            // Readable, or a descriptor that can no longer be asked: either
            // way the caller has to look the process up again.
            return true;
        }
    }

    void closeProcessWatch(ProcessWatch watch) override {
        if (watch >= 0) ::close(watch);
    }

    // Returns true only when the program's exec succeeded, as reported through the pipe; the
    // program gets /dev/null for 0–2, default signal handling and an empty signal mask.
    bool startProgram(const std::string& name) override {
        // Everything the children touch is prepared before fork: after it,
        // only async-signal-safe calls are allowed.
        const std::string path = programDirectory() + name;
        std::string arg0 = name;
        char* argv[] = {&arg0[0], nullptr};

        // The grandchild writes its errno here if exec fails; O_CLOEXEC closes the write end on a
        // successful exec, so the parent then sees end of file.
        int report[2];
        if (::pipe2(report, O_CLOEXEC) != 0) return false;

        pid_t child = ::fork();
        if (child < 0) {
            ::close(report[0]);
            ::close(report[1]);
            return false;
        }
        if (child == 0) {
            // Intermediate child: new session, then hand the program to a
            // grandchild and leave, so that init adopts and reaps it.
            ::setsid();
            // The intermediate child exits at once, 0 after a successful fork and 1 otherwise; the
            // grandchild is in the new session but is not its leader.
            pid_t grandchild = ::fork();
            if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);

            int devNull = ::open("/dev/null", O_RDWR);
            if (devNull >= 0) {
                ::dup2(devNull, 0);
                ::dup2(devNull, 1);
                ::dup2(devNull, 2);
            }
            closeDescriptorsFrom(3, report[1]);
            struct sigaction dfl {};
            dfl.sa_handler = SIG_DFL;
            for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);

            ::execv(path.c_str(), argv);
            // Only reached when execv failed: the errno goes to the parent and 127 ends the
            // grandchild.
            int error = errno;
            ssize_t ignored = ::write(report[1], &error, sizeof error);
            (void)ignored;
            ::_exit(127);
        }

        ::close(report[1]);
        // Reaping the intermediate child leaves no zombie, and its exit status tells whether the
        // second fork worked.
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
        int error = 0;
        ssize_t n;
        // With the parent's write end closed, read returns 0 once every write end is gone and
        // sizeof error bytes when exec failed.
        while ((n = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {}
        ::close(report[0]);
        // A missing program makes execv fail, n equals sizeof error and the result is false; a
        // failed second fork gives exit status 1 and false.
        return n == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    bool stopProcess(ProcessId pid) override {
        if (pid == 0) return false;
        // True means the signal was sent, not that the process has ended or been reaped.
        return ::kill(static_cast<pid_t>(pid), SIGKILL) == 0;
    }

    ModuleHandle loadModule(const std::string& name) override {
        // A path containing '/' keeps dlopen from searching the system paths; RTLD_NOW makes
        // unresolved symbols fail the load here.
        const std::string path = programDirectory() + "lib" + name + ".so";
        return ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }

    void* moduleSymbol(ModuleHandle module, const char* symbol) override {
        return module ? ::dlsym(module, symbol) : nullptr;
    }

    void unloadModule(ModuleHandle module) override {
        if (module) ::dlclose(module);
    }

    bool isDirectory(const std::string& path) override {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }

    Status createDirectory(const std::string& path) override {
        if (::mkdir(path.c_str(), 0777) != 0) return Status::lastSystemError("mkdir " + path);
        return Status();
    }

    Status deleteFile(const std::string& path) override {
        if (::unlink(path.c_str()) != 0) return Status::lastSystemError("unlink " + path);
        return Status();
    }

    Status renameFile(const std::string& from, const std::string& to) override {
        if (::rename(from.c_str(), to.c_str()) != 0)
            return Status::lastSystemError("rename " + from + " " + to);
        return Status();
    }

    Status copyPermissions(const std::string& from, const std::string& to) override {
        struct stat st {};
        if (::stat(from.c_str(), &st) != 0) return Status::lastSystemError("stat " + from);
        // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
        if (::chmod(to.c_str(), st.st_mode & 07777) != 0)
            return Status::lastSystemError("chmod " + to);
        return Status();
    }

    Status markProgram(const std::string& path) override {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return Status::lastSystemError("stat " + path);
        // Execute where read is allowed: r-- becomes r-x, --- stays.
        const mode_t mode = st.st_mode & 07777;
        // Each read bit shifted right by two lands on the same class's execute bit: 0644 has read
        // bits 0444, giving 0111, so the file becomes 0755.
        const mode_t execute = (mode & (S_IRUSR | S_IRGRP | S_IROTH)) >> 2;
        if (::chmod(path.c_str(), mode | execute) != 0)
            return Status::lastSystemError("chmod " + path);
        return Status();
    }

    std::unique_ptr<FileLock> tryLockFile(const std::string& path) override {
        // flock: held by the open file, so a second lock of this process
        // conflicts too, and the system lets go when the holder ends.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        // O_NOFOLLOW refuses a link as last component; a missing parent directory also fails here.
        if (fd < 0) return nullptr;
        int result;
        do {
            // LOCK_NB makes a held lock fail at once instead of waiting.
            result = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (result != 0 && errno == EINTR);
        if (result != 0) {
            ::close(fd);
            return nullptr;
        }
        return std::make_unique<PosixFileLock>(fd);
    }

    Status listDirectory(const std::string& path, std::vector<DirectoryEntry>& entries) override {
        // Cleared even on failure. Every name readdir yields is kept, "." and ".." included.
        entries.clear();
        DIR* dir = ::opendir(path.c_str());
        if (!dir) return Status::lastSystemError("opendir " + path);
        while (dirent* entry = ::readdir(dir)) {
            DirectoryEntry item;
            item.name = entry->d_name;
            // When d_type is unknown, lstat decides, so a link to a directory counts as no
            // directory, as DT_LNK does.
            if (entry->d_type == DT_UNKNOWN) {
                struct stat st {};
                std::string full = path + "/" + item.name;
                item.isDirectory = ::lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
            } else {
                item.isDirectory = entry->d_type == DT_DIR;
            }
            entries.push_back(std::move(item));
        }
        ::closedir(dir);
        return Status();
    }

    std::uint64_t systemTimeAsFileTime() override {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        // 100 ns units since 1601: tv_sec 0 and tv_nsec 0 give 11644473600 * 10000000 =
        // 116444736000000000.
        std::uint64_t seconds = static_cast<std::uint64_t>(now.tv_sec) + kEpochDifferenceSeconds;
        return seconds * 10000000ULL + static_cast<std::uint64_t>(now.tv_nsec) / 100;
    }

    // Any malformed input makes the whole result "", so "" does not tell empty input from bad
    // input.
    std::u16string toWide(const std::string& narrow) override {
        std::u16string wide;
        wide.reserve(narrow.size());
        const auto* p = reinterpret_cast<const unsigned char*>(narrow.data());
        const auto* end = p + narrow.size();
        while (p < end) {
            char32_t cp;
            int extra;
            unsigned char lead = *p++;
            if (lead < 0x80) {
                cp = lead;
                extra = 0;
            } else if ((lead & 0xE0) == 0xC0) {
                // "\xC3\xA9": lead 0xC3 gives 0x03 and one continuation, 0xA9, whose low six bits
                // 0x29 make (0x03 << 6) | 0x29 = 0xE9.
                cp = lead & 0x1F;
                extra = 1;
            } else if ((lead & 0xF0) == 0xE0) {
                cp = lead & 0x0F;
                extra = 2;
            } else if ((lead & 0xF8) == 0xF0) {
                cp = lead & 0x07;
                extra = 3;
            } else {
                return std::u16string();
            }
            if (end - p < extra) return std::u16string();
            for (int i = 0; i < extra; ++i) {
                if ((p[i] & 0xC0) != 0x80) return std::u16string();
                cp = (cp << 6) | (p[i] & 0x3F);
            }
            p += extra;
            // Smallest code point for each length; anything below it fits in fewer bytes.
            static const char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
            if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
                return std::u16string();  // overlong, out of range or a surrogate
            }
            if (cp >= 0x10000) {
                // U+1F3AE minus 0x10000 is 0xF3AE; its top ten bits 0x3C give 0xD83C and its low
                // ten bits 0x3AE give 0xDFAE.
                cp -= 0x10000;
                wide.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
                wide.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
            } else {
                wide.push_back(static_cast<char16_t>(cp));
            }
        }
        if (!wide.empty() && wide.front() == u'\uFEFF') wide.erase(0, 1);
        return wide;
    }

    // An unpaired surrogate of either kind makes the whole result "".
    std::string toNarrow(const std::u16string& wide) override {
        std::string narrow;
        narrow.reserve(wide.size());
        for (std::size_t i = 0; i < wide.size(); ++i) {
            char32_t cp = wide[i];
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                if (i + 1 >= wide.size() || wide[i + 1] < 0xDC00 || wide[i + 1] > 0xDFFF) {
                    return std::string();
                }
                // The index moves past the low surrogate: 0xD83C, 0xDFAE give 0x10000 + (0x3C <<
                // 10) + 0x3AE = 0x1F3AE.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (wide[++i] - 0xDC00);
            } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                return std::string();
            }
            // A pair yields at most 0x10FFFF, so the four-byte lead byte stays at or below 0xF4.
            if (cp < 0x80) {
                narrow.push_back(static_cast<char>(cp));
            } else if (cp < 0x800) {
                narrow.push_back(static_cast<char>(0xC0 | (cp >> 6)));
                narrow.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
            } else if (cp < 0x10000) {
                narrow.push_back(static_cast<char>(0xE0 | (cp >> 12)));
                narrow.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
                narrow.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
            } else {
                narrow.push_back(static_cast<char>(0xF0 | (cp >> 18)));
                narrow.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
                narrow.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
                narrow.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
            }
        }
        return narrow;
    }

    void releaseFreeMemory() override { ::malloc_trim(0); }

    void resetBrowserEmulation(const std::string&) override {
        // The embedded browser keeps no per-program emulation settings in a
        // system store on this platform: there is nothing to remove.
    }
};

}  // namespace

// One PosixEnv for the whole program, built on first use; C++ makes that first construction
// thread-safe.
Env& Env::get() {
    static PosixEnv env;
    return env;
}

}  // namespace platform
