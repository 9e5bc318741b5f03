/*
 * Builds changes for a queue of edits, folds a new change into those still waiting, and turns a
 * change into the JSON object of a request. fold() only reads the queue: its Fold tells the caller
 * which seqs to drop, which change replaces a queued one, and whether the new change is still to
 * be appended. A row is named by a nonzero local_id or, when that is 0, by the columns in match.
 * Deletes take a path of their own, which also drops whatever depended on a row that is never
 * going to be added.
 */
#include "sync/change.h"

#include <QSet>

#include <utility>

namespace offline {

namespace {

// Whether every row `next` refers to by key is added before position `seq` (or was
// added before anything queued): folding it there keeps what it needs ahead of it.
bool refs_come_before(const QList<Change> &queued, const Change &next, qint64 seq)
{
    // With an item's insert at seq 3 and a topic's at seq 5, an update that points the item at the
    // topic can't be folded into seq 3: the reference would come ahead of its row. A key that no
    // queued insert carries passes.
    for (auto ref = next.refs.constBegin(); ref != next.refs.constEnd(); ++ref) {
        const QString key = ref.value().toString();
        for (const Change &change : queued) {
            if (change.kind == ChangeKind::Insert && change.client_key == key && change.seq > seq)
                return false;
        }
    }
    return true;
}

// `into` is a copy of the queued change, so seq, kind, key and match stay the earlier ones. Fields
// are laid over it: {a: 1, b: 2} with {a: 3} gives {a: 3, b: 2}.
Change merged(Change into, const Change &next)
{
    for (auto field = next.fields.constBegin(); field != next.fields.constEnd(); ++field) {
        into.fields.insert(field.key(), field.value());
        // A column now set to a known id no longer stands for a row being added.
        if (!next.refs.contains(field.key()))
            into.refs.remove(field.key());
    }
    for (auto ref = next.refs.constBegin(); ref != next.refs.constEnd(); ++ref)
        into.refs.insert(ref.key(), ref.value());
    into.made_at = next.made_at;
    return into;
}

// Whether `fields` sets every column `earlier` sets.
bool covers(const QJsonObject &fields, const QJsonObject &earlier)
{
    for (auto field = earlier.constBegin(); field != earlier.constEnd(); ++field) {
        if (!fields.contains(field.key()))
            return false;
    }
    return true;
}

// A missing column reads as undefined, which equals no stored value, not even null. Empty `values`
// are held by every row.
bool holds_all(const QJsonObject &fields, const QJsonObject &values)
{
    for (auto value = values.constBegin(); value != values.constEnd(); ++value) {
        if (fields.value(value.key()) != value.value())
            return false;
    }
    return true;
}

// Adds to `gone` every queued change that depends on a row whose insert vanishes (it
// refers to its key, or changes that row), and so on for the rows those added.
void remove_dependents(const QList<Change> &queued, QSet<qint64> &gone)
{
    QSet<QString> keys;
    QSet<std::pair<QString, qint64>> rows;
    for (const Change &change : queued) {
        if (gone.contains(change.seq) && change.kind == ChangeKind::Insert) {
            keys.insert(change.client_key);
            rows.insert({change.table, change.local_id});
        }
    }
    // Passes repeat until one adds nothing, since a dependent may stand ahead of the change that
    // drags it in. With a topic's insert gone, an item's insert that refers to it goes, and then
    // the updates of that item.
    for (bool grew = true; grew;) {
        grew = false;
        for (const Change &change : queued) {
            if (gone.contains(change.seq))
                continue;
            // A change with local_id 0 names its row by match, so it can depend on a vanished row
            // only through its refs.
            bool depends = change.local_id != 0 && rows.contains({change.table, change.local_id});
            for (auto ref = change.refs.constBegin(); !depends && ref != change.refs.constEnd(); ++ref)
                depends = keys.contains(ref.value().toString());
            if (!depends)
                continue;
            gone.insert(change.seq);
            grew = true;
            if (change.kind == ChangeKind::Insert) {
                keys.insert(change.client_key);
                rows.insert({change.table, change.local_id});
            }
        }
    }
}

Fold fold_delete(const QList<Change> &queued, const Change &next)
{
    Fold result;
    QSet<qint64> gone;
    if (next.local_id != 0) {
        const Change *first = nullptr;
        for (const Change &change : queued) {
            if (!same_row(change, next))
                continue;
            if (!first)
                first = &change;
            // Waiting updates are pointless once the row is deleted. Other kinds go only if the
            // queue itself added the row.
            if (change.kind == ChangeKind::Update || first->kind == ChangeKind::Insert)
                gone.insert(change.seq);
        }
        if (first && first->kind == ChangeKind::Insert) {
            // The backend never heard of the row: nothing to delete there.
            result.append = false;
            remove_dependents(queued, gone);
        }
    } else {
        // A delete by match is still appended whatever it drops here, because the backend may hold
        // matching rows of its own.
        for (const Change &change : queued) {
            if (change.table != next.table)
                continue;
            if ((change.kind == ChangeKind::Insert && holds_all(change.fields, next.match)) ||
                (change.kind == ChangeKind::Upsert && change.match == next.match))
                gone.insert(change.seq);
        }
        remove_dependents(queued, gone);
    }
    // Walking the queue instead of the set lists the seqs in queue order.
    for (const Change &change : queued) {
        if (gone.contains(change.seq))
            result.removed.append(change.seq);
    }
    return result;
}

} // namespace

// The result leaves out `seq` itself, and is empty when `seq` isn't a queued insert, as only
// inserts have dependents.
QList<qint64> dependents(const QList<Change> &queued, qint64 seq)
{
    QSet<qint64> gone{seq};
    remove_dependents(queued, gone);
    gone.remove(seq);
    QList<qint64> result;
    for (const Change &change : queued) {
        if (gone.contains(change.seq))
            result.append(change.seq);
    }
    return result;
}

namespace {

// seq, made_at and refs are not set here; they are the caller's to fill in.
Change made(ChangeKind kind, const QString &table, qint64 id, const QJsonObject &fields, const QJsonObject &match)
{
    Change change;
    change.kind = kind;
    change.table = table;
    change.local_id = id;
    change.fields = fields;
    change.match = match;
    return change;
}

} // namespace

Change insert_row(const QString &table, qint64 id, const QString &client_key, const QJsonObject &row)
{
    Change change = made(ChangeKind::Insert, table, id, row, {});
    change.client_key = client_key;
    return change;
}

Change update_row(const QString &table, qint64 id, const QJsonObject &changed)
{
    return made(ChangeKind::Update, table, id, changed, {});
}

Change delete_row(const QString &table, qint64 id)
{
    return made(ChangeKind::Delete, table, id, {}, {});
}

Change upsert_row(const QString &table, const QJsonObject &match, const QJsonObject &values)
{
    return made(ChangeKind::Upsert, table, 0, values, match);
}

Change delete_rows(const QString &table, const QJsonObject &match)
{
    return made(ChangeKind::Delete, table, 0, {}, match);
}

QString kind_name(ChangeKind kind)
{
    switch (kind) {
    case ChangeKind::Insert:
        return QStringLiteral("insert");
    case ChangeKind::Update:
        return QStringLiteral("update");
    case ChangeKind::Delete:
        return QStringLiteral("delete");
    case ChangeKind::Upsert:
        break;
    }
    return QStringLiteral("upsert");
}

// Searching through kind_name() keeps both directions in agreement; an unknown name gives nothing.
std::optional<ChangeKind> kind_from_name(const QString &name)
{
    for (const ChangeKind kind : {ChangeKind::Insert, ChangeKind::Update, ChangeKind::Delete, ChangeKind::Upsert}) {
        if (kind_name(kind) == name)
            return kind;
    }
    return std::nullopt;
}

bool same_row(const Change &a, const Change &b)
{
    if (a.table != b.table)
        return false;
    // One nonzero id is enough to compare by id, so a change by id never equals one by match. Two
    // changes with neither id nor match are not the same row.
    if (a.local_id != 0 || b.local_id != 0)
        return a.local_id == b.local_id;
    return !a.match.isEmpty() && a.match == b.match;
}

Fold fold(const QList<Change> &queued, const Change &next)
{
    if (next.kind == ChangeKind::Delete)
        return fold_delete(queued, next);
    Fold result;
    if (next.kind == ChangeKind::Insert)
        return result;
    const Change *last = nullptr;
    // Searched from the newest back: folding into an older change would carry the edit past a
    // later one of the same row.
    for (auto change = queued.crbegin(); change != queued.crend(); ++change) {
        if (same_row(*change, next)) {
            last = &*change;
            break;
        }
    }
    // An edit after a delete has nothing to fold into, and an upsert folds only into an upsert, as
    // the two kinds name their row differently.
    if (!last || last->kind == ChangeKind::Delete ||
        (next.kind == ChangeKind::Upsert) != (last->kind == ChangeKind::Upsert))
        return result;
    if (!refs_come_before(queued, next, last->seq))
        return result;
    // A change carries one time for all its fields: a field the earlier edit set and this
    // one does not would claim this later time, and could beat another device's edit made
    // in between. A new row has no edits elsewhere to lose against; the changes of one
    // action share their time.
    if (last->kind != ChangeKind::Insert && last->made_at != next.made_at && !covers(next.fields, last->fields))
        return result;
    // The merged change keeps the seq of the one it replaces, and with it the place in the queue.
    result.replaced = merged(*last, next);
    result.append = false;
    return result;
}

QJsonObject to_request(const Change &change)
{
    QJsonObject request{{QStringLiteral("seq"), static_cast<double>(change.seq)},
                        {QStringLiteral("op"), kind_name(change.kind)},
                        {QStringLiteral("table"), change.table},
                        {QStringLiteral("made_at"), change.made_at}};
    switch (change.kind) {
    case ChangeKind::Insert:
        request.insert(QStringLiteral("key"), change.client_key);
        break;
    case ChangeKind::Update:
    case ChangeKind::Delete:
        // Only a positive id is sent as one. A row with a zero or negative id is named by its
        // client key, or by match when it has no key.
        if (change.local_id > 0)
            request.insert(QStringLiteral("id"), static_cast<double>(change.local_id));
        else if (!change.client_key.isEmpty())
            request.insert(QStringLiteral("key"), change.client_key);
        else
            request.insert(QStringLiteral("match"), change.match);
        break;
    case ChangeKind::Upsert:
        request.insert(QStringLiteral("match"), change.match);
        if (!change.client_key.isEmpty())
            request.insert(QStringLiteral("key"), change.client_key);
        break;
    }
    if (change.kind != ChangeKind::Delete)
        request.insert(QStringLiteral("row"), change.fields);
    if (!change.refs.isEmpty())
        request.insert(QStringLiteral("refs"), change.refs);
    return request;
}

} // namespace offline
