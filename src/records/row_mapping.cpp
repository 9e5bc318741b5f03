/*
 * Reads one column at a time from a JSON row and turns it into an integer, text or truth value.
 * Each reader settles a missing or null column first, by throwing, by a default or by returning
 * nothing, and then converts what is there. The integer readers share to_int and the text readers
 * share text_form, so required and optional columns convert alike.
 */
#include "row_mapping.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace row_mapping {

namespace {

[[noreturn]] void fail(const char *record, const char *column, const char *problem)
{
    throw RecordError(std::string(record) + " row " + problem + " \"" + column + "\"");
}

// Integers arrive as JSON numbers; bigint columns may arrive as numeric text.
std::optional<qint64> to_int(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double number = value.toDouble();
        // NaN, infinities and fractions are refused rather than rounded: 3.0 gives 3, 3.5 gives
        // nothing.
        if (!std::isfinite(number) || std::trunc(number) != number)
            return std::nullopt;
        return static_cast<qint64>(number);
    }
    // Text is parsed directly as a 64-bit integer, never through a double, so large ids keep all
    // their digits. Text such as "4.0" gives nothing.
    if (value.isString()) {
        bool ok = false;
        const qint64 number = value.toString().trimmed().toLongLong(&ok);
        if (ok)
            return number;
    }
    if (value.isBool())
        return value.toBool() ? 1 : 0;
    return std::nullopt;
}

} // namespace

qint64 required_int(const QJsonObject &row, const char *record, const char *column)
{
    const QJsonValue value = row.value(QLatin1String(column));
    if (value.isUndefined() || value.isNull())
        fail(record, column, "without");
    const std::optional<qint64> number = to_int(value);
    if (!number)
        fail(record, column, "with a non-integer");
    return *number;
}

QString required_text(const QJsonObject &row, const char *record, const char *column)
{
    const QJsonValue value = row.value(QLatin1String(column));
    if (value.isUndefined() || value.isNull())
        fail(record, column, "without");
    return text_form(value);
}

// A value that is present but not an integer also gives the fallback, where required_int would
// throw: 2.5 with a fallback of 30 gives 30.
qint64 int_or(const QJsonObject &row, const char *column, qint64 fallback)
{
    const QJsonValue value = row.value(QLatin1String(column));
    if (value.isUndefined() || value.isNull())
        return fallback;
    return to_int(value).value_or(fallback);
}

QString text_or(const QJsonObject &row, const char *column, const QString &fallback)
{
    const QJsonValue value = row.value(QLatin1String(column));
    if (value.isUndefined() || value.isNull())
        return fallback;
    return text_form(value);
}

std::optional<QString> optional_text(const QJsonObject &row, const char *column)
{
    const QJsonValue value = row.value(QLatin1String(column));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return text_form(value);
}

// Missing and null differ here, unlike in the other readers: with a fallback of true, a missing
// column gives true and a null one false.
bool truth_or(const QJsonObject &row, const char *column, bool fallback)
{
    const QJsonValue value = row.value(QLatin1String(column));
    switch (value.type()) {
    case QJsonValue::Undefined:
        return fallback;
    case QJsonValue::Null:
        return false;
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double:
        return value.toDouble() != 0.0;
    case QJsonValue::String:
        // Only emptiness counts, so the texts "0" and "false" are true.
        return !value.toString().isEmpty();
    case QJsonValue::Array:
        return !value.toArray().isEmpty();
    case QJsonValue::Object:
        return !value.toObject().isEmpty();
    }
    return fallback;
}

QString text_form(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // Below 9.0e15 a double holds every whole number exactly, so the cast loses nothing and
        // 3.0 reads "3".
        if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) < 9.0e15)
            return QString::number(static_cast<qint64>(number));
        // 17 significant digits are enough to get the same double back from the text.
        return QString::number(number, 'g', 17);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

} // namespace row_mapping
