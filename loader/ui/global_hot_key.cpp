#include "loader/ui/global_hot_key.h"

#include <xcb/xcb.h>
#include <QGuiApplication>

#include <cstdlib>

namespace {

xcb_connection_t* Connection() {
    auto* pX11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return pX11 ? pX11->connection() : nullptr;
}

xcb_window_t RootWindow(xcb_connection_t* pConnection) {
    const xcb_setup_t* pSetup = xcb_get_setup(pConnection);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(pSetup);
    return it.rem ? it.data->root : 0;
}

// The first key code that gives `nKeySym` without modifiers; 0 when none.
unsigned KeyCodeOf(xcb_connection_t* pConnection, unsigned nKeySym) {
    const xcb_setup_t* pSetup = xcb_get_setup(pConnection);
    const int nFirst = pSetup->min_keycode;
    const int nCount = pSetup->max_keycode - pSetup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* pReply = xcb_get_keyboard_mapping_reply(
        pConnection,
        xcb_get_keyboard_mapping(pConnection, static_cast<xcb_keycode_t>(nFirst),
                                 static_cast<std::uint8_t>(nCount)),
        nullptr);
    if (!pReply) return 0;
    const xcb_keysym_t* pSyms = xcb_get_keyboard_mapping_keysyms(pReply);
    const int nPerCode = pReply->keysyms_per_keycode;
    unsigned nCode = 0;
    for (int i = 0; i < nCount && nCode == 0; ++i) {
        if (nPerCode > 0 && pSyms[i * nPerCode] == nKeySym)
            nCode = static_cast<unsigned>(nFirst + i);
    }
    std::free(pReply);
    return nCode;
}

// Caps Lock and Num Lock, which must not change whether the key acts.
const unsigned kIgnoredModifiers[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                      XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

}  // namespace

CGlobalHotKey::CGlobalHotKey(unsigned nKeySym, unsigned nModifiers, QObject* pParent)
    : QObject(pParent), m_nModifiers(nModifiers) {
    xcb_connection_t* pConnection = Connection();
    if (!pConnection) return;
    m_nKeyCode = KeyCodeOf(pConnection, nKeySym);
    if (m_nKeyCode == 0) return;
    grab(true);
    if (m_bRegistered) qApp->installNativeEventFilter(this);
}

CGlobalHotKey::~CGlobalHotKey() {
    if (!m_bRegistered) return;
    if (qApp) qApp->removeNativeEventFilter(this);
    grab(false);
}

void CGlobalHotKey::grab(bool bGrab) {
    xcb_connection_t* pConnection = Connection();
    if (!pConnection) return;
    const xcb_window_t root = RootWindow(pConnection);
    bool bAll = true;
    for (unsigned nIgnored : kIgnoredModifiers) {
        const auto nMods = static_cast<std::uint16_t>(m_nModifiers | nIgnored);
        const auto nCode = static_cast<xcb_keycode_t>(m_nKeyCode);
        if (bGrab) {
            xcb_generic_error_t* pError = xcb_request_check(
                pConnection, xcb_grab_key_checked(pConnection, 1, root, nMods, nCode,
                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            if (pError) {
                bAll = false;
                std::free(pError);
            }
        } else {
            xcb_ungrab_key(pConnection, nCode, root, nMods);
        }
    }
    xcb_flush(pConnection);
    if (bGrab) {
        m_bRegistered = bAll;
        if (!bAll) grab(false);  // another program holds the key
    } else {
        m_bRegistered = false;
    }
}

bool CGlobalHotKey::nativeEventFilter(const QByteArray& eventType, void* pMessage, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    auto* pEvent = static_cast<xcb_generic_event_t*>(pMessage);
    if ((pEvent->response_type & ~0x80) != XCB_KEY_PRESS) return false;
    auto* pKey = reinterpret_cast<xcb_key_press_event_t*>(pEvent);
    const unsigned nState = pKey->state & ~(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2);
    if (pKey->detail != m_nKeyCode || (nState & 0xff) != m_nModifiers) return false;
    emit activated();
    return true;
}
