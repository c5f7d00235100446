#pragma once
// ShellState: what the hot key, the tray and its menu do to a window of
// loader (the launcher with its companion, or the game window). The windows
// ask it and then show, hide or open a box; it knows nothing of windows.
//
// States: shown, hidden (F9 or the tray's toggle), playing (the launcher's
// game window is open: launcher hidden, no tray icon, no hot key). One box
// at a time per window (a quit or close confirmation, the clear-cache
// dialog, the hosts file being handed over): while one is open the hot key
// and the tray entries do nothing, so none opens a second box over it.

enum class ShellCommand {
    None,  // nothing to do
    Show,  // show the window (with its companion), restore from minimised
    Hide,  // hide the window (with its companion)
};

// The entries of the tray menu and the caption's menu button.
enum class ShellEntry {
    Refresh,     // "刷新"
    Toggle,      // "隐藏/显示" and F9
    ClearCache,  // "清理缓存": a box
    Hosts,       // "打开HOSTS": a box
    Quit,        // "退出" and the close button: a box
    Menu,        // the tray menu shown from the caption
};

class ShellState {
public:
    // Whether `entry` may act now (a box entry also needs beginBox).
    bool allows(ShellEntry entry) const;
    // Whether `entry` opens a box of the window.
    static bool opensBox(ShellEntry entry);

    // F9 or the tray's "隐藏/显示".
    ShellCommand toggle();
    // A double-click on the tray icon: shows the window whatever its state,
    // a box open or not (the box stays above its window).
    ShellCommand trayActivated();

    // A box opens/closes; false from beginBox when one is open already or
    // nothing may act (the caller then opens nothing).
    bool beginBox();
    void endBox();
    bool boxOpen() const { return m_bBox; }

    // The launcher's game window opens/closes. While it is open nothing of
    // the launcher acts.
    void beginGame();
    ShellCommand endGame();

    bool hidden() const { return m_bHidden; }
    bool playing() const { return m_bPlaying; }

private:
    bool m_bHidden = false;
    bool m_bPlaying = false;
    bool m_bBox = false;
};
