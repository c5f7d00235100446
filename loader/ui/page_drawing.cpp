#include "loader/ui/page_drawing.h"

#include <QQuickWindow>
#include <QSGRendererInterface>

#include "loader/browser/browser_switches.h"

void choosePageDrawing(const std::string& flags) {
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || !browserDrawsInSoftware(flags)) return;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}
