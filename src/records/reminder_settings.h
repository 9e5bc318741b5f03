#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// The user's reminder policy (table `reminder_settings`, one row per user).
struct ReminderSettings
{
    // days_of_week is a bit mask: bit 0 Monday ... bit 6 Sunday.
    static constexpr int ALL_DAYS = 127;
    static constexpr int NO_DAYS = 0;

    bool enabled = false;
    QString start_time = QStringLiteral("09:00"); // hours:minutes, 24-hour clock
    QString end_time = QStringLiteral("21:00");
    int count = 2; // reminders per day
    int days_of_week = ALL_DAYS;
    std::optional<QString> start_date; // ISO date, yyyy-MM-dd
    std::optional<QString> end_date;
    std::optional<qint64> id;

    friend bool operator==(const ReminderSettings &, const ReminderSettings &) = default;

    // weekday 0 = Monday ... 6 = Sunday.
    static constexpr bool is_day_active(int mask, int weekday)
    {
        return weekday >= 0 && weekday < 7 && (mask & (1 << weekday)) != 0;
    }
    static constexpr int day_bit(int weekday) { return 1 << weekday; }

    // Requires "id"; throws row_mapping::RecordError.
    static ReminderSettings from_row(const QJsonObject &row);
};
