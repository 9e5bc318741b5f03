// The replica taking what the backend changed since it was read: the realtime channel's
// rows and the catch-up reads after a gap.
#include "sync/outbox.h"
#include "sync/replica.h"
#include "sync/replica_rows.h"
#include "sync/replica_schema.h"
#include "sync/sqlite_db.h"

#include "log.h"

#include <QHash>
#include <QSet>

namespace offline {

namespace {

constexpr char META_HEARD_UNTIL[] = "heard_until";

} // namespace

QList<Rekey> Replica::confirm_keys_of(const QList<RemoteRow> &rows)
{
    // Only a row that still exists and carries both a client key and a positive id can confirm an
    // insert. A missing id reads as 0 and is passed over.
    QHash<QString, QHash<QString, qint64>> stored; // table -> client key -> id
    for (const RemoteRow &row : rows) {
        const QString key = row.values.value(QLatin1String("client_key")).toString();
        const qint64 id = static_cast<qint64>(row.values.value(QLatin1String("id")).toDouble());
        if (!row.gone && !key.isEmpty() && id > 0)
            stored[row.table].insert(key, id);
    }
    return stored.isEmpty() ? QList<Rekey>() : confirm_stored(stored);
}

void Replica::reapply_waiting(const QSet<QString> &tables)
{
    // Changes set aside are applied as well: they are still unconfirmed, and the user should go on
    // seeing them.
    for (const Change &change :
         outbox::list(*m_db, outbox::Which::Waiting) + outbox::list(*m_db, outbox::Which::SetAside)) {
        // A row added on the device was never replaced: it shows as it is.
        if (change.kind == ChangeKind::Insert || !tables.contains(change.table))
            continue;
        // Caught for each change, so that one the new rows no longer allow does not undo the whole
        // take; it is only logged.
        try {
            replica_rows::apply(*m_db, change);
        } catch (const sqlite::SqliteError &error) {
            qCWarning(lc_sync, "A waiting change of %s could not be shown again: %s", qUtf8Printable(change.table),
                      error.what());
        }
    }
}

QList<Rekey> Replica::take_remote(const QList<RemoteRow> &rows)
{
    // Confirming, replacing and applying again share one transaction. Confirming comes first so
    // that the device's copy has the backend's id by the time put_remote writes that row, which
    // then updates it instead of adding a second.
    sqlite::Transaction take(*m_db);
    // This device's own rows coming back confirm their inserts (an answer lost or late).
    const QList<Rekey> rekeys = confirm_keys_of(rows);
    QSet<QString> touched;
    for (const RemoteRow &row : rows) {
        // Rows of a table the schema lacks are skipped here, since the replica_rows functions
        // throw for them.
        if (!replica_schema::table(row.table))
            continue;
        touched.insert(row.table);
        // Remembered for without_deleted, which takes the row out of a read that began before the
        // deletion. Keys without a numeric id are not remembered.
        if (row.gone && row.values.value(QLatin1String("id")).isDouble())
            m_deleted[row.table].insert(row.values.value(QLatin1String("id")).toInteger());
        if (row.gone)
            replica_rows::delete_remote(*m_db, row.table, row.values);
        else if (!replica_rows::put_remote(*m_db, row.table, row.values))
            qCWarning(lc_sync, "A row of %s from the backend names no row and was ignored", qUtf8Printable(row.table));
    }
    reapply_waiting(touched);
    take.commit();
    return rekeys;
}

QList<Rekey> Replica::take_caught_up(const QList<CaughtUpTable> &tables)
{
    // Flattened into RemoteRow just for confirm_keys_of; the writing below goes table by table.
    QList<RemoteRow> rows;
    for (const CaughtUpTable &table : tables) {
        for (const QJsonObject &row : table.changed)
            rows.append({table.table, row, false});
    }
    sqlite::Transaction take(*m_db);
    const QList<Rekey> rekeys = confirm_keys_of(rows);
    QSet<QString> touched;
    for (const CaughtUpTable &table : tables) {
        if (!replica_schema::table(table.table))
            continue;
        touched.insert(table.table);
        // keep_only deletes what the backend no longer lists and returns the deleted keys, whose
        // ids are remembered as in take_remote. This goes by `keys`, not by `changed`: a row held
        // here and left unchanged must be listed there to stay.
        for (const QJsonObject &gone : replica_rows::keep_only(*m_db, table.table, table.keys)) {
            if (gone.value(QLatin1String("id")).isDouble())
                m_deleted[table.table].insert(gone.value(QLatin1String("id")).toInteger());
        }
        for (const QJsonObject &row : table.changed)
            replica_rows::put_remote(*m_db, table.table, row);
    }
    reapply_waiting(touched);
    take.commit();
    return rekeys;
}

SessionData Replica::without_deleted(SessionData backend) const
{
    // With 7 remembered as deleted for topics, a read holding topics 5 and 7 keeps 5. Rows without
    // an id stay.
    const auto drop = [this](auto &rows, const char *table) {
        // value() gives an empty set for a table with no deletions and adds no entry, as this
        // const method needs.
        const QSet<qint64> gone = m_deleted.value(QLatin1String(table));
        if (!gone.isEmpty())
            rows.removeIf([&gone](const auto &row) { return row.id && gone.contains(*row.id); });
    };
    drop(backend.topics, "topics");
    drop(backend.items, "roadmap_items");
    drop(backend.progress, "progress");
    drop(backend.tasks, "comprehension_tasks");
    return backend;
}

QList<RoadmapItem> Replica::without_deleted(QList<RoadmapItem> items) const
{
    // For a read of one topic's items, which comes as a plain list and not as a SessionData.
    const QSet<qint64> gone = m_deleted.value(QStringLiteral("roadmap_items"));
    if (!gone.isEmpty())
        items.removeIf([&gone](const RoadmapItem &item) { return item.id && gone.contains(*item.id); });
    return items;
}

std::optional<QString> Replica::heard_until()
{
    sqlite::Statement query = m_db->prepare("select value from meta where name = ?1");
    query.bind(1, QString::fromLatin1(META_HEARD_UNTIL));
    // No row means that no stamp was ever stored, which callers must tell apart from a stored one.
    if (!query.step())
        return std::nullopt;
    return query.text(0);
}

void Replica::set_heard_until(const QString &stamp)
{
    // The stamp replaces the earlier one without being compared with it, so the caller must not
    // pass one that is further back than what is known here.
    m_db->prepare("insert or replace into meta (name, value) values (?1, ?2)")
        .bind(1, QString::fromLatin1(META_HEARD_UNTIL))
        .bind(2, stamp)
        .run();
}

} // namespace offline
