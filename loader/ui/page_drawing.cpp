#include "loader/ui/page_drawing.h"

#include <QOpenGLContext>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include "loader/browser/browser_switches.h"

namespace {

const char kGlIntegration[] = "QT_XCB_GL_INTEGRATION";

}  // namespace

PageDrawing::PageDrawing(const std::string& flags) {
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || !browserDrawsInSoftware(flags)) return;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    if (qEnvironmentVariableIsSet(kGlIntegration)) return;
    m_withoutOpenGl = qputenv(kGlIntegration, "none");
}

void PageDrawing::applicationStarted() {
    if (!m_withoutOpenGl) return;
    // The platform reads the variable the first time it is asked about
    // OpenGL; asked here, it has read it before the variable goes.
    QOpenGLContext::supportsThreadedOpenGL();
    qunsetenv(kGlIntegration);
    m_withoutOpenGl = false;
}
