#pragma once
// GlobalHotKey: a key without modifiers that works system-wide, through a
// passive grab on the X11 root window seen by a native event filter. The key
// is grabbed with every combination of NumLock and CapsLock as well, since a
// grab matches modifiers exactly. A grab that fails (another program holds
// the key, no X11 display) leaves the key doing nothing.
#include <QAbstractNativeEventFilter>
#include <QObject>

class GlobalHotKey : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // `nKeySym`: an X11 keysym (XK_F9 is 0xFFC6).
    explicit GlobalHotKey(unsigned long nKeySym, QObject* pParent = nullptr);
    ~GlobalHotKey() override;

    // Grabs the key; whether every grab succeeded.
    bool registerKey();
    void unregisterKey();
    bool registered() const { return m_registered; }

    bool nativeEventFilter(const QByteArray& eventType, void* pMessage, qintptr* pResult) override;

signals:
    void activated();

private:
    unsigned long m_keySym;
    unsigned m_keyCode = 0;
    bool m_registered = false;
};
