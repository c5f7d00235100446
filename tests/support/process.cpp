#include "tests/support/process.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "tests/support/copy_file.h"
#include "tests/support/wait.h"

namespace testsupport {

namespace {

// A normal exit gives its code, a death by signal 9 gives -9, and any other status gives -1.
int decodeStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return -WTERMSIG(status);
    return -1;
}

// Where the child's standard stream `target` goes: the file, or /dev/null.
// Only async-signal-safe calls: runs between fork and exec.
bool redirect(const char* file, int target, int flags) {
    // The mode 0644 matters only when O_CREAT creates the file. If open already returned the
    // target descriptor, no dup2 is needed, and that descriptor must not be closed.
    int fd = ::open(file, flags, 0644);
    if (fd < 0) return false;
    if (fd != target) {
        if (::dup2(fd, target) < 0) return false;
        ::close(fd);
    }
    return true;
}

// What a child that could not start reports through the close-on-exec pipe.
struct ChildFailure {
    // 0 means no failure; a nonzero value is an index into kSteps.
    int step = 0;  // index into kSteps; the pipe closing without data means exec succeeded
    int error = 0;
};
// Entry i names the step that launch reports as failure.step == i. For example, 6 is the user
// switch and 5 is execv; entry 0 is never shown.
const char* const kSteps[] = {"",
                              "change to the directory",
                              "open the null device for input",
                              "open the output file",
                              "open the error file",
                              "execute",
                              "switch to the other user"};

// Reads until a whole ChildFailure has arrived or the pipe ends. A partial or empty read yields
// step 0, which launch treats as a started program. After a successful exec, the write end closes
// with nothing written.
ChildFailure readChildFailure(int fd) {
    ChildFailure failure;
    std::size_t got = 0;
    while (got < sizeof failure) {
        ssize_t n = ::read(fd, reinterpret_cast<char*>(&failure) + got, sizeof failure - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got == sizeof failure ? failure : ChildFailure{};
}

std::string realPath(const std::string& path) {
    char buf[PATH_MAX];
    // Falls back to the path as given when realpath fails, for example when the file is missing.
    if (!::realpath(path.c_str(), buf)) return path;
    return buf;
}

}  // namespace

// Example: a uid_map line "0 0 4294967295" contains 65534, but "0 1000 1" does not, since 65534 -
// 0 < 1 is false. Testing inside <= kOtherUser first keeps the unsigned subtraction from wrapping.
// An unreadable map gives the "does not exist" message.
std::string whyNoOtherUser() {
    if (::geteuid() != 0) return "switching to another user needs root";
    // In a user namespace only the mapped ids exist ("inside outside count").
    std::ifstream map("/proc/self/uid_map");
    unsigned long inside = 0, outside = 0, count = 0;
    while (map >> inside >> outside >> count) {
        if (inside <= kOtherUser && kOtherUser - inside < count) return "";
    }
    return "user " + std::to_string(kOtherUser) + " does not exist in this user namespace";
}

ChildProcess ChildProcess::start(const std::string& program, const std::vector<std::string>& args,
                                 const std::string& cwd, const std::string& outFile,
                                 const std::string& errFile) {
    return launch(program, args, cwd, outFile, errFile, -1);
}

ChildProcess ChildProcess::startAsOtherUser(const std::string& program,
                                            const std::vector<std::string>& args,
                                            const std::string& cwd) {
    const std::size_t slash = program.rfind('/');
    // Opens the program's directory to other users. slash > 0 skips a bare name and a file
    // directly under "/". A chmod failure is ignored.
    if (slash != std::string::npos && slash > 0) ::chmod(program.substr(0, slash).c_str(), 0755);
    return launch(program, args, cwd, "", "", kOtherUser);
}

ChildProcess ChildProcess::launch(const std::string& program, const std::vector<std::string>& args,
                                  const std::string& cwd, const std::string& outFile,
                                  const std::string& errFile, long uid) {
    // Everything the child needs is prepared before fork: other threads of
    // the test may hold allocator locks.
    std::vector<std::string> argStore;
    argStore.push_back(program);
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers point into argStore, which must not change size from here until execv.
    for (std::string& arg : argStore) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const std::string out = outFile.empty() ? "/dev/null" : outFile;
    const std::string err = errFile.empty() ? "/dev/null" : errFile;
    const int outFlags = O_WRONLY | O_CREAT | O_TRUNC;
    // Both streams into one file: open it once, the second is a copy.
    const bool sameFile = !outFile.empty() && outFile == errFile;

    // A copy of the program written just now may still be open for writing
    // in a child forked by another thread ("text file busy"): retry a while.
    for (int attempt = 0;; ++attempt) {
        // A fresh pipe is made on each attempt, because both ends are closed before any retry.
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0)
            throw std::runtime_error(std::string("ChildProcess: pipe failed: ") +
                                     std::strerror(errno));
        pid_t pid = ::fork();
        if (pid < 0) {
            int e = errno;
            ::close(pipeFds[0]);
            ::close(pipeFds[1]);
            throw std::runtime_error(std::string("ChildProcess: fork failed: ") + std::strerror(e));
        }
        if (pid == 0) {
            ::close(pipeFds[0]);
            ChildFailure failure;
            const auto id = static_cast<uid_t>(uid);
            // setgroups and setresgid run before setresuid, because once the user id is dropped
            // the group calls would be refused. chdir and the opens then run with the other user's
            // rights.
            if (uid >= 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(id, id, id) != 0 ||
                             ::setresuid(id, id, id) != 0))
                failure.step = 6;
            else if (::chdir(cwd.c_str()) != 0)
                failure.step = 1;
            else if (!redirect("/dev/null", 0, O_RDONLY))
                failure.step = 2;
            else if (!redirect(out.c_str(), 1, outFlags))
                failure.step = 3;
            else if (!(sameFile ? ::dup2(1, 2) == 2 : redirect(err.c_str(), 2, outFlags)))
                failure.step = 4;
            else {
                // The signal mask survives exec, so a mask inherited from the forking thread is
                // cleared here.
                sigset_t none;
                sigemptyset(&none);
                sigprocmask(SIG_SETMASK, &none, nullptr);
                ::execv(program.c_str(), argv.data());
                // execv returns only on failure.
                failure.step = 5;
            }
            // errno still holds the error of the call that failed. _exit skips atexit handlers and
            // stdio flushing of the state copied from the parent.
            failure.error = errno;
            ssize_t ignored = ::write(pipeFds[1], &failure, sizeof failure);
            (void)ignored;
            ::_exit(127);
        }
        ::close(pipeFds[1]);
        // Blocks until the child either execs or writes its failure.
        const ChildFailure failure = readChildFailure(pipeFds[0]);
        ::close(pipeFds[0]);
        if (failure.step == 0) {
            ChildProcess child;
            child.m_pid = pid;
            return child;
        }
        int status;
        // Reaps the failed child so it does not linger as a zombie.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        // ETXTBSY is retried up to 100 times with 20 ms between attempts, about 2 s in all; any
        // other failure throws at once.
        if (failure.step == 5 && failure.error == ETXTBSY && attempt < 100) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        throw std::runtime_error("ChildProcess: cannot start " + program + " in " + cwd +
                                 ": cannot " + kSteps[failure.step] + ": " +
                                 std::strerror(failure.error));
    }
}

