#pragma once

#include <QString>

#include <optional>

// One answer the AI gave feedback on (table `answer_attempts`).
struct AnswerAttempt
{
    qint64 id = 0;
    qint64 item_id = 0;
    QString task_type; // "comprehension" or "practice_exercise"
    QString task;
    QString answer;
    QString feedback;
    std::optional<int> grade; // 1 again .. 4 easy; none when the feedback carried none
    QString attempted_at;     // ISO 8601, UTC
};
