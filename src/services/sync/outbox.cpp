/*
 * Keeps the queued changes in the SQLite table outbox, one row each, and turns rows into Change
 * values and back. A new change first meets the unsent rows it may fold with, is then appended or
 * rewritten into an older row, and later leaves in a batch cut at unit borders. The flags sent and
 * set_aside decide which queries still see a row: folding skips both, sending skips only
 * set_aside. Nothing here opens a transaction, so steps that must hold together need one around
 * the calls.
 */
#include "sync/outbox.h"

#include "sync/replica_schema.h"
#include "sync/sqlite_db.h"

#include <QHash>
#include <QJsonDocument>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>

namespace outbox {

namespace {

// change_at reads these by position, so a column put in the middle shifts every index after it.
// set_aside is left out: a Change does not tell whether its row was set aside.
constexpr char COLUMNS[] = "seq, kind, tbl, client_key, local_id, fields, match, refs, made_at, attempts, sent, unit";

// QJsonObject keeps its keys sorted, so equal objects give equal text: b then a is written as a
// then b. The queries that compare `match` as text rely on this.
QString json_text(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Text that is not a JSON object gives an empty object, not an error.
QJsonObject json_object(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

offline::Change change_at(const sqlite::Statement &row)
{
    offline::Change change;
    change.seq = row.integer(0);
    const std::optional<offline::ChangeKind> kind = offline::kind_from_name(row.text(1));
    // Throwing ends the whole read: skipping the row would let later changes go ahead of one they
    // may need.
    if (!kind)
        throw sqlite::SqliteError("an outbox entry of an unknown kind", SQLITE_CORRUPT);
    change.kind = *kind;
    change.table = row.text(2);
    change.client_key = row.text(3);
    change.local_id = row.integer(4);
    change.fields = json_object(row.text(5));
    change.match = json_object(row.text(6));
    change.refs = json_object(row.text(7));
    change.made_at = row.text(8);
    change.attempts = static_cast<int>(row.integer(9));
    change.sent = row.integer(10) != 0;
    change.unit = row.integer(11);
    return change;
}

// Rewrites `column` of `values` from `from` to `to`; whether it did.
bool rekey_value(QJsonObject &values, const char *column, qint64 from, qint64 to)
{
    const QJsonValue value = values.value(QLatin1String(column));
    // A missing column, a null or a text is left alone; isDouble also holds for whole numbers,
    // which is how ids are stored.
    if (!value.isDouble() || static_cast<qint64>(value.toDouble()) != from)
        return false;
    values.insert(QLatin1String(column), static_cast<double>(to));
    return true;
}

// Unsent waiting changes matching `where` (after "and"), bound by `bind`.
template <typename Bind>
QList<offline::Change> unsent_where(sqlite::Database &db, const char *where, Bind &&bind)
{
    // `where` becomes part of the SQL, so values belong in `bind`; its parameters start at ?1
    // because the text before it has none. The rows come in no promised order.
    sqlite::Statement query =
        db.prepare(QByteArray("select ") + COLUMNS + " from outbox where set_aside = 0 and sent = 0 and " + where);
    bind(query);
    QList<offline::Change> changes;
    while (query.step())
        changes.append(change_at(query));
    return changes;
}

// The changes of the row `next` names (offline::same_row).
QList<offline::Change> of_row(sqlite::Database &db, const offline::Change &next)
{
    // A row with an id is found by it, whether temporary or confirmed; only id 0 falls back to
    // comparing the unique values.
    if (next.local_id != 0) {
        return unsent_where(db, "tbl = ?1 and local_id = ?2",
                            [&](sqlite::Statement &query) { query.bind(1, next.table).bind(2, next.local_id); });
    }
    // Without id and values the change names no row. Going on would gather every id 0 change whose
    // match is empty too.
    if (next.match.isEmpty())
        return {};
    return unsent_where(db, "tbl = ?1 and local_id = 0 and match = ?2",
                        [&](sqlite::Statement &query) { query.bind(1, next.table).bind(2, json_text(next.match)); });
}

// fold needs the insert a change refers to, to see whether it was queued after the change that
// would be folded into.
QList<offline::Change> insert_of_key(sqlite::Database &db, const QString &key)
{
    return unsent_where(db, "kind = 'insert' and client_key = ?1",
                        [&](sqlite::Statement &query) { query.bind(1, key); });
}

// A delete by value takes the inserts of its table holding those values and the upsert of
// the same values. Whole numbers and texts narrow the inserts read here; fold compares
// every value.
QList<offline::Change> taken_by_values(sqlite::Database &db, const offline::Change &next)
{
    QByteArray where = "tbl = ?1 and ((kind = 'upsert' and match = ?2) or (kind = 'insert'";
    QList<std::pair<QString, QJsonValue>> narrowing;
    for (auto value = next.match.constBegin(); value != next.match.constEnd(); ++value) {
        // toInteger gives 0 for a fraction, so 2.5 compares with 0 and is not whole, while 3.0
        // compares with 3 and is. Fractions, booleans and nulls add no condition: the query then
        // returns more inserts, never fewer.
        const bool whole = value->isDouble() && value->toDouble() == static_cast<double>(value->toInteger());
        if (!whole && !value->isString())
            continue;
        // The quotes make the key one name in the JSON path, even with a dot in it.
        narrowing.append({QStringLiteral("$.\"%1\"").arg(value.key()), value.value()});
        // ?1 and ?2 are the table and the match, so the first pair takes ?3 and ?4, the second ?5
        // and ?6. The binding below counts up from 3 in the same order.
        const QByteArray at = QByteArray::number(2 * narrowing.size() + 1);
        where += " and json_extract(fields, ?" + at + ") = ?" + QByteArray::number(2 * narrowing.size() + 2);
    }
    where += "))";
    return unsent_where(db, where.constData(), [&](sqlite::Statement &query) {
        query.bind(1, next.table).bind(2, json_text(next.match));
        int at = 3;
        for (const auto &[path, value] : narrowing) {
            query.bind(at++, path);
            if (value.isString())
                query.bind(at++, value.toString());
            else
                query.bind(at++, value.toInteger());
        }
    });
}

// Adds to `found` every change depending on an insert in it (one that refers to its key
// or changes its row), and on those, and so on.
void add_dependents(sqlite::Database &db, QHash<qint64, offline::Change> &found)
{
    // Inserts still to be followed. If an insert of key A is found, an insert referring to A joins
    // it and is followed in turn, so an update of that second row is found as well.
    QList<offline::Change> inserts;
    for (const offline::Change &change : std::as_const(found)) {
        if (change.kind == offline::ChangeKind::Insert)
            inserts.append(change);
    }
    QSet<QString> keys_seen;
    while (!inserts.isEmpty()) {
        const offline::Change insert = inserts.takeLast();
        if (keys_seen.contains(insert.client_key))
            continue;
        keys_seen.insert(insert.client_key);
        // json_each goes through the values of refs, so a reference counts whichever column holds
        // it.
        QList<offline::Change> depending =
            unsent_where(db, "exists (select 1 from json_each(outbox.refs) r where r.value = ?1)",
                         [&](sqlite::Statement &query) { query.bind(1, insert.client_key); });
        if (insert.local_id != 0) {
            depending += unsent_where(db, "tbl = ?1 and local_id = ?2", [&](sqlite::Statement &query) {
                query.bind(1, insert.table).bind(2, insert.local_id);
            });
        }
        for (const offline::Change &change : std::as_const(depending)) {
            // The query by row also returns the insert itself, which is already in `found`.
            if (found.contains(change.seq))
                continue;
            found.insert(change.seq, change);
            if (change.kind == offline::ChangeKind::Insert)
                inserts.append(change);
        }
    }
}

} // namespace

// Gathers what offline::fold has to see, so that it need not be given the whole outbox. The result
// may hold more than fold will touch; it makes the decision.
QList<offline::Change> fold_candidates(sqlite::Database &db, const offline::Change &next)
{
    // Nothing folds into a new row's insert.
    if (next.kind == offline::ChangeKind::Insert)
        return {};
    QHash<qint64, offline::Change> found;
    const auto take = [&found](const QList<offline::Change> &changes) {
        for (const offline::Change &change : changes)
            found.insert(change.seq, change);
    };
    take(of_row(db, next));
    if (next.kind == offline::ChangeKind::Delete) {
        if (next.local_id == 0)
            take(taken_by_values(db, next));
        // Comes after both lookups, since an insert found by either may vanish and take its
        // dependents along. Other kinds make nothing vanish, so they skip this.
        add_dependents(db, found);
    } else {
        for (auto ref = next.refs.constBegin(); ref != next.refs.constEnd(); ++ref)
            take(insert_of_key(db, ref.value().toString()));
    }
    QList<offline::Change> candidates = found.values();
    // The hash has no order, and fold expects its changes in outbox order.
    std::sort(candidates.begin(), candidates.end(),
              [](const offline::Change &a, const offline::Change &b) { return a.seq < b.seq; });
    return candidates;
}

// `after` is exclusive, so passing the last seq read gives the next page. SQLite takes a negative
// limit as no limit.
QList<offline::Change> list(sqlite::Database &db, Which which, qint64 after, int limit)
{
    sqlite::Statement query = db.prepare(
        (QByteArray("select ") + COLUMNS + " from outbox where set_aside = ?1 and seq > ?2 order by seq limit ?3"));
    query.bind(1, which == Which::SetAside).bind(2, after).bind(3, qint64(limit));
    QList<offline::Change> changes;
    while (query.step())
        changes.append(change_at(query));
    return changes;
}

// A unit is held as a whole once one of its changes is of a held table or needs a row that a held
// unit inserts. If unit 1 is held and inserts key A, unit 2 referring to A is held, and so is unit
// 3 if it changes a row unit 2 inserts.
QSet<qint64> held_units(const QList<offline::Change> &waiting, const QSet<QString> &held_tables)
{
    QSet<qint64> held;
    for (const offline::Change &change : waiting) {
        if (held_tables.contains(change.table))
            held.insert(change.unit);
    }
    if (held.isEmpty())
        return held;
    // A unit may hold one queued before it (a fold rewrites a change in its place), so
    // the rows held are gathered again until nothing more is held.
    for (bool grew = true; grew;) {
        // Another pass runs only after one that added a unit, so the loop ends after at most one
        // pass more than there are units.
        grew = false;
        QSet<QString> held_keys;
        QSet<std::pair<QString, qint64>> held_rows;
        for (const offline::Change &change : waiting) {
            // Only inserts pass the hold on: a change cannot reach the backend before the row it
            // names exists there.
            if (!held.contains(change.unit) || change.kind != offline::ChangeKind::Insert)
                continue;
            held_keys.insert(change.client_key);
            if (change.local_id != 0)
                held_rows.insert({change.table, change.local_id});
        }
        for (const offline::Change &change : waiting) {
            if (held.contains(change.unit))
                continue;
            // Changes of confirmed rows may have no client key; the empty one must not count as a
            // shared key.
            bool needs_held = (!change.client_key.isEmpty() && held_keys.contains(change.client_key)) ||
                              (change.local_id != 0 && held_rows.contains({change.table, change.local_id}));
            for (auto ref = change.refs.constBegin(); !needs_held && ref != change.refs.constEnd(); ++ref)
                needs_held = held_keys.contains(ref.value().toString());
            if (needs_held) {
                held.insert(change.unit);
                grew = true;
            }
        }
    }
    return held;
}

namespace {

// Whole units of `changes` (oldest first) up to `limit` changes, at least the first.
QList<offline::Change> whole_units_of(const QList<offline::Change> &changes, int limit)
{
    // Counted over the whole list first, because a unit's changes need not stand next to each
    // other.
    QHash<qint64, int> sizes;
    for (const offline::Change &change : changes)
        ++sizes[change.unit];
    QSet<qint64> units;
    int take = 0;
    for (const offline::Change &change : changes) {
        if (units.contains(change.unit))
            continue;
        const int size = sizes.value(change.unit);
        // With limit 5 and units of 3 and 4 changes, only the first goes, as 7 is over the limit.
        // A first unit of 8 goes whole, or it would block the queue for good. Stopping here, not
        // trying a smaller unit further on, keeps the order.
        if (take > 0 && (take >= limit || take + size > limit))
            break;
        units.insert(change.unit);
        take += size;
    }
    QList<offline::Change> batch;
    for (const offline::Change &change : changes) {
        if (units.contains(change.unit))
            batch.append(change);
    }
    return batch;
}

} // namespace

// Held units can lie anywhere in the queue, so with held tables every waiting change is read and
// filtered before the limit applies. Without them the limit goes to the query.
QList<offline::Change> next_batch(sqlite::Database &db, int limit, bool whole_units, const QSet<QString> &held_tables)
{
    if (!held_tables.isEmpty()) {
        const QList<offline::Change> waiting = list(db, Which::Waiting);
        const QSet<qint64> held = held_units(waiting, held_tables);
        QList<offline::Change> going;
        for (const offline::Change &change : waiting) {
            if (!held.contains(change.unit))
                going.append(change);
        }
        if (whole_units)
            return whole_units_of(going, limit);
        return going.mid(0, limit);
    }
    if (!whole_units)
        return list(db, Which::Waiting, 0, limit);
    // Where the batch ends is found on the units alone: the changes themselves (a
    // restore's notes) are read only for what goes.
    sqlite::Statement query = db.prepare("select unit from outbox where set_aside = 0 order by seq");
    // For units 1, 1, 1, 2, 2 and limit 4, the first run makes take 3; the second would make it 5,
    // so three changes are read.
    int take = 0; // changes of the whole units taken
    int run = 0;  // changes of the unit being counted
    qint64 unit = 0;
    const auto unit_fits = [&] { return take == 0 || take + run <= limit; };
    while (query.step()) {
        const qint64 next = query.integer(0);
        if (run > 0 && next != unit) {
            if (!unit_fits())
                break;
            take += run;
            run = 0;
            if (take >= limit)
                break;
        }
        unit = next;
        ++run;
    }
    // The last unit has no row after it to close its run, so it is counted here. After a break for
    // a unit that did not fit, the same test fails again and adds nothing.
    if (run > 0 && unit_fits())
        take += run;
    return list(db, Which::Waiting, 0, take);
}

// Changes already marked sent are included; those set aside are not.
QList<qint64> unit_of(sqlite::Database &db, qint64 unit)
{
    sqlite::Statement query = db.prepare("select seq from outbox where set_aside = 0 and unit = ?1 order by seq");
    query.bind(1, unit);
    QList<qint64> seqs;
    while (query.step())
        seqs.append(query.integer(0));
    return seqs;
}

// Counts sent and set-aside rows too, and gives 1 for an empty outbox. The number is taken only
// once a change is appended with it: two calls in a row return the same one.
qint64 new_unit(sqlite::Database &db)
{
    sqlite::Statement query = db.prepare("select coalesce(max(unit), 0) + 1 from outbox");
    return query.step() ? query.integer(0) : 1;
}

// Finds a change set aside as well as a waiting one.
std::optional<offline::Change> get(sqlite::Database &db, qint64 seq)
{
    sqlite::Statement query = db.prepare((QByteArray("select ") + COLUMNS + " from outbox where seq = ?1"));
    query.bind(1, seq);
    if (!query.step())
        return std::nullopt;
    return change_at(query);
}

int count(sqlite::Database &db, Which which)
{
    sqlite::Statement query = db.prepare("select count(*) from outbox where set_aside = ?1");
    query.bind(1, which == Which::SetAside);
    return query.step() ? static_cast<int>(query.integer(0)) : 0;
}

// The change's own seq and sent are not stored; the caller gets the new row's id back.
qint64 append(sqlite::Database &db, const offline::Change &change)
{
    sqlite::Statement insert =
        db.prepare("insert into outbox (kind, tbl, client_key, local_id, fields, match, refs, made_at, attempts, unit) "
                   "values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    insert.bind(1, offline::kind_name(change.kind))
        .bind(2, change.table)
        .bind(3, change.client_key)
        .bind(4, change.local_id)
        .bind(5, json_text(change.fields))
        .bind(6, json_text(change.match))
        .bind(7, json_text(change.refs))
        .bind(8, change.made_at)
        .bind(9, change.attempts)
        .bind(10, change.unit);
    insert.run();
    return db.last_insert_id();
}

// The row keeps its seq and thus its place in the queue, and set_aside stays as it was. A seq no
// longer in the table changes nothing.
void rewrite(sqlite::Database &db, const offline::Change &change)
{
    sqlite::Statement update =
        db.prepare("update outbox set kind = ?2, tbl = ?3, client_key = ?4, local_id = ?5, fields = ?6, match = ?7, "
                   "refs = ?8, made_at = ?9, attempts = ?10, sent = ?11, unit = ?12 where seq = ?1");
    update.bind(1, change.seq)
        .bind(2, offline::kind_name(change.kind))
        .bind(3, change.table)
        .bind(4, change.client_key)
        .bind(5, change.local_id)
        .bind(6, json_text(change.fields))
        .bind(7, json_text(change.match))
        .bind(8, json_text(change.refs))
        .bind(9, change.made_at)
        .bind(10, change.attempts)
        .bind(11, change.sent)
        .bind(12, change.unit);
    update.run();
}

void remove(sqlite::Database &db, qint64 seq)
{
    db.prepare("delete from outbox where seq = ?1").bind(1, seq).run();
}

// From here on unsent_where passes the row over, yet it still counts as waiting and is returned by
// next_batch until removed or set aside.
void mark_sent(sqlite::Database &db, qint64 seq)
{
    db.prepare("update outbox set sent = 1 where seq = ?1").bind(1, seq).run();
}

// Touches this one row; changes that depend on it stay waiting unless the caller sets them aside
// too.
void set_aside(sqlite::Database &db, qint64 seq)
{
    db.prepare("update outbox set set_aside = 1 where seq = ?1").bind(1, seq).run();
}

// Moves a row's id everywhere the outbox holds it, in sent and set-aside changes as well. When -3
// becomes 42, changes of that row get local_id 42, and changes of child tables get 42 in the
// column that held -3. refs stay, as they name rows by client key.
void rekey(sqlite::Database &db, const QString &table, qint64 from, qint64 to)
{
    db.prepare("update outbox set local_id = ?3 where tbl = ?1 and local_id = ?2")
        .bind(1, table)
        .bind(2, from)
        .bind(3, to)
        .run();
    for (const replica_schema::Reference &reference : replica_schema::references()) {
        if (table != QLatin1String(reference.parent))
            continue;
        // Only the changes naming the row are read: an import's thousands of rows are
        // confirmed one by one.
        const QByteArray path = QByteArray("$.") + reference.column;
        sqlite::Statement naming = db.prepare(
            (QByteArray("select ") + COLUMNS +
             " from outbox where tbl = ?1 and (json_extract(fields, ?2) = ?3 or json_extract(match, ?2) = ?3)"));
        naming.bind(1, QString::fromLatin1(reference.table)).bind(2, QString::fromLatin1(path)).bind(3, from);
        QList<offline::Change> found;
        // All rows are read before any is rewritten, so the updates do not alter the table under
        // the running query.
        while (naming.step())
            found.append(change_at(naming));
        for (offline::Change change : found) {
            // Both calls run before the test: joined by || directly, a hit in fields would leave
            // the old id in match.
            const bool in_fields = rekey_value(change.fields, reference.column, from, to);
            const bool in_match = rekey_value(change.match, reference.column, from, to);
            if (in_fields || in_match)
                rewrite(db, change);
        }
    }
}

// Never above 0. A temporary id below the result is not in use by any change here, waiting or set
// aside.
qint64 lowest_id(sqlite::Database &db)
{
    qint64 lowest = 0;
    sqlite::Statement query = db.prepare("select min(local_id) from outbox");
    // min() over an empty table is null, which leaves 0.
    if (query.step() && !query.is_null(0))
        lowest = std::min<qint64>(lowest, query.integer(0));
    // A reference can hold a lower id than any local_id: with -4 as the lowest local_id and -7 in
    // a reference column, the result is -7.
    for (const offline::Change &change : list(db, Which::Waiting) + list(db, Which::SetAside)) {
        for (const replica_schema::Reference &reference : replica_schema::references()) {
            for (const QJsonObject *values : {&change.fields, &change.match}) {
                const QJsonValue value = values->value(QLatin1String(reference.column));
                if (value.isDouble())
                    lowest = std::min<qint64>(lowest, static_cast<qint64>(value.toDouble()));
            }
        }
    }
    return lowest;
}

} // namespace outbox
