/*
 * Registers one system-wide key: registerKey grabs it through DesktopKeys and installs this object
 * as a native event filter, which emits activated for each plain press of the grabbed keycode and
 * swallows that event; unregisterKey, also run by the destructor, undoes both.
 */
#include "loader/ui/global_hot_key.h"

#include <QGuiApplication>

#include "platform/desktop_keys.h"

namespace {

DesktopKeys desktopKeys() {
    // Without an X11 application the display passed on is null.
    auto* pX11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return DesktopKeys(pX11 ? static_cast<void*>(pX11->display()) : nullptr);
}

}  // namespace

GlobalHotKey::GlobalHotKey(unsigned long nKeySym, QObject* pParent)
    : QObject(pParent), m_keySym(nKeySym) {}

GlobalHotKey::~GlobalHotKey() {
    unregisterKey();
}

bool GlobalHotKey::registerKey() {
    if (m_registered) return true;
    m_keyCode = desktopKeys().grab(m_keySym);
    // A zero keycode means the grab failed; no filter is installed then.
    if (m_keyCode == 0) return false;
    m_registered = true;
    qGuiApp->installNativeEventFilter(this);
    return true;
}

void GlobalHotKey::unregisterKey() {
    if (!m_registered) return;
    m_registered = false;
    if (qGuiApp) qGuiApp->removeNativeEventFilter(this);
    desktopKeys().ungrab(m_keyCode);
}

bool GlobalHotKey::nativeEventFilter(const QByteArray& eventType, void* pMessage, qintptr*) {
    if (!m_registered || eventType != "xcb_generic_event_t") return false;
    if (!DesktopKeys::isPlainPress(pMessage, m_keyCode)) return false;
    emit activated();
    return true;
}
