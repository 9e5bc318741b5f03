#pragma once

#include "sync/change.h"

#include <QList>
#include <QSet>

#include <optional>

namespace sqlite {
class Database;
}

// The outbox table of a replica: changes waiting for the backend, in order. Each call
// runs inside the caller's transaction.
namespace outbox {

enum class Which { Waiting, SetAside };

// Changes after `after` (by seq), oldest first; at most `limit` (-1: all).
QList<offline::Change> list(sqlite::Database &db, Which which, qint64 after = 0, int limit = -1);
// The next waiting changes to send: whole units, oldest first, as many as fit in `limit`
// changes, and at least the first unit however large it is. With `whole_units` false
// (a request was too large), at most `limit` changes even when that parts a unit.
// Units changing a table of `held_tables` stay queued, in their order, and so do the
// units that refer to a row one of those adds (see held_units): the rest go past them.
QList<offline::Change> next_batch(sqlite::Database &db, int limit, bool whole_units,
                                  const QSet<QString> &held_tables = {});
// The units of `waiting` that cannot go while the tables in `held_tables` cannot take
// changes: those changing such a table, and those naming a row one of those units adds
// (by its client key or its temporary id), and so on.
QSet<qint64> held_units(const QList<offline::Change> &waiting, const QSet<QString> &held_tables);
// The waiting changes of the unit.
QList<qint64> unit_of(sqlite::Database &db, qint64 unit);
// A unit no queued change has yet.
qint64 new_unit(sqlite::Database &db);
std::optional<offline::Change> get(sqlite::Database &db, qint64 seq);
int count(sqlite::Database &db, Which which);

// The waiting changes never sent that queueing `next` may fold with (offline::fold),
// oldest first, read by the row they name rather than the whole queue: those of its row,
// the inserts of the rows it refers to by key, and for a delete that can take new rows
// with it every change that depends on those rows. Folding `next` into these gives what
// folding it into the whole queue gives.
QList<offline::Change> fold_candidates(sqlite::Database &db, const offline::Change &next);

// Queues the change at the end, in its unit; returns its seq.
qint64 append(sqlite::Database &db, const offline::Change &change);
// Writes the change back under its seq (its fields, attempts, ...).
void rewrite(sqlite::Database &db, const offline::Change &change);
void remove(sqlite::Database &db, qint64 seq);
void mark_sent(sqlite::Database &db, qint64 seq);
void set_aside(sqlite::Database &db, qint64 seq);

// A row's temporary id became `to`: every queued change naming it (as its row, or in a
// column that refers to it) names `to` instead.
void rekey(sqlite::Database &db, const QString &table, qint64 from, qint64 to);

// The lowest id a queued change uses (0 when none is negative).
qint64 lowest_id(sqlite::Database &db);

} // namespace outbox
