#pragma once
// LauncherState: what the launcher's hot key, tray and game start do to its
// two windows (the picture and its companion always together). The window
// classes ask it and then show or hide; it knows nothing of windows.
//
// States: shown, hidden (F9 or the tray's toggle), playing (the game window
// is open: launcher hidden, no tray icon, no hot key). A modal box of the
// launcher (the quit confirmation, the clear-cache dialog) blocks the hot
// key and the tray entries, so none opens a second box over it.

enum class LauncherCommand {
    None,      // nothing to do
    ShowBoth,  // show picture and companion, restore from minimised
    HideBoth,  // hide picture and companion
};

class LauncherState {
public:
    // F9 or the tray's "隐藏/显示".
    LauncherCommand toggle();
    // A double-click on the tray icon: shows the launcher whatever its state.
    LauncherCommand trayActivated();

    // A modal box opens/closes; false from beginModal when one is open
    // already (the caller then opens nothing).
    bool beginModal();
    void endModal();
    bool modalOpen() const { return m_bModal; }

    // The game window opens/closes. While it is open nothing else acts.
    void beginGame();
    LauncherCommand endGame();

    bool hidden() const { return m_bHidden; }
    bool playing() const { return m_bPlaying; }

private:
    bool m_bHidden = false;
    bool m_bPlaying = false;
    bool m_bModal = false;
};
