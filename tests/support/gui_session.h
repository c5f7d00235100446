#pragma once
// GuiSession: a desktop of its own for a GUI test. Starts Xvfb on a display
// number it picks itself (-displayfd: never one in use), a compositing
// manager (xcompmgr: translucent windows look translucent) and a tray host
// (trayer), and points DISPLAY at it. Everything it started ends with it.
// Throws std::runtime_error naming the step when Xvfb cannot be started; a
// missing xcompmgr or trayer leaves the session without it.
#include <string>
#include <vector>

namespace testsupport {

class GuiSession {
public:
    GuiSession(int nWidth = 1920, int nHeight = 1080, bool bTrayHost = true);
    ~GuiSession();
    GuiSession(const GuiSession&) = delete;
    GuiSession& operator=(const GuiSession&) = delete;

    // ":<n>"
    const std::string& display() const { return m_display; }
    bool compositing() const { return m_compositorPid > 0; }
    bool trayHost() const { return m_trayPid > 0; }

private:
    int startHelper(const std::vector<std::string>& argv);

    std::string m_display;
    int m_xvfbPid = 0;
    int m_compositorPid = 0;
    int m_trayPid = 0;
};

// The test's settings for Qt WebEngine under a test desktop: Chromium's
// sandbox off (tests may run as root), no GPU. Only for tests.
void setWebEngineTestEnvironment();

// The folder for screenshots and other artifacts of GUI tests
// (KV_GUI_ARTIFACTS, else the working directory), created when missing.
std::string guiArtifactDir();

}  // namespace testsupport
