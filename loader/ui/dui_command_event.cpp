/*
 * Allocates the command event's type id once, at the first call, and reuses it.
 */
#include "loader/ui/dui_command_event.h"

QEvent::Type DuiCommandEvent::eventType() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}
