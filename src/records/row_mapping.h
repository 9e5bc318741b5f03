#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>
#include <stdexcept>

// Turning a backend row (a JSON object keyed by column name) into record fields.
// A required column that is missing fails the whole mapping with RecordError; an
// absent optional column takes the record's default; a present one keeps its value.
namespace row_mapping {

// A row that cannot become a record. The text names the record and the column,
// never any of the row's values.
class RecordError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Required columns: present and not null, else RecordError ("<record> row without \"<column>\"").
qint64 required_int(const QJsonObject &row, const char *record, const char *column);
QString required_text(const QJsonObject &row, const char *record, const char *column);

// Optional columns: absent or null gives `fallback`.
qint64 int_or(const QJsonObject &row, const char *column, qint64 fallback);
QString text_or(const QJsonObject &row, const char *column, const QString &fallback);
std::optional<QString> optional_text(const QJsonObject &row, const char *column);
// Taken by its truth value: false, 0, "", null, [] and {} are false, anything else true.
bool truth_or(const QJsonObject &row, const char *column, bool fallback);

// The text form of any JSON value: strings as they are, whole numbers without a
// fraction, true/false, null as empty text, arrays and objects as compact JSON.
QString text_form(const QJsonValue &value);

} // namespace row_mapping
