#include "loader/ui/modal_run.h"

#include <QEventLoop>

int RunUntilFinished(QDialog& dialog) {
    dialog.setResult(0);
    dialog.setWindowModality(Qt::NonModal);
    dialog.show();
    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    // A stop request (QCoreApplication::exit) ends this loop as well.
    loop.exec(QEventLoop::DialogExec);
    return dialog.result();
}
