/*
 * Starts other programs for the starter. replaceProcess moves into the working directory and then
 * overlays the process with execv. notifyDesktop spawns notify-send, found on the search path,
 * with its error output sent to /dev/null and waits for it.
 */
#include "platform/launch.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace platform {

namespace {

// The pointers point into the strings of `args`, so the vector is valid only while `args` lives
// unchanged. The closing null is what exec expects.
std::vector<char*> argumentVector(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    return argv;
}

}  // namespace

Status replaceProcess(const std::string& path, const std::vector<std::string>& args,
                      const std::string& workingDirectory) {
    // Done before exec, so a failed exec still leaves the process in the new directory.
    if (::chdir(workingDirectory.c_str()) != 0)
        return Status::lastSystemError("chdir " + workingDirectory);
    std::vector<char*> argv = argumentVector(args);
    ::execv(path.c_str(), argv.data());
    return Status::lastSystemError("execute " + path);
}

bool notifyDesktop(const std::string& summary, const std::string& body) {
    const std::vector<std::string> args{"notify-send", "--app-name=Kestavar", "--icon=kestavar",
                                        summary, body};
    std::vector<char*> argv = argumentVector(args);
    // The caller has said it all on the error output already; notify-send's
    // own complaints (no session bus) would only add noise there.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawnp searches the path and reports failure through its result, not errno.
    const int error = ::posix_spawnp(&pid, "notify-send", &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    // Only an exit code of 0 counts as shown. An end by a signal gives false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace platform
