#pragma once
// CGlobalHotKey: a key that acts system-wide, whichever program has the
// keyboard focus, while the object exists (on X11: a passive grab of the key
// on the root window, seen through a native event filter). A key another
// program holds already cannot be grabbed; isRegistered() then says false
// and the key does nothing.
#include <QAbstractNativeEventFilter>
#include <QObject>

class CGlobalHotKey : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // `nKeySym`: the X key symbol (0xffc6 for F9); `nModifiers`: X modifier
    // mask (0 for none). Caps Lock and Num Lock do not matter.
    CGlobalHotKey(unsigned nKeySym, unsigned nModifiers, QObject* pParent = nullptr);
    ~CGlobalHotKey() override;

    bool isRegistered() const { return m_bRegistered; }

    bool nativeEventFilter(const QByteArray& eventType, void* pMessage, qintptr* pResult) override;

    static constexpr unsigned kF9 = 0xffc6;

signals:
    void activated();

private:
    void grab(bool bGrab);

    unsigned m_nKeyCode = 0;
    unsigned m_nModifiers;
    bool m_bRegistered = false;
};
