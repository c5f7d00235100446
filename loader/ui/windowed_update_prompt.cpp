#include "loader/ui/windowed_update_prompt.h"

#include <QMetaObject>

#include "loader/ui/update_dlg.h"
#include "platform/stop_signal.h"

bool WindowedUpdatePrompt::runUpdate() {
    CUpdateDlg dlg;
    // The stop request arrives on the signal watcher's thread.
    ScopedStopHandler closeOnStop([&dlg] {
        QMetaObject::invokeMethod(
            &dlg, [&dlg] { dlg.closeRun(); }, Qt::QueuedConnection);
    });
    return dlg.DoModal() == IDOK;
}
