/*
 * Maps review states and grade logs between backend rows and records. Times pass through
 * review_time in both directions: reading gives UTC or an invalid QDateTime, and an invalid time
 * is written back as null. Columns with a fallback never fail the mapping, while the required ones
 * throw.
 */
#include "review_state.h"

#include "row_mapping.h"

#include <QJsonValue>
#include <QTimeZone>

using namespace row_mapping;

namespace {

// Accepts a number sent as JSON or as text: 2.5 and "2.5" both give 2.5, while "abc", null or an
// absent column gives the fallback.
double number_or(const QJsonObject &row, const char *column, double fallback)
{
    const QJsonValue value = row.value(QLatin1String(column));
    if (value.isDouble())
        return value.toDouble();
    if (value.isString()) {
        bool ok = false;
        const double parsed = value.toString().toDouble(&ok);
        return ok ? parsed : fallback;
    }
    return fallback;
}

QJsonValue time_value(const QDateTime &when)
{
    return when.isValid() ? QJsonValue(review_time::format(when)) : QJsonValue(QJsonValue::Null);
}

} // namespace

namespace review_time {

// Tries the stricter forms first and only then swaps the space for a "T".
QDateTime parse(const QString &text)
{
    if (text.isEmpty())
        return {};
    QDateTime when = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!when.isValid())
        when = QDateTime::fromString(text, Qt::ISODate);
    // PostgreSQL writes "2027-01-04 08:00:00+00" when asked for text.
    if (!when.isValid())
        when = QDateTime::fromString(QString(text).replace(QLatin1Char(' '), QLatin1Char('T')), Qt::ISODateWithMs);
    // Bringing each result to UTC puts different offsets on one scale: 10:00+02:00 becomes 08:00
    // UTC.
    return when.isValid() ? when.toUTC() : QDateTime();
}

QString format(const QDateTime &when)
{
    return when.toUTC().toString(Qt::ISODateWithMs);
}

} // namespace review_time

ReviewState ReviewState::from_row(const QJsonObject &row)
{
    ReviewState review;
    review.item_id = required_int(row, "review_states", "item_id");
    // The exception covers only a missing or null column; text that cannot be read as a time
    // leaves `due` invalid.
    review.due = review_time::parse(required_text(row, "review_states", "due"));
    // The id may be absent or null here, which leaves it unset instead of throwing.
    if (row.contains(QLatin1String("id")) && !row.value(QLatin1String("id")).isNull())
        review.id = required_int(row, "review_states", "id");
    review.state = static_cast<int>(int_or(row, "state", 0));
    review.stability = number_or(row, "stability", 0);
    review.difficulty = number_or(row, "difficulty", 0);
    // An absent time becomes empty text and then an invalid QDateTime, the mark of a step not yet
    // reviewed.
    review.last_review = review_time::parse(text_or(row, "last_review", QString()));
    review.reps = static_cast<int>(int_or(row, "reps", 0));
    review.lapses = static_cast<int>(int_or(row, "lapses", 0));
    return review;
}

QJsonObject ReviewState::to_fields() const
{
    return {{QStringLiteral("state"), state},
            {QStringLiteral("stability"), stability},
            {QStringLiteral("difficulty"), difficulty},
            {QStringLiteral("due"), time_value(due)},
            {QStringLiteral("last_review"), time_value(last_review)},
            {QStringLiteral("reps"), reps},
            {QStringLiteral("lapses"), lapses}};
}

ReviewLog ReviewLog::from_row(const QJsonObject &row)
{
    ReviewLog log;
    log.id = required_int(row, "review_logs", "id");
    log.item_id = required_int(row, "review_logs", "item_id");
    log.reviewed_at = review_time::parse(required_text(row, "review_logs", "reviewed_at"));
    // A log without a grade throws, so the struct's default of 3 never stands in for a missing
    // one.
    log.grade = static_cast<int>(required_int(row, "review_logs", "grade"));
    log.elapsed_days = static_cast<int>(int_or(row, "elapsed_days", 0));
    log.scheduled_days = static_cast<int>(int_or(row, "scheduled_days", 0));
    log.client_key = optional_text(row, "client_key");
    return log;
}

QJsonObject ReviewLog::to_fields() const
{
    // The client key is not among these columns, so an insert has to carry it separately.
    return {{QStringLiteral("item_id"), static_cast<double>(item_id)},
            {QStringLiteral("reviewed_at"), time_value(reviewed_at)},
            {QStringLiteral("grade"), grade},
            {QStringLiteral("elapsed_days"), elapsed_days},
            {QStringLiteral("scheduled_days"), scheduled_days}};
}
