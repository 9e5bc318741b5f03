#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// Where a finished step stands in review (table `review_states`, at most one row per
// item): what the scheduler keeps of it and when it is due next. The numbers are the
// scheduler's (fsrs::Card): state 0 new, 1 learning, 2 review, 3 relearning.
struct ReviewState
{
    qint64 item_id = 0;
    int state = 0;
    double stability = 0;
    double difficulty = 0;
    QDateTime due;         // UTC
    QDateTime last_review; // UTC; invalid until the first review
    int reps = 0;
    int lapses = 0;
    std::optional<qint64> id; // the backend's; nothing until it stored the row

    // Requires "item_id" and "due"; throws row_mapping::RecordError.
    static ReviewState from_row(const QJsonObject &row);
    // The columns the device writes (not the item, not the id).
    QJsonObject to_fields() const;

    friend bool operator==(const ReviewState &, const ReviewState &) = default;
};

// One grade given to a step (table `review_logs`): 1 again, 2 hard, 3 good, 4 easy.
struct ReviewLog
{
    qint64 item_id = 0;
    QDateTime reviewed_at; // UTC
    int grade = 3;
    int elapsed_days = 0;     // since the review before
    int scheduled_days = 0;   // until the review this one scheduled
    std::optional<qint64> id; // negative until the backend confirms it
    std::optional<QString> client_key;

    // Requires "id", "item_id", "reviewed_at" and "grade"; throws row_mapping::RecordError.
    static ReviewLog from_row(const QJsonObject &row);
    // The columns of a new row (its item included).
    QJsonObject to_fields() const;

    friend bool operator==(const ReviewLog &, const ReviewLog &) = default;
};

namespace review_time {
// A backend timestamp as UTC; invalid for empty or unreadable text.
QDateTime parse(const QString &text);
// The form the device writes: ISO 8601 in UTC with milliseconds.
QString format(const QDateTime &when);
} // namespace review_time