ChildProcess ChildProcess::startStandIn(const std::string& dir, const std::string& name) {
    return standIn(dir, name, -1);
}

ChildProcess ChildProcess::startStandInAsOtherUser(const std::string& dir,
                                                   const std::string& name) {
    return standIn(dir, name, kOtherUser);
}

ChildProcess ChildProcess::standIn(const std::string& dir, const std::string& name, long uid) {
    const std::string path = dir + "/" + name;
    copyFile("/bin/sleep", path, 0755);
    if (uid >= 0) ::chmod(dir.c_str(), 0755);
    ChildProcess child = launch(path, {"3600"}, dir, "", "", uid);
    // Until exec has replaced the forked image, a lookup by name would miss
    // the process: wait for /proc to show the new executable.
    const std::string want = realPath(path);
    const std::string exeLink = "/proc/" + std::to_string(child.pid()) + "/exe";
    bool ready = waitUntil(
        [&] {
            char buf[PATH_MAX];
            ssize_t n = ::readlink(exeLink.c_str(), buf, sizeof buf - 1);
            return n > 0 && std::string(buf, static_cast<std::size_t>(n)) == want;
        },
        std::chrono::seconds(20));
    if (!ready) throw std::runtime_error("ChildProcess: stand-in " + path + " did not start");
    return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : m_pid(other.m_pid), m_status(other.m_status) {
    // A moved-from object has pid 0, so its destructor and kill() do nothing.
    other.m_pid = 0;
    other.m_status.reset();
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // Any child this object already owns is killed and reaped before it takes over the other
        // one.
        kill();
        m_pid = other.m_pid;
        m_status = other.m_status;
        other.m_pid = 0;
        other.m_status.reset();
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    kill();
}

bool ChildProcess::running() {
    // Once m_status is set, the pid was already reaped and is never waited on again, since it may
    // by then belong to another process.
    if (m_pid <= 0 || m_status) return false;
    int status;
    pid_t r = ::waitpid(m_pid, &status, WNOHANG);
    if (r == m_pid) {
        m_status = decodeStatus(status);
        return false;
    }
    if (r < 0 && errno == ECHILD) {
        // Reaped elsewhere; nothing more can be learnt about it.
        m_status = -1;
        return false;
    }
    return true;
}

std::optional<int> ChildProcess::waitExit(std::chrono::milliseconds timeout) {
    if (m_pid <= 0) return std::nullopt;
    // On timeout m_status is still empty, so nothing is returned; a child that exited earlier
    // returns its cached status at once.
    waitUntil([this] { return !running(); }, timeout);
    return m_status;
}

void ChildProcess::kill() {
    if (!running()) return;
    ::kill(m_pid, SIGKILL);
    int status;
    pid_t r;
    // Blocks until the child is reaped. If waitpid fails, the status is recorded as -SIGKILL.
    while ((r = ::waitpid(m_pid, &status, 0)) < 0 && errno == EINTR) {}
    m_status = r == m_pid ? decodeStatus(status) : -SIGKILL;
}

}  // namespace testsupport
