#pragma once
// RunUntilFinished: shows a dialog and runs an event loop until the dialog
// is finished (done/accept/reject), and returns its result. Unlike
// QDialog::exec(), hiding the dialog does not end the loop: the launcher and
// the game window hide themselves (F9, the game window's turn) and go on.
//
// Unlike exec(), the dialog does not block the application's other windows:
// the tray icon is a window of the application too (an embedded X11 window
// on a desktop without a StatusNotifier host), and a modal launcher or game
// window would swallow its clicks, so that its menu opened only while the
// window was hidden. The confirmation boxes these windows open are still
// modal.
#include <QDialog>

int RunUntilFinished(QDialog& dialog);
