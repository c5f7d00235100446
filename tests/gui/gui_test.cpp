/*
 * Helpers for GUI tests that drive a running Qt application from outside. Input goes through the
 * xdotool command, and each call pumps Qt events for a moment afterwards so the application takes
 * in the X events before the next step. waitFor and settle wait while still processing events,
 * KeyReleases records key releases that come from the window system, and LogWatch counts log lines
 * written after it was created. setSession must be called before session().
 */
#include "tests/gui/gui_test.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPixmap>
#include <QScreen>
#include <QThread>

#include "tests/support/gui_session.h"

namespace guitest {

namespace {
testsupport::GuiSession* g_pSession = nullptr;
}

void setSession(testsupport::GuiSession* pSession) {
    g_pSession = pSession;
}
testsupport::GuiSession& session() {
    // Dereferences whatever pointer setSession stored.
    return *g_pSession;
}

// The condition is checked before any wait, so one that already holds returns true at once;
// between checks, events are processed so the condition can depend on work in the Qt event loop.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeout.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

void settle(std::chrono::milliseconds duration) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < duration.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

// Output is discarded and the raw std::system status is returned; the 60 ms settle runs whether or
// not the command succeeded.
int xdotool(const std::string& strArgs) {
    std::string strCommand = "xdotool " + strArgs + " >/dev/null 2>&1";
    int nStatus = std::system(strCommand.c_str());
    // The X server has the events; let the application take them.
    settle(std::chrono::milliseconds(60));
    return nStatus;
}

void mouseMove(QPoint global) {
    xdotool("mousemove " + std::to_string(global.x()) + " " + std::to_string(global.y()));
}
void mouseDown() {
    xdotool("mousedown 1");
}
void mouseUp() {
    xdotool("mouseup 1");
}
// The pointer is moved first, so the click lands at `global` and not wherever the pointer already
// was.
void click(QPoint global) {
    mouseMove(global);
    xdotool("click 1");
}
void key(const std::string& strKeys) {
    xdotool("key " + strKeys);
}

// The path is returned even when there is no primary screen and nothing was saved.
std::string screenshot(const std::string& strName) {
    std::string strPath = testsupport::guiArtifactDir() + "/" + strName + ".png";
    QScreen* pScreen = QGuiApplication::primaryScreen();
    if (pScreen) pScreen->grabWindow(0).save(QString::fromStdString(strPath));
    return strPath;
}

namespace {
std::string readAll(const std::string& strPath) {
    std::ifstream in(strPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
}  // namespace

// Requires a QCoreApplication instance; the filter sees events sent to every object in the
// application.
KeyReleases::KeyReleases() {
    QCoreApplication::instance()->installEventFilter(this);
}
KeyReleases::~KeyReleases() {
    QCoreApplication::instance()->removeEventFilter(this);
}
bool KeyReleases::seen(int nQtKey) const {
    return std::find(m_keys.begin(), m_keys.end(), nQtKey) != m_keys.end();
}
// Only spontaneous, non-repeating releases are kept, so synthetic events and key auto-repeat are
// ignored; returning false lets each event go on to its target.
bool KeyReleases::eventFilter(QObject*, QEvent* pEvent) {
    if (pEvent->type() == QEvent::KeyRelease && pEvent->spontaneous() &&
        !static_cast<QKeyEvent*>(pEvent)->isAutoRepeat())
        m_keys.push_back(static_cast<QKeyEvent*>(pEvent)->key());
    return false;
}

// The file's size when the watch is made marks where new lines begin; the path is relative to the
// working directory.
LogWatch::LogWatch(const std::string& strChannel)
    : m_strPath("log/" + strChannel + ".log"), m_nStart(readAll(m_strPath).size()) {}

int LogWatch::count(const std::string& strText) const {
    std::string strAll = readAll(m_strPath);
    // Started afresh at its size limit: every line is new.
    std::istringstream lines(strAll.size() >= m_nStart ? strAll.substr(m_nStart) : strAll);
    int nCount = 0;
    for (std::string strLine; std::getline(lines, strLine);)
        if (strLine.find(strText) != std::string::npos) ++nCount;
    return nCount;
}

}  // namespace guitest
