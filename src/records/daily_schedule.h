#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// A per-topic daily time budget (table `daily_schedules`, at most one row per topic).
struct DailySchedule
{
    qint64 topic_id = 0;
    int minutes_per_day = 30;
    QString notify_time = QStringLiteral("09:00"); // hours:minutes
    std::optional<qint64> id;

    // Requires "id" and "topic_id"; throws row_mapping::RecordError.
    static DailySchedule from_row(const QJsonObject &row);
};
