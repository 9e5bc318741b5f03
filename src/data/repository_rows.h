#pragma once

#include "client.h"
#include "repository.h"

#include <QJsonArray>
#include <QJsonObject>

#include <optional>

// What the repository's files share: the client, value conversions, row mapping and
// paged reads. Internal to the data layer.
namespace repository::rows {

inline SupabaseClient &db()
{
    return client::get_client();
}

inline QJsonValue optional_value(const std::optional<QString> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

template <typename Record>
QList<Record> records(const QJsonArray &rows)
{
    QList<Record> result;
    result.reserve(rows.size());
    for (const QJsonValue &row : rows)
        result.append(Record::from_row(row.toObject()));
    return result;
}

template <typename Record>
std::optional<Record> record(const std::optional<QJsonObject> &row)
{
    if (!row)
        return std::nullopt;
    return Record::from_row(*row);
}

// An insert answers with the array of inserted rows; this is the one we wrote.
template <typename Record>
Record inserted(const QJsonArray &rows, const char *table)
{
    if (rows.isEmpty() || !rows.first().isObject())
        throw BackendError(QStringLiteral("The server did not return the new %1 row.").arg(QLatin1String(table)));
    return Record::from_row(rows.first().toObject());
}

inline QJsonArray id_list(const QList<qint64> &ids)
{
    QJsonArray array;
    for (const qint64 id : ids)
        array.append(QJsonValue(static_cast<double>(id)));
    return array;
}

inline QJsonValue id_value(qint64 id)
{
    return QJsonValue(static_cast<double>(id));
}

// The first row a write answered with, or nothing when it changed no row.
template <typename Record>
std::optional<Record> first_record(const QJsonArray &rows)
{
    if (rows.isEmpty() || !rows.first().isObject())
        return std::nullopt;
    return Record::from_row(rows.first().toObject());
}

// Every row of `table` that `filter` keeps (it adds the query's filters), page by page in
// id order.
template <typename Record, typename Filter>
QList<Record> filtered_pages(const QString &table, const Filter &filter)
{
    QList<Record> result;
    std::optional<qint64> after;
    for (;;) {
        Query query = db().from(table);
        query.select(QStringLiteral("*")).order(QStringLiteral("id")).limit(PAGE_ROWS);
        filter(query);
        if (after)
            query.gt(QStringLiteral("id"), id_value(*after));
        const QList<Record> page = records<Record>(query.execute());
        result.append(page);
        if (page.size() < PAGE_ROWS || !page.last().id)
            return result;
        after = *page.last().id;
    }
}

// Every row of `table` (optionally filtered by `column` in `ids`), page by page in id order.
template <typename Record>
QList<Record> all_pages(const QString &table, const QString &column = {}, const QJsonArray &ids = {})
{
    return filtered_pages<Record>(table, [&column, &ids](Query &query) {
        if (!column.isEmpty())
            query.in(column, ids);
    });
}

template <typename Id>
QList<QList<Id>> chunks(const QList<Id> &ids)
{
    QList<QList<Id>> result;
    for (qsizetype start = 0; start < ids.size(); start += IDS_PER_REQUEST)
        result.append(ids.mid(start, IDS_PER_REQUEST));
    return result;
}

} // namespace repository::rows
