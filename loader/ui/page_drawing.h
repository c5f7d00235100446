#pragma once
// PageDrawing: how the browser's frames reach the screen, chosen once from
// the browser's switches, before the application object exists.
//
// When the browser draws its pages in memory (loader/browser/browser_switches.h)
// they go on screen through Qt's software scene graph, and the process
// uses no OpenGL at all: the windows' platform gets no OpenGL integration,
// so nothing loads the system's OpenGL driver (on a machine without a
// GPU, Mesa's llvmpipe with its LLVM: tens of milliseconds and megabytes)
// for a context nobody draws with. A scene graph (QT_QUICK_BACKEND) or an
// OpenGL integration (QT_XCB_GL_INTEGRATION) the user chose is kept.
#include <string>

class PageDrawing {
public:
    explicit PageDrawing(const std::string& flags);
    // Once the application object exists: the platform has taken its
    // OpenGL integration, and the programs started from here on (the
    // desktop's browser among them) get the environment as it was.
    void applicationStarted();

private:
    bool m_withoutOpenGl = false;
};
