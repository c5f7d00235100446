#pragma once
// DuiCommandEvent: what a windowless button (CDUIButton) posts to its host
// window when a click completes; it carries the button's command identifier.
#include <QEvent>

class DuiCommandEvent : public QEvent {
public:
    static QEvent::Type eventType();
    explicit DuiCommandEvent(int nCommandId) : QEvent(eventType()), m_nCommandId(nCommandId) {}
    int commandId() const { return m_nCommandId; }

private:
    int m_nCommandId;
};
