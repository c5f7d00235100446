#include "loader/ui/windowed_launcher_shell.h"

#include <QCoreApplication>

#include "loader/ui/fill_progress_line.h"
#include "loader/ui/loader_translucent_dlg.h"
#include "platform/stop_signal.h"

WindowedLauncherShell::WindowedLauncherShell(IResourceBridge& bridge) : m_bridge(bridge) {
    CLoaderTranslucentDlg::PreloadPictures();
}

void WindowedLauncherShell::runLauncher() {
    CLoaderTranslucentDlg launcher(&m_bridge);
    new FillProgressLine(&launcher, &m_bridge);  // the warm start's progress; owned by the launcher
    // Every modal loop ends: the game window's, a confirmation's, the
    // launcher's.
    ScopedStopHandler endOnStop([] {
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    });
    launcher.DoModal();
}
