#pragma once
// Child processes for tests: the real programs, and stand-ins that carry a
// given executable name (a copy of /bin/sleep under that name).
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// The user tests run programs as when they need another user of the
// machine: "nobody".
constexpr unsigned kOtherUser = 65534;
// Why this process cannot start programs as kOtherUser, "" when it can: that
// takes root, with that user id known in this user namespace.
std::string whyNoOtherUser();

class ChildProcess {
public:
    // Starts `program` (a path; a relative one is taken from `cwd`) with
    // `args` in the working directory `cwd`. Standard output and error go to
    // the files `outFile` / `errFile` when given (truncated; the same name
    // twice gives one file with both), else to the null device. Throws
    // std::runtime_error naming the step when the program cannot be started.
    static ChildProcess start(const std::string& program, const std::vector<std::string>& args,
                              const std::string& cwd, const std::string& outFile = "",
                              const std::string& errFile = "");
    // A copy of /bin/sleep named `name` in `dir`, sleeping for an hour.
    static ChildProcess startStandIn(const std::string& dir, const std::string& name);

    // As start and startStandIn, but run as user and group kOtherUser, with
    // no supplementary groups (see whyNoOtherUser). The directory of the
    // program is opened to that user (mode 0755); its parents must be
    // reachable. Output goes to the null device.
    static ChildProcess startAsOtherUser(const std::string& program,
                                         const std::vector<std::string>& args,
                                         const std::string& cwd);
    static ChildProcess startStandInAsOtherUser(const std::string& dir, const std::string& name);

    ChildProcess() = default;
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ~ChildProcess();  // kills and reaps a process still running

    int pid() const { return m_pid; }
    bool running();
    // Exit code, or -signal when killed by a signal; nothing on timeout.
    std::optional<int> waitExit(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    void kill();  // SIGKILL and reap

private:
    // uid < 0: our own user.
    static ChildProcess launch(const std::string& program, const std::vector<std::string>& args,
                               const std::string& cwd, const std::string& outFile,
                               const std::string& errFile, long uid);
    static ChildProcess standIn(const std::string& dir, const std::string& name, long uid);

    int m_pid = 0;
    std::optional<int> m_status;
};

}  // namespace testsupport
