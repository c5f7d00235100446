/*
 * Ties a tray icon, its menu and a global F9 key to m_state. Each menu entry first asks m_state
 * whether it is allowed. The hot key and a tray double-click turn into ShellCommands that are
 * emitted as commanded unless they are None. Clearing the cache and opening the hosts file go
 * through runBox, which runs nothing when m_state refuses to begin a box. beginGame hides the tray
 * and releases the key, and endGame restores both.
 */
#include "loader/ui/window_shell.h"

#include <QCursor>
#include <QDesktopServices>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QUrl>

#include "common/general.h"
#include "loader/ui/clear_buffer_dlg.h"
#include "loader/ui/global_hot_key.h"

namespace {

// The key code handed to GlobalHotKey for the F9 named in the menu.
const unsigned long kKeySymF9 = 0xFFC6;
const char kTrayTip[] = "启动《Kestavar》";
const char kHostsFile[] = "/etc/hosts";

}  // namespace

// The menu has no parent, so the destructor deletes it; the tray icon and the hot key are children
// of this object.
WindowShell::WindowShell(const QIcon& icon, QObject* pParent)
    : QObject(pParent),
      m_tray(new QSystemTrayIcon(icon, this)),
      m_menu(new QMenu),
      m_hotKey(new GlobalHotKey(kKeySymF9, this)) {
    m_menu->setObjectName(QStringLiteral("trayMenu"));
    m_menu->setTitle(QStringLiteral("托盘菜单"));
    m_menu->addAction(QStringLiteral("刷新\tF5"), this, [this] {
        if (m_state.allows(ShellEntry::Refresh)) emit refreshRequested();
    });
    m_menu->addAction(QStringLiteral("隐藏/显示\tF9"), this, [this] { toggle(); });
    m_menu->addAction(QStringLiteral("清理缓存"), this, [this] { runClearCache(); });
    m_menu->addAction(QStringLiteral("打开HOSTS"), this, [this] { openHosts(); });
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("退出"), this, [this] {
        if (m_state.allows(ShellEntry::Quit)) emit quitRequested();
    });
    m_tray->setToolTip(QString::fromUtf8(kTrayTip));
    m_tray->setContextMenu(m_menu);
    // The menu of the right button is the tray's context menu.
    connect(m_tray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::DoubleClick) showFromTray();
            });
    m_tray->show();

    connect(m_hotKey, &GlobalHotKey::activated, this, [this] { toggle(); });
    // A failed grab is only logged; the tray menu still offers the same toggle.
    if (!m_hotKey->registerKey()) general::outputstring("loader", "F9 could not be grabbed");
}

WindowShell::~WindowShell() {
    m_hotKey->unregisterKey();
    m_tray->hide();
    delete m_menu;
}

void WindowShell::apply(ShellCommand command) {
    if (command != ShellCommand::None) emit commanded(command);
}

void WindowShell::toggle() {
    apply(m_state.toggle());
}

void WindowShell::showFromTray() {
    apply(m_state.trayActivated());
}

void WindowShell::popupMenu() {
    if (m_state.allows(ShellEntry::Menu)) m_menu->popup(QCursor::pos());
}

// endBox runs only after the box returns, so menu or hot-key actions that arrive during a modal
// exec inside it reach m_state while the box is still open.
bool WindowShell::runBox(const std::function<void()>& box) {
    if (!m_state.beginBox()) return false;
    box();
    m_state.endBox();
    return true;
}

void WindowShell::runClearCache() {
    bool bBrowserCleared = false;
    // The result is copied out before the dialog is destroyed, and the signal is emitted only
    // after the box has ended.
    runBox([&bBrowserCleared] {
        CClearBufferDlg dialog;  // without parent
        dialog.exec();
        bBrowserCleared = dialog.BrowserCleared();
    });
    if (bBrowserCleared) emit browserCleared();
}

void WindowShell::openHosts() {
    runBox([] { QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromLatin1(kHostsFile))); });
}

void WindowShell::beginGame() {
    m_state.beginGame();
    m_tray->hide();
    m_hotKey->unregisterKey();
}

void WindowShell::endGame() {
    m_state.endGame();
    m_tray->show();
    m_hotKey->registerKey();
}
