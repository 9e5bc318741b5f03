#include "sync/outbox.h"

#include "sync/replica_schema.h"
#include "sync/sqlite_db.h"

#include <QJsonDocument>

#include <sqlite3.h>

#include <algorithm>

namespace outbox {

namespace {

constexpr char COLUMNS[] = "seq, kind, tbl, client_key, local_id, fields, match, refs, made_at, attempts, sent, unit";

QString json_text(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QJsonObject json_object(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

offline::Change change_at(const sqlite::Statement &row)
{
    offline::Change change;
    change.seq = row.integer(0);
    const std::optional<offline::ChangeKind> kind = offline::kind_from_name(row.text(1));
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
    if (!value.isDouble() || static_cast<qint64>(value.toDouble()) != from)
        return false;
    values.insert(QLatin1String(column), static_cast<double>(to));
    return true;
}

} // namespace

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

QList<offline::Change> next_batch(sqlite::Database &db, int limit, bool whole_units)
{
    if (!whole_units)
        return list(db, Which::Waiting, 0, limit);
    // Where the batch ends is found on the units alone: the changes themselves (a
    // restore's notes) are read only for what goes.
    sqlite::Statement query = db.prepare("select unit from outbox where set_aside = 0 order by seq");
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
    if (run > 0 && unit_fits())
        take += run;
    return list(db, Which::Waiting, 0, take);
}

QList<qint64> unit_of(sqlite::Database &db, qint64 unit)
{
    sqlite::Statement query = db.prepare("select seq from outbox where set_aside = 0 and unit = ?1 order by seq");
    query.bind(1, unit);
    QList<qint64> seqs;
    while (query.step())
        seqs.append(query.integer(0));
    return seqs;
}

qint64 new_unit(sqlite::Database &db)
{
    sqlite::Statement query = db.prepare("select coalesce(max(unit), 0) + 1 from outbox");
    return query.step() ? query.integer(0) : 1;
}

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

void mark_sent(sqlite::Database &db, qint64 seq)
{
    db.prepare("update outbox set sent = 1 where seq = ?1").bind(1, seq).run();
}

void set_aside(sqlite::Database &db, qint64 seq)
{
    db.prepare("update outbox set set_aside = 1 where seq = ?1").bind(1, seq).run();
}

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
        while (naming.step())
            found.append(change_at(naming));
        for (offline::Change change : found) {
            const bool in_fields = rekey_value(change.fields, reference.column, from, to);
            const bool in_match = rekey_value(change.match, reference.column, from, to);
            if (in_fields || in_match)
                rewrite(db, change);
        }
    }
}

qint64 lowest_id(sqlite::Database &db)
{
    qint64 lowest = 0;
    sqlite::Statement query = db.prepare("select min(local_id) from outbox");
    if (query.step() && !query.is_null(0))
        lowest = std::min<qint64>(lowest, query.integer(0));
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
