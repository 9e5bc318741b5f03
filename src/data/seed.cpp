/*
 * Writes a starter topic into the backend as three kinds of rows, topic, items and tasks, in that
 * order because each step needs the ids the previous one got back. One entry point works on a list
 * of topics already loaded, one inserts unconditionally, and one looks the topic up by name first
 * and falls back to the insert. Failures travel as exceptions. Since the rows are written by
 * separate requests, the insert undoes its own topic when a later step throws. The functions keep
 * no state between calls; everything comes in through the client, the user id and the seed.
 */
#include "seed.h"

#include "client.h"
#include "log.h"
#include "row_mapping.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace seed {

namespace {

// A null pointer becomes an empty string, so optional seed fields need no check at the call sites.
// Decoding as UTF-8 matters because seed texts hold characters such as "Ω", "→" and "²".
QString text(const char *value)
{
    return value ? QString::fromUtf8(value) : QString();
}

// Ids go into JSON as doubles, which hold integers exactly up to 2^53 = 9007199254740992; from
// there on neighbours can collapse, as 2^53 + 1 rounds back to 2^53.
QJsonValue id_value(qint64 id)
{
    return QJsonValue(static_cast<double>(id));
}

// Stores the items in one request, then the tasks in a second one that refers to the ids the first
// returned. It cleans up nothing itself: when it throws, items may already be stored, and
// insert_seed_topic reacts by deleting the topic. The result is in roadmap order whatever order
// the server answered in.
QList<RoadmapItem> insert_items_and_tasks(SupabaseClient &client, qint64 topic_id, const SeedTopic &topic_data)
{
    // A seed without items has no tasks either, since a task hangs on an item, so no request is
    // sent and the topic simply stays empty.
    if (topic_data.items.empty())
        return {};
    QJsonArray item_rows;
    for (const SeedItem &item : topic_data.items) {
        item_rows.append(QJsonObject{{QStringLiteral("topic_id"), id_value(topic_id)},
                                     {QStringLiteral("title"), text(item.title)},
                                     {QStringLiteral("body"), text(item.body)},
                                     {QStringLiteral("item_order"), item.order},
                                     {QStringLiteral("estimated_minutes"), item.estimated_minutes}});
    }
    // The inserted rows are needed back in full: they supply the ids for the tasks and the items
    // handed to the caller.
    const QJsonArray inserted = client.from(QStringLiteral("roadmap_items")).insert(item_rows).execute();
    // Catches a partial answer before any task is written: 19 rows sent and 18 returned throws
    // here.
    if (inserted.size() != item_rows.size())
        throw BackendError(QStringLiteral("The server did not store every starter item."));

    // The answer's order is not promised: match the new rows to the seed by position
    // in the roadmap, which is unique within a seed.
    QList<RoadmapItem> items;
    // Maps item_order to the id of the stored row. Orders must differ within a seed, because a
    // second insert under the same key replaces the first: with two items at order 7, both tasks
    // would land on whichever row came last.
    QHash<qint64, qint64> id_by_order;
    for (const QJsonValue &row : inserted) {
        items.append(RoadmapItem::from_row(row.toObject()));
        id_by_order.insert(items.last().item_order, *items.last().id);
    }
    // Restores the order the header promises. The id decides between equal orders, which keeps the
    // comparison a strict ordering: (order 2, id 7), (order 1, id 9), (order 2, id 5) becomes ids
    // 9, 5, 7.
    std::sort(items.begin(), items.end(), [](const RoadmapItem &a, const RoadmapItem &b) {
        return a.item_order != b.item_order ? a.item_order < b.item_order : *a.id < *b.id;
    });

    // Built by walking the seed rather than the stored items, because only the seed carries the
    // task text; the order number is the link between the two.
    QJsonArray task_rows;
    for (const SeedItem &item : topic_data.items) {
        const QString task = text(item.task);
        // Null and empty task texts both end up here, so such an item is stored without a task.
        if (task.isEmpty())
            continue;
        // Equal row counts do not prove equal orders, so each lookup is checked too. If order 3
        // was sent but no returned row carries it, the seeding fails instead of attaching the task
        // to a wrong item.
        const auto found = id_by_order.constFind(item.order);
        if (found == id_by_order.constEnd())
            throw BackendError(QStringLiteral("The server did not store every starter item."));
        // task_type is left to the server's default, "comprehension".
        task_rows.append(QJsonObject{{QStringLiteral("item_id"), id_value(*found)}, {QStringLiteral("body"), task}});
    }
    // Skipped when no item has a task, which avoids a request with an empty array. Nothing here
    // reads the stored tasks, hence the minimal answer.
    if (!task_rows.isEmpty())
        client.from(QStringLiteral("comprehension_tasks")).insert(task_rows).minimal().execute();
    return items;
}

} // namespace

