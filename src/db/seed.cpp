/*
 * Gives an account a ready-made topic through the Supabase client, unless the user already has one
 * of that name. seed_topic looks the name up and returns early on a match; otherwise it inserts
 * the topic row and passes the new id to insert_items_and_tasks, which stores the items and then
 * the tasks that point at them. Each insert needs ids from the answer before it, so the requests
 * cannot be reordered. A failure while storing items or tasks triggers a delete of the topic row
 * before the exception goes on to the caller.
 */
#include "db/seed.h"

#include "db/client.h"
#include "models/row_mapping.h"
#include "models/topic.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

namespace seed {

namespace {

QString text(const char *value)
{
    return value ? QString::fromUtf8(value) : QString();
}

// The JSON number is made from a double, so ids stay exact up to 2^53 (9007199254740992).
QJsonValue id_value(qint64 id)
{
    return QJsonValue(static_cast<double>(id));
}

void insert_items_and_tasks(SupabaseClient &client, qint64 topic_id, const SeedTopic &topic_data)
{
    if (topic_data.items.empty())
        return;
    QJsonArray item_rows;
    for (const SeedItem &item : topic_data.items) {
        item_rows.append(QJsonObject{{QStringLiteral("topic_id"), id_value(topic_id)},
                                     {QStringLiteral("title"), text(item.title)},
                                     {QStringLiteral("body"), text(item.body)},
                                     {QStringLiteral("item_order"), item.order},
                                     {QStringLiteral("estimated_minutes"), item.estimated_minutes}});
    }
    // The stored rows are read back because the tasks below refer to items by the ids the server
    // generated.
    const QJsonArray inserted = client.from(QStringLiteral("roadmap_items")).insert(item_rows).execute();
    if (inserted.size() != item_rows.size())
        throw BackendError(QStringLiteral("The server did not store every starter item."));

    // The answer's order is not promised: match the new rows to the seed by position
    // in the roadmap, which is unique within a seed.
    QHash<qint64, qint64> id_by_order;
    for (const QJsonValue &row : inserted) {
        const QJsonObject object = row.toObject();
        id_by_order.insert(row_mapping::required_int(object, "roadmap_items", "item_order"),
                           row_mapping::required_int(object, "roadmap_items", "id"));
    }

    QJsonArray task_rows;
    for (const SeedItem &item : topic_data.items) {
        const QString task = text(item.task);
        if (task.isEmpty())
            continue;
        // If the answer lists order 2 with id 41 before order 1 with id 40, the seed's first item
        // still finds 40. A position missing from the answer stops the seeding before any task is
        // sent.
        const auto found = id_by_order.constFind(item.order);
        if (found == id_by_order.constEnd())
            throw BackendError(QStringLiteral("The server did not store every starter item."));
        // task_type is left to the server's default, "comprehension".
        task_rows.append(QJsonObject{{QStringLiteral("item_id"), id_value(*found)},
                                     {QStringLiteral("body"), task}});
    }
    if (!task_rows.isEmpty())
        client.from(QStringLiteral("comprehension_tasks")).insert(task_rows).minimal().execute();
}

} // namespace

qint64 seed_topic(SupabaseClient &client, const QString &user_id, const SeedTopic &topic_data)
{
    const QString name = text(topic_data.name);
    const std::optional<QJsonObject> existing = client.from(QStringLiteral("topics"))
                                                    .select(QStringLiteral("id"))
                                                    .eq(QStringLiteral("user_id"), user_id)
                                                    .eq(QStringLiteral("name"), name)
                                                    .maybe_single();
    if (existing)
        return row_mapping::required_int(*existing, "topics", "id");

    const QString description = text(topic_data.description);
    // Only a null color falls back to the default; an empty string is sent as it is.
    const QString color = topic_data.color ? text(topic_data.color) : QString::fromLatin1(Topic::DEFAULT_COLOR);
    const QJsonArray created = client.from(QStringLiteral("topics"))
                                   .insert(QJsonObject{{QStringLiteral("user_id"), user_id},
                                                       {QStringLiteral("name"), name},
                                                       {QStringLiteral("description"), description},
                                                       {QStringLiteral("color"), color}})
                                   .execute();
    if (created.isEmpty())
        throw BackendError(QStringLiteral("The server did not return the new topic."));
    const qint64 topic_id = row_mapping::required_int(created.first().toObject(), "topics", "id");

    // The guarded part starts once topic_id is known, since the delete below needs it.
    try {
        insert_items_and_tasks(client, topic_id, topic_data);
    } catch (...) {
        // A half-filled starter topic would count as seeded for good: take it away so
        // the next sign-in seeds it whole.
        try {
            // An error from this delete is swallowed so that the rethrow below still carries the
            // failure that started the clean-up.
            client.from(QStringLiteral("topics")).delete_().eq(QStringLiteral("id"), id_value(topic_id)).execute();
        } catch (...) {
        }
        throw;
    }
    return topic_id;
}

} // namespace seed
