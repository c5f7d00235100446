#pragma once
// RunUntilFinished: shows a dialog and runs a modal event loop until the
// dialog is finished (done/accept/reject), and returns its result. Unlike
// QDialog::exec(), hiding the dialog does not end the loop: the launcher and
// the game window hide themselves (F9, the game window's turn) and go on.
#include <QDialog>

int RunUntilFinished(QDialog& dialog);
