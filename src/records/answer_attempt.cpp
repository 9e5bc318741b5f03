/*
 * Converts a graded answer between a backend row and the record. Reading throws when a required
 * column is missing and fills defaults for the others; writing builds the columns of an insert,
 * without the id.
 */
#include "answer_attempt.h"

#include "row_mapping.h"

#include <QJsonValue>

using namespace row_mapping;

AnswerAttempt AnswerAttempt::from_row(const QJsonObject &row)
{
    AnswerAttempt attempt;
    attempt.id = required_int(row, "answer_attempts", "id");
    attempt.item_id = required_int(row, "answer_attempts", "item_id");
    attempt.answer = required_text(row, "answer_attempts", "answer");
    attempt.task_type = optional_text(row, "task_type").value_or(QStringLiteral("comprehension"));
    attempt.task = optional_text(row, "task").value_or(QString());
    attempt.feedback = optional_text(row, "feedback").value_or(QString());
    // Only a JSON number counts as a grade, so an absent or null one leaves the field empty
    // instead of turning into 0.
    if (row.value(QStringLiteral("grade")).isDouble())
        attempt.grade = row.value(QStringLiteral("grade")).toInt();
    attempt.attempted_at = optional_text(row, "attempted_at").value_or(QString());
    return attempt;
}

QJsonObject AnswerAttempt::to_fields() const
{
    // An empty grade is written as an explicit null, so the row names the same columns either way.
    return {{QStringLiteral("item_id"), static_cast<double>(item_id)},
            {QStringLiteral("task_type"), task_type},
            {QStringLiteral("task"), task},
            {QStringLiteral("answer"), answer},
            {QStringLiteral("feedback"), feedback},
            {QStringLiteral("grade"), grade ? QJsonValue(*grade) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("attempted_at"), attempted_at}};
}
