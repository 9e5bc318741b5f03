#pragma once

#include <QString>

// What the start-up delivery probe found (see notification::check_availability).
enum class NotificationAvailability {
    OK,                 // a real notification was accepted without an error
    MISSING_DEPENDENCY, // no notification facility on this system
    SEND_FAILED,        // the facility exists, sending failed, and no fallback worked
};

namespace notification {

// The text value of each member: "ok", "missing_dependency", "send_failed".
inline QString availability_value(NotificationAvailability availability)
{
    switch (availability) {
    case NotificationAvailability::OK:
        return QStringLiteral("ok");
    case NotificationAvailability::MISSING_DEPENDENCY:
        return QStringLiteral("missing_dependency");
    case NotificationAvailability::SEND_FAILED:
        break;
    }
    return QStringLiteral("send_failed");
}

} // namespace notification
