#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// One answer the AI gave feedback on (table `answer_attempts`).
struct AnswerAttempt
{
    std::optional<qint64> id; // negative until the backend confirms it
    qint64 item_id = 0;
    QString task_type; // "comprehension" or "practice_exercise"
    QString task;
    QString answer;
    QString feedback;
    std::optional<int> grade; // 1 again .. 4 easy; none when the feedback carried none
    QString attempted_at;     // ISO 8601, UTC

    // Requires "id", "item_id" and "answer"; throws row_mapping::RecordError.
    static AnswerAttempt from_row(const QJsonObject &row);
    // The columns of a new row (its item included).
    QJsonObject to_fields() const;
};
