#pragma once
// WindowShell: what the launcher and the game window share around them: the
// tray icon with its menu ("刷新", "隐藏/显示", "清理缓存", "打开HOSTS", "退出"),
// F9 system-wide to hide and show, and the guard that keeps one box of the
// window open at a time. What may act is decided by ShellState; the window
// is told what to do through the signals and shows or hides itself.
#include <QIcon>
#include <QObject>
#include <functional>

#include "loader/layout/shell_state.h"

class GlobalHotKey;
class QMenu;
class QSystemTrayIcon;

class WindowShell : public QObject {
    Q_OBJECT
public:
    // Shows the tray icon and grabs F9 (a key another program holds does
    // nothing).
    WindowShell(const QIcon& icon, QObject* pParent);
    ~WindowShell() override;

    // F9, the tray's "隐藏/显示", a caption button.
    void toggle();
    // A double-click on the tray icon.
    void showFromTray();
    // Pops the tray's menu up at the pointer (the game window's caption).
    void popupMenu();
    // Runs `box` (modal) as the window's one box; false when another box is
    // open or nothing may act, `box` then does not run.
    bool runBox(const std::function<void()>& box);
    // "清理缓存" and "打开HOSTS", each as the window's one box.
    void runClearCache();
    void openHosts();

    // The launcher while its game window runs: no tray icon, no hot key.
    void beginGame();
    void endGame();

    const ShellState& state() const { return m_state; }
    QSystemTrayIcon* trayIcon() const { return m_tray; }
    QMenu* trayMenu() const { return m_menu; }
    GlobalHotKey* hotKey() const { return m_hotKey; }

signals:
    // Show or hide the window.
    void commanded(ShellCommand command);
    // "刷新".
    void refreshRequested();
    // "退出": the window asks for confirmation (through runBox).
    void quitRequested();
    // The clear-cache dialog cleared the browser's data: the page shown
    // could load nothing more.
    void browserCleared();

private:
    void apply(ShellCommand command);

    ShellState m_state;
    QSystemTrayIcon* m_tray;
    QMenu* m_menu;
    GlobalHotKey* m_hotKey;
};
