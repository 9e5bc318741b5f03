#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// One reading-log entry (table `progress`).
struct Progress
{
    qint64 item_id = 0;
    QString date_read; // the backend's date text
    std::optional<qint64> id; // negative until the backend confirms it
    // The key the device made for a row it added (stored with the row, so sending the
    // insert again finds it); nothing for rows added elsewhere or before keys existed.
    std::optional<QString> client_key;

    // Requires "id" and "item_id"; throws row_mapping::RecordError.
    static Progress from_row(const QJsonObject &row);

    friend bool operator==(const Progress &, const Progress &) = default;
};
