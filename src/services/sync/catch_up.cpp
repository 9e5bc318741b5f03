#include "sync/catch_up.h"

#include "async/async_task.h"
#include "client.h"
#include "sync/replica_schema.h"

#include <QDateTime>
#include <QJsonArray>

#include <functional>
#include <vector>

namespace catch_up {

namespace {

QList<QJsonObject> objects(const QJsonArray &rows)
{
    QList<QJsonObject> result;
    result.reserve(rows.size());
    for (const QJsonValue &row : rows)
        result.append(row.toObject());
    return result;
}

QString key_columns(const QString &table)
{
    QStringList names;
    if (const replica_schema::Table *known = replica_schema::table(table)) {
        for (const char *column : known->key)
            names.append(QLatin1String(column));
    }
    return names.join(QLatin1Char(','));
}

} // namespace

QStringList tables()
{
    return {QStringLiteral("topics"),          QStringLiteral("roadmap_items"),
            QStringLiteral("daily_schedules"), QStringLiteral("reminder_settings"),
            QStringLiteral("progress"),        QStringLiteral("comprehension_tasks"),
            QStringLiteral("dismissed_tips")};
}

QString stamp_column(const QString &table)
{
    // The tables whose rows change keep updated_at; the others' rows are only added.
    static const QStringList updated{QStringLiteral("topics"), QStringLiteral("roadmap_items"),
                                     QStringLiteral("daily_schedules"), QStringLiteral("reminder_settings")};
    return updated.contains(table) ? QStringLiteral("updated_at") : QStringLiteral("created_at");
}

QString since(const QString &heard_until)
{
    QDateTime when = QDateTime::fromString(heard_until, Qt::ISODateWithMs);
    if (!when.isValid())
        when = QDateTime::fromString(heard_until, Qt::ISODate);
    if (!when.isValid())
        return QStringLiteral("-infinity");
    return when.toUTC().addSecs(-MARGIN_SECONDS).toString(Qt::ISODateWithMs);
}

QList<offline::CaughtUpTable> read(const QString &heard_until)
{
    const QStringList names = tables();
    QList<offline::CaughtUpTable> result(names.size());
    const QString from = since(heard_until);
    std::vector<std::function<void()>> reads;
    SupabaseClient &client = client::get_client();
    for (qsizetype i = 0; i < names.size(); ++i) {
        result[i].table = names[i];
        offline::CaughtUpTable *table = &result[i];
        reads.push_back([&client, table, from] {
            table->changed = objects(
                client.from(table->table).select(QStringLiteral("*")).gte(stamp_column(table->table), from).execute());
        });
        reads.push_back([&client, table] {
            table->keys = objects(client.from(table->table).select(key_columns(table->table)).execute());
        });
    }
    async::together(reads);
    return result;
}

} // namespace catch_up
