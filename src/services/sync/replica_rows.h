#pragma once

#include "comprehension_task.h"
#include "session_data.h"
#include "sync/change.h"

#include <QList>
#include <QSet>
#include <QString>

namespace sqlite {
class Database;
}

// The rows of a replica: what the store holds, kept by table. Each call runs inside the
// caller's transaction.
namespace replica_rows {

// Everything of the account, lists in the store's orders; rows added on the device
// (negative ids) come after the others, in the order they were added.
SessionData read(sqlite::Database &db, const QString &user_id);
QList<ComprehensionTask> tasks(sqlite::Database &db);

// The backend's rows replace those it knows of; rows it no longer has go, with what
// hangs off them. Rows added on the device and not confirmed are left alone.
void take_backend_rows(sqlite::Database &db, const QString &user_id, const SessionData &data);
// The same for one topic's items.
void take_items_of(sqlite::Database &db, qint64 topic_id, const QList<RoadmapItem> &items);
// The tasks of these items, as a read found them.
void put_tasks(sqlite::Database &db, const QList<qint64> &item_ids, const QList<ComprehensionTask> &tasks);
// Deletes every row added on the device (and what hangs off it).
void remove_added_rows(sqlite::Database &db);

// Carries the change out on the rows, as the backend will. Throws for a change the rows
// cannot take (an unknown table or column).
void apply(sqlite::Database &db, const offline::Change &change);
// The row (table, from) is (table, to) now, and so is every reference to it. When the
// backend's row is here already (read meanwhile), the device's copy gives way to it.
void rekey(sqlite::Database &db, const QString &table, qint64 from, qint64 to);
// Columns of a stored row, as the backend answered with them.
void put_values(sqlite::Database &db, const QString &table, qint64 id, const QJsonObject &values);

// A row as the backend holds it now (its columns the replica keeps; others are ignored):
// it replaces this device's copy, or is added. False for a row that names none (no key).
bool put_remote(sqlite::Database &db, const QString &table, const QJsonObject &row);
// The row the backend deleted, named by its primary key (the columns given); nothing
// happens for a row this device does not hold.
void delete_remote(sqlite::Database &db, const QString &table, const QJsonObject &key);
// Rows of the backend's (not added on the device) whose key is not among `keys` go: a
// read of every key of the table found them deleted. Keys are the table's local key
// columns (see replica_schema::Table::key). Returns the keys of the rows that went.
QList<QJsonObject> keep_only(sqlite::Database &db, const QString &table, const QList<QJsonObject> &keys);

// The client key of the row with this id; empty when it has none.
QString key_of(sqlite::Database &db, const QString &table, qint64 id);
// The lowest id of any row (0 when none is negative).
qint64 lowest_id(sqlite::Database &db);

} // namespace replica_rows
