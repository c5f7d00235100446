#include "loader/ui/global_hot_key.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

namespace {

// The lock modifiers a grab must also cover: CapsLock, NumLock.
const unsigned kLockVariants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

Display* x11Display() {
    auto* pX11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return pX11 ? pX11->display() : nullptr;
}

bool g_bGrabFailed = false;

int recordGrabError(Display*, XErrorEvent* pError) {
    if (pError->error_code == BadAccess) g_bGrabFailed = true;
    return 0;
}

}  // namespace

GlobalHotKey::GlobalHotKey(unsigned long nKeySym, QObject* pParent)
    : QObject(pParent), m_nKeySym(nKeySym) {}

GlobalHotKey::~GlobalHotKey() {
    Unregister();
}

bool GlobalHotKey::Register() {
    if (m_bRegistered) return true;
    Display* pDisplay = x11Display();
    if (!pDisplay) return false;
    m_nKeyCode = XKeysymToKeycode(pDisplay, m_nKeySym);
    if (m_nKeyCode == 0) return false;
    Window root = DefaultRootWindow(pDisplay);
    // A key another client holds answers BadAccess, asynchronously: catch
    // it instead of letting Xlib end the program.
    XSync(pDisplay, False);
    g_bGrabFailed = false;
    XErrorHandler previous = XSetErrorHandler(recordGrabError);
    for (unsigned nMods : kLockVariants)
        XGrabKey(pDisplay, int(m_nKeyCode), nMods, root, False, GrabModeAsync, GrabModeAsync);
    XSync(pDisplay, False);
    XSetErrorHandler(previous);
    if (g_bGrabFailed) {
        for (unsigned nMods : kLockVariants) XUngrabKey(pDisplay, int(m_nKeyCode), nMods, root);
        XSync(pDisplay, False);
        return false;
    }
    m_bRegistered = true;
    qGuiApp->installNativeEventFilter(this);
    return true;
}

void GlobalHotKey::Unregister() {
    if (!m_bRegistered) return;
    m_bRegistered = false;
    if (qGuiApp) qGuiApp->removeNativeEventFilter(this);
    Display* pDisplay = x11Display();
    if (!pDisplay) return;
    Window root = DefaultRootWindow(pDisplay);
    for (unsigned nMods : kLockVariants) XUngrabKey(pDisplay, int(m_nKeyCode), nMods, root);
    XSync(pDisplay, False);
}

bool GlobalHotKey::nativeEventFilter(const QByteArray& eventType, void* pMessage, qintptr*) {
    if (!m_bRegistered || eventType != "xcb_generic_event_t") return false;
    auto* pEvent = static_cast<xcb_generic_event_t*>(pMessage);
    if ((pEvent->response_type & 0x7f) != XCB_KEY_PRESS) return false;
    auto* pKey = reinterpret_cast<xcb_key_press_event_t*>(pEvent);
    const unsigned nOtherMods = pKey->state & ~unsigned(LockMask | Mod2Mask);
    if (pKey->detail != m_nKeyCode || nOtherMods != 0) return false;
    emit activated();
    return true;
}
