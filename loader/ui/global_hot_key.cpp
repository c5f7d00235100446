#include "loader/ui/global_hot_key.h"

#include <QGuiApplication>

#include "platform/desktop_keys.h"

namespace {

DesktopKeys desktopKeys() {
    auto* pX11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return DesktopKeys(pX11 ? static_cast<void*>(pX11->display()) : nullptr);
}

}  // namespace

GlobalHotKey::GlobalHotKey(unsigned long nKeySym, QObject* pParent)
    : QObject(pParent), m_nKeySym(nKeySym) {}

GlobalHotKey::~GlobalHotKey() {
    Unregister();
}

bool GlobalHotKey::Register() {
    if (m_bRegistered) return true;
    m_nKeyCode = desktopKeys().grab(m_nKeySym);
    if (m_nKeyCode == 0) return false;
    m_bRegistered = true;
    qGuiApp->installNativeEventFilter(this);
    return true;
}

void GlobalHotKey::Unregister() {
    if (!m_bRegistered) return;
    m_bRegistered = false;
    if (qGuiApp) qGuiApp->removeNativeEventFilter(this);
    desktopKeys().ungrab(m_nKeyCode);
}

bool GlobalHotKey::nativeEventFilter(const QByteArray& eventType, void* pMessage, qintptr*) {
    if (!m_bRegistered || eventType != "xcb_generic_event_t") return false;
    if (!DesktopKeys::isPlainPress(pMessage, m_nKeyCode)) return false;
    emit activated();
    return true;
}
