/*
 * Grabs one key on the X11 root window in four lock-modifier variants. A temporary error handler
 * and a global flag turn an asynchronous BadAccess into a failed grab. Separately, XCB key-press
 * events are tested against the grabbed key code.
 */
#include "platform/desktop_keys.h"

#include <cstdlib>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

namespace {

// The lock modifiers a grab must also cover: CapsLock, NumLock.
const unsigned kLockVariants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

bool g_bGrabFailed = false;

// Only BadAccess is recorded; any other error that arrives while this handler is set is dropped.
int recordGrabError(Display*, XErrorEvent* pError) {
    if (pError->error_code == BadAccess) g_bGrabFailed = true;
    return 0;
}

void ungrabAll(Display* pDisplay, unsigned nKeyCode) {
    Window root = DefaultRootWindow(pDisplay);
    for (unsigned nMods : kLockVariants) XUngrabKey(pDisplay, int(nKeyCode), nMods, root);
    // Waits for the server, so the key is free when this returns.
    XSync(pDisplay, False);
}

}  // namespace

unsigned DesktopKeys::grab(unsigned long nKeySym) {
    auto* pDisplay = static_cast<Display*>(m_pDisplay);
    if (!pDisplay) return 0;
    const unsigned nKeyCode = XKeysymToKeycode(pDisplay, nKeySym);
    if (nKeyCode == 0) return 0;
    Window root = DefaultRootWindow(pDisplay);
    // A key another client holds answers BadAccess, asynchronously: catch
    // it instead of letting Xlib end the program.
    XSync(pDisplay, False);
    g_bGrabFailed = false;
    XErrorHandler previous = XSetErrorHandler(recordGrabError);
    for (unsigned nMods : kLockVariants)
        XGrabKey(pDisplay, int(nKeyCode), nMods, root, False, GrabModeAsync, GrabModeAsync);
    // Waits until the server has answered all four grabs, so any BadAccess has reached the handler
    // before the flag is read.
    XSync(pDisplay, False);
    XSetErrorHandler(previous);
    if (g_bGrabFailed) {
        // Releases the variants that did succeed, so no partial grab is left.
        ungrabAll(pDisplay, nKeyCode);
        return 0;
    }
    return nKeyCode;
}

void DesktopKeys::ungrab(unsigned nKeyCode) {
    auto* pDisplay = static_cast<Display*>(m_pDisplay);
    if (pDisplay && nKeyCode != 0) ungrabAll(pDisplay, nKeyCode);
}

bool DesktopKeys::isPlainPress(const void* pEvent, unsigned nKeyCode) {
    const auto* pGeneric = static_cast<const xcb_generic_event_t*>(pEvent);
    // The high bit marks an event sent by another client; masking it lets such presses count too.
    if ((pGeneric->response_type & 0x7f) != XCB_KEY_PRESS) return false;
    const auto* pKey = reinterpret_cast<const xcb_key_press_event_t*>(pGeneric);
    // Example: Shift with NumLock leaves Shift as the other modifier, so there is no match.
    const unsigned nOtherMods = pKey->state & ~unsigned(LockMask | Mod2Mask);
    return pKey->detail == nKeyCode && nOtherMods == 0;
}

std::string DesktopKeys::missingSession() {
    const char* pszDisplay = std::getenv("DISPLAY");
    if (!pszDisplay || !*pszDisplay) return "DISPLAY is not set";
    // Opened and closed again: the application object makes its own
    // connection.
    Display* pDisplay = XOpenDisplay(pszDisplay);
    if (!pDisplay) return std::string("cannot open display \"") + pszDisplay + "\"";
    XCloseDisplay(pDisplay);
    return {};
}
