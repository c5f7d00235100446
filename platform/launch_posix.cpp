#include "platform/launch.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace platform {

namespace {

std::vector<char*> argumentVector(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    return argv;
}

}  // namespace

Status replaceProcess(const std::string& path, const std::vector<std::string>& args,
                      const std::string& workingDirectory) {
    if (::chdir(workingDirectory.c_str()) != 0)
        return Status::lastSystemError("chdir " + workingDirectory);
    std::vector<char*> argv = argumentVector(args);
    ::execv(path.c_str(), argv.data());
    return Status::lastSystemError("execute " + path);
}

bool notifyDesktop(const std::string& summary, const std::string& body) {
    std::vector<char*> argv =
        argumentVector({"notify-send", "--app-name=Kestavar", "--icon=kestavar", summary, body});
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "notify-send", nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace platform
