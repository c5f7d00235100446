#pragma once
// Helpers of GUI tests: the running test desktop, real input through
// xdotool, screenshots, and waiting while the event loop runs.
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include <vector>

#include <QObject>
#include <QPoint>

class QEvent;

namespace testsupport {
class GuiSession;
}

namespace guitest {

void setSession(testsupport::GuiSession* pSession);
testsupport::GuiSession& session();

// Runs the event loop until `condition` holds or `timeout` passes.
bool waitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds timeout = std::chrono::seconds(15));
// Runs the event loop for about `duration` (to let events settle).
void settle(std::chrono::milliseconds duration = std::chrono::milliseconds(100));

// xdotool with the given arguments, on the test desktop; its exit code.
int xdotool(const std::string& strArgs);
void mouseMove(QPoint global);
void mouseDown();
void mouseUp();
void click(QPoint global);
// A key by X keysym name ("F9", "Return", "Escape", "alt+F4").
void key(const std::string& strKeys);

// Saves the whole screen as <artifact dir>/<name>.png; its path.
std::string screenshot(const std::string& strName);

// The lines this process logs to channel `strChannel` ("log/<channel>.log"
// under the working directory) from the watch's start: the positive signal
// of a decision that shows nowhere else (a navigation dropped, a page
// button that opens nothing), to wait for before checking that nothing
// else happened.
// The releases of keys that reach this application from now on (any of its
// windows): a key released here has had its press handled, whatever took it.
class KeyReleases : public QObject {
public:
    KeyReleases();
    ~KeyReleases() override;
    bool seen(int nQtKey) const;

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    std::vector<int> m_keys;
};

class LogWatch {
public:
    explicit LogWatch(const std::string& strChannel);
    // The lines written since the start that contain `strText`.
    int count(const std::string& strText) const;

private:
    std::string m_strPath;
    std::size_t m_nStart = 0;
};

}  // namespace guitest
