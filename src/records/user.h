#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// The profile row of a signed-in account (table `users`).
struct User
{
    QString id; // the authentication service's user id (UUID text)
    QString email;
    QString name;
    std::optional<QString> country;          // two-letter code from the device
    std::optional<QString> last_sync_at;     // ISO 8601 with UTC offset; nothing = never synced
    std::optional<QString> last_sync_device; // such as "Desktop"

    // Requires "id" and "email"; a null or absent "name" becomes empty text.
    // Throws row_mapping::RecordError.
    static User from_row(const QJsonObject &row);

    friend bool operator==(const User &, const User &) = default;
};
