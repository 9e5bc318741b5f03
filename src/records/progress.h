#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// One reading-log entry (table `progress`).
struct Progress
{
    qint64 item_id = 0;
    QString date_read; // the backend's date text
    std::optional<qint64> id;

    // Requires "id" and "item_id"; throws row_mapping::RecordError.
    static Progress from_row(const QJsonObject &row);

    friend bool operator==(const Progress &, const Progress &) = default;
};
