/*
 * Builds a modal top-level dialog filled by a game-mode browser control, opens the game page, and
 * blocks in exec() until the window closes; the page address is unused.
 */
#include "loader/ui/game_window_stand_in.h"

#include <QDialog>
#include <QVBoxLayout>

#include "loader/ui/html_ctrl.h"

void RunGameWindowStandIn(const QString& strGameUrl, const QString&) {
    QDialog window;
    window.setWindowTitle(QStringLiteral("Kestavar"));
    window.setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint);
    auto* pLayout = new QVBoxLayout(&window);
    pLayout->setContentsMargins(0, 0, 0, 0);
    auto* pBrowser = new CHtmlCtrl(false, &window);
    pBrowser->SetInGame(true);
    pLayout->addWidget(pBrowser);
    window.resize(1000, 640);
    pBrowser->OpenUrl(strGameUrl);
    window.exec();
}
