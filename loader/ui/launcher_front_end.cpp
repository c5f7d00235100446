#include "loader/ui/launcher_front_end.h"

#include <QCoreApplication>

#include "platform/desktop_keys.h"
#include "platform/stop_signal.h"
#include "loader/ui/fill_progress_line.h"
#include "loader/ui/loader_translucent_dlg.h"
#include "loader/ui/update_dlg.h"

bool WindowedUpdatePrompt::runUpdate() {
    CUpdateDlg dlg;
    // The stop request arrives on the signal watcher's thread.
    ScopedStopHandler closeOnStop([&dlg] {
        QMetaObject::invokeMethod(
            &dlg, [&dlg] { dlg.closeRun(); }, Qt::QueuedConnection);
    });
    return dlg.DoModal() == IDOK;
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

std::string missingDesktopSession() {
    return DesktopKeys::missingSession();
}
