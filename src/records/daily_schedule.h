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
    // The day the budget was set (yyyy-MM-dd, the user's local date); nothing for a row
    // written before the backend kept it.
    std::optional<QString> start_date;

    // Requires "id" and "topic_id"; throws row_mapping::RecordError.
    static DailySchedule from_row(const QJsonObject &row);

    friend bool operator==(const DailySchedule &, const DailySchedule &) = default;
};
