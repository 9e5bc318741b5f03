#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// Time actually spent on a step (table `study_sessions`): timed with the focus timer, or
// entered by hand in the step's detail dialog.
struct StudySession
{
    qint64 item_id = 0;
    QString started_at;       // ISO 8601, UTC
    int minutes = 0;          // whole minutes studied, pauses left out
    bool pomodoro = false;    // timed in the focus/break rhythm
    std::optional<qint64> id; // negative until the backend confirms it
    std::optional<QString> client_key;

    // Requires "id", "item_id" and "started_at"; throws row_mapping::RecordError.
    static StudySession from_row(const QJsonObject &row);

    friend bool operator==(const StudySession &, const StudySession &) = default;
};
