#pragma once
// DesktopKeys: the X11 calls of loader's windows. Whether a desktop session
// is there to show windows on, and a key without modifiers grabbed on the
// root window for the whole desktop (a passive grab, seen by the
// application's native event filter). The key is grabbed with every
// combination of NumLock and CapsLock as well, since a grab matches
// modifiers exactly.
#include <string>

class DesktopKeys {
public:
    // `pDisplay`: the application's X11 connection (a Display*); null: no
    // key can be grabbed.
    explicit DesktopKeys(void* pDisplay) : m_pDisplay(pDisplay) {}

    // Grabs `nKeySym` (an X11 keysym, XK_F9 is 0xFFC6); its key code, or 0
    // when the key is not grabbed (no such key, another client holds it).
    unsigned grab(unsigned long nKeySym);
    void ungrab(unsigned nKeyCode);

    // Whether `pEvent` (an xcb_generic_event_t) presses `nKeyCode` with no
    // modifier other than the locks.
    static bool isPlainPress(const void* pEvent, unsigned nKeyCode);

    // Why no desktop session is there, or an empty text when there is one:
    // DISPLAY must name an X11 display that accepts a connection.
    static std::string missingSession();

private:
    void* m_pDisplay;
};
