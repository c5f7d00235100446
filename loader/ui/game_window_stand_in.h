#pragma once
// The game window until CMainGameDlg exists: the game page in a plain window
// of ours, in game mode, modal until the user closes it.
#include <QString>

class QWidget;

void RunGameWindowStandIn(const QString& strGameUrl, const QString& strPageUrl);