// Works on the list it is given and sends no request, so the answer is only as fresh as that list.
// The comparison is exact and case-sensitive, and an empty list gives false.
bool is_seeded(const QList<Topic> &topics, const SeedTopic &topic_data)
{
    const QString name = text(topic_data.name);
    return std::any_of(topics.cbegin(), topics.cend(), [&name](const Topic &topic) { return topic.name == name; });
}

// The topic row goes first because its id is the foreign value in each item row. From the moment
// that id is known, any failure leads to the topic's removal before the exception leaves.
SeededTopic insert_seed_topic(SupabaseClient &client, const QString &user_id, const SeedTopic &topic_data)
{
    // Only a null pointer selects the default color; an empty string is sent as it is.
    const QString color = topic_data.color ? text(topic_data.color) : QString::fromLatin1(Topic::DEFAULT_COLOR);
    const QJsonArray created = client.from(QStringLiteral("topics"))
                                   .insert(QJsonObject{{QStringLiteral("user_id"), user_id},
                                                       {QStringLiteral("name"), text(topic_data.name)},
                                                       {QStringLiteral("description"), text(topic_data.description)},
                                                       {QStringLiteral("color"), color}})
                                   .execute();
    // This check stands before the try block because without a returned row there is no id to
    // delete by.
    if (created.isEmpty() || !created.first().isObject())
        throw BackendError(QStringLiteral("The server did not return the new topic."));
    SeededTopic seeded;
    seeded.topic = Topic::from_row(created.first().toObject());
    const qint64 topic_id = *seeded.topic.id;

    // The guarded part covers both the item and the task insert, so a failed task request also
    // takes back a topic whose items were stored.
    try {
        seeded.items = insert_items_and_tasks(client, topic_id, topic_data);
    } catch (...) {
        // A half-filled starter topic would count as seeded for good: take it away so
        // the next sign-in seeds it whole.
        try {
            // Deletes by the id just received, not by name, so another topic of the same name is
            // left alone.
            client.from(QStringLiteral("topics")).delete_().eq(QStringLiteral("id"), id_value(topic_id)).execute();
        } catch (const std::exception &error) {
            // A failed removal is only logged: letting it escape would hide the error that stopped
            // the seeding, which is the one the caller needs. The topic then remains, and later
            // name checks count it as seeded.
            qCWarning(lc_db, "A half-seeded starter topic could not be removed: %s", error.what());
        }
        // Rethrows the original exception with its type intact; the inner handler has finished by
        // now, so this does not refer to the removal error.
        throw;
    }
    return seeded;
}

// Can be called repeatedly: after a successful first call, later ones find the topic by name and
// return the same id as long as it keeps that name. Lookup and insert are separate requests, so
// two calls running at once can both find nothing and both insert.
qint64 seed_topic(SupabaseClient &client, const QString &user_id, const SeedTopic &topic_data)
{
    // Only the id column is fetched, as the name match alone decides. The user_id filter keeps
    // another account's topic of the same name from counting.
    const std::optional<QJsonObject> existing = client.from(QStringLiteral("topics"))
                                                    .select(QStringLiteral("id"))
                                                    .eq(QStringLiteral("user_id"), user_id)
                                                    .eq(QStringLiteral("name"), text(topic_data.name))
                                                    .maybe_single();
    // An existing topic is returned untouched: its items are neither compared with the seed nor
    // completed.
    if (existing)
        return row_mapping::required_int(*existing, "topics", "id");
    // The stored items are dropped here; a caller that wants them uses insert_seed_topic directly.
    return *insert_seed_topic(client, user_id, topic_data).topic.id;
}

} // namespace seed
