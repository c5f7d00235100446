/*
 * Builds a private X desktop for GUI tests by spawning Xvfb, reading the display number it writes
 * to a pipe, and exporting DISPLAY. It then starts xcompmgr and, when asked, trayer. Every child
 * goes through spawn(), which asks the kernel to send SIGTERM when the parent dies. stop() ends a
 * child, waiting up to three seconds before SIGKILL, and the destructor stops the children in
 * reverse start order.
 */
#include "tests/support/gui_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "tests/support/wait.h"

namespace testsupport {

namespace {

// fork + exec with the child ending when the test ends; stdout/stderr to
// the null device unless `nKeepFd` >= 0 (that descriptor stays open).
int spawn(const std::vector<std::string>& argv, int nKeepFd = -1) {
    // The argument array is built before fork, so the child only has to call execvp with it.
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, the death signal would never come, so the
        // child exits at once.
        if (::getppid() != parent) ::_exit(127);
        int nNull = ::open("/dev/null", O_RDWR);
        if (nNull >= 0) {
            ::dup2(nNull, 0);
            ::dup2(nNull, 1);
            ::dup2(nNull, 2);
        }
        // Closes inherited descriptors up to 1023 except nKeepFd, so Xvfb keeps the pipe's write
        // end for -displayfd and no child holds the test's other sockets open.
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != nKeepFd) ::close(fd);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    return pid;
}

void stop(int& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    // waitpid with WNOHANG both checks and reaps, so an ended child leaves no zombie.
    bool bGone =
        waitUntil([&] { return ::waitpid(pid, nullptr, WNOHANG) == pid; }, std::chrono::seconds(3));
    if (!bGone) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    // Zero marks the slot empty, so a second stop() does nothing and the accessors report the
    // helper as gone.
    pid = 0;
}

bool alive(int pid) {
    // Returns true while the child runs; once it has exited this call reaps it.
    return pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0;
}

}  // namespace

GuiSession::GuiSession(int nWidth, int nHeight, bool bTrayHost) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("GuiSession: pipe");
    std::string strScreen = std::to_string(nWidth) + "x" + std::to_string(nHeight) + "x24";
    m_xvfbPid = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", strScreen,
                       "-nolisten", "tcp", "-ac", "+extension", "Composite"},
                      fds[1]);
    ::close(fds[1]);
    if (m_xvfbPid <= 0) {
        ::close(fds[0]);
        throw std::runtime_error("GuiSession: cannot start Xvfb");
    }
    // Xvfb writes the display number once it accepts clients.
    std::string strNumber;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') strNumber += c;
    ::close(fds[0]);
    if (strNumber.empty()) {
        stop(m_xvfbPid);
        throw std::runtime_error("GuiSession: Xvfb did not start");
    }
    m_display = ":" + strNumber;
    ::setenv("DISPLAY", m_display.c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");

    m_compositorPid = startHelper({"xcompmgr"});
    if (!bTrayHost) return;
    m_trayPid = startHelper({"trayer", "--edge", "bottom", "--align", "right", "--widthtype",
                             "pixel", "--width", "160", "--height", "32", "--transparent", "false",
                             "--SetDockType", "true"});
}

GuiSession::~GuiSession() {
    stop(m_trayPid);
    stop(m_compositorPid);
    stop(m_xvfbPid);
}

int GuiSession::startHelper(const std::vector<std::string>& argv) {
    int pid = spawn(argv);
    // Zero stands for a helper that could not run, which compositing() and trayHost() read as
    // absent.
    if (pid <= 0) return 0;
    // A helper that is not installed ends at once.
    if (waitUntil([&] { return !alive(pid); }, std::chrono::milliseconds(150))) return 0;
    return pid;
}

// The Chromium flags use overwrite 0, so flags already in the environment are kept, while the
// other two variables are always overwritten.
void setWebEngineTestEnvironment() {
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-dev-shm-usage", 0);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
}

std::string guiArtifactDir() {
    const char* pszDir = std::getenv("KV_GUI_ARTIFACTS");
    // An unset or empty variable falls back to the working directory.
    std::string strDir = pszDir && *pszDir ? pszDir : ".";
    ::mkdir(strDir.c_str(), 0755);
    return strDir;
}

}  // namespace testsupport
