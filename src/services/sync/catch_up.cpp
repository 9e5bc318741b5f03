#include "sync/catch_up.h"

#include "async/async_task.h"
#include "client.h"
#include "repository.h"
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

// The column a table's rows are read in pages by: unique among the user's rows.
QString paging_column(const QString &table)
{
    const replica_schema::Table *known = replica_schema::table(table);
    if (!known || known->has_id)
        return QStringLiteral("id");
    return QLatin1String(known->key.back());
}

// Every row of the query, in pages: a hosted backend caps the rows of one answer, and a
// key missing from a cut-off list would read as a deletion.
QList<QJsonObject> all_pages(const std::function<Query()> &make, const QString &table)
{
    const QString column = paging_column(table);
    QList<QJsonObject> rows;
    std::optional<QJsonValue> after;
    for (;;) {
        Query query = make();
        query.order(column).limit(repository::PAGE_ROWS);
        if (after)
            query.gt(column, *after);
        const QList<QJsonObject> page = objects(query.execute());
        rows.append(page);
        if (page.size() < repository::PAGE_ROWS)
            return rows;
        after = page.last().value(column);
    }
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

QStringList read_tables()
{
    // The review, study and answer tables are read as the others, though no channel brings
    // their changes.
    return tables() + QStringList{QStringLiteral("review_states"), QStringLiteral("review_logs"),
                                  QStringLiteral("study_sessions"), QStringLiteral("answer_attempts")};
}

bool read_whole(const QString &table)
{
    // A tip's row is its key; reminder settings are one row per user, a budget one per
    // topic: reading them whole costs no more than reading their keys.
    static const QStringList whole{QStringLiteral("dismissed_tips"), QStringLiteral("reminder_settings"),
                                   QStringLiteral("daily_schedules")};
    return whole.contains(table);
}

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
    static const QStringList updated{QStringLiteral("topics"),          QStringLiteral("roadmap_items"),
                                     QStringLiteral("daily_schedules"), QStringLiteral("reminder_settings"),
                                     QStringLiteral("review_states"),   QStringLiteral("study_sessions")};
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

bool owned_by_user(const QString &table)
{
    static const QStringList with_owner{QStringLiteral("topics"), QStringLiteral("reminder_settings"),
                                        QStringLiteral("dismissed_tips")};
    return with_owner.contains(table);
}

QList<offline::CaughtUpTable> read(const QString &heard_until)
{
    const QStringList names = read_tables();
    QList<offline::CaughtUpTable> result(names.size());
    const QString from = since(heard_until);
    SupabaseClient &client = client::get_client();
    const std::optional<AuthSession> session = client.get_session();
    if (!session)
        throw BackendError(QStringLiteral("Not signed in."));
    const QString user_id = session->user.id;
    // A project whose policies let other users' rows be read still shows only this user's.
    const auto query = [&client, user_id](const QString &table) {
        Query query = client.from(table);
        if (owned_by_user(table))
            query.eq(QStringLiteral("user_id"), user_id);
        return query;
    };
    // Per table its keys and its changed rows (or its small rows whole), all side by side:
    // one wave of requests, so a catch-up after changes costs no more round trips than one
    // after a quiet spell.
    std::vector<std::function<void()>> reads;
    for (qsizetype i = 0; i < names.size(); ++i) {
        result[i].table = names[i];
        offline::CaughtUpTable *table = &result[i];
        if (read_whole(table->table)) {
            reads.push_back([query, table] {
                table->keys = all_pages(
                    [&] {
                        Query rows = query(table->table);
                        rows.select(QStringLiteral("*"));
                        return rows;
                    },
                    table->table);
                table->changed = table->keys;
            });
            continue;
        }
        reads.push_back([query, table, from] {
            table->changed = all_pages(
                [&] {
                    Query changed = query(table->table);
                    changed.select(QStringLiteral("*")).gte(stamp_column(table->table), from);
                    return changed;
                },
                table->table);
        });
        reads.push_back([query, table] {
            table->keys = all_pages(
                [&] {
                    Query keys = query(table->table);
                    keys.select(key_columns(table->table));
                    return keys;
                },
                table->table);
        });
    }
    async::together(reads);
    return result;
}

} // namespace catch_up
