/*
 * Keeps an account's data in a local SQLite database, together with an outbox of changes the
 * backend has not confirmed, so that work goes on offline. An edit is applied to the rows and
 * queued in one transaction; the sync side then reads batches, marks them sent, and confirms,
 * drops or sets aside the outcome. Data read from the backend is written underneath and the queued
 * changes are applied over it again, so the user's edits stay visible. Rows added here carry
 * negative temporary ids until the backend's id is known, and the rekeys returned tell the caller
 * which ids moved. Opening a replica also decides whether an existing file is usable and recovers
 * the changes of files set aside before.
 */
#include "sync/replica.h"
#include "sync/server_clock.h"

#include "log.h"
#include "sync/outbox.h"
#include "sync/replica_files.h"
#include "sync/replica_rows.h"
#include "sync/replica_schema.h"
#include "sync/sqlite_db.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <sqlite3.h>

#include <utility>

namespace offline {

namespace {

// Names of rows in the meta table, and so part of the stored format. If the user or URL name
// changed, inspect would find no owner in an existing replica and judge it damaged.
constexpr char META_USER[] = "user_id";
constexpr char META_URL[] = "backend_url";
constexpr char META_FILLED[] = "filled";
constexpr char META_CLOCK_OFFSET[] = "server_clock_offset_ms";

// Gives nullopt when no row has the name, which callers tell apart from a stored empty value.
std::optional<QString> meta(sqlite::Database &db, const char *name)
{
    sqlite::Statement query = db.prepare("select value from meta where name = ?1");
    query.bind(1, QString::fromLatin1(name));
    if (!query.step())
        return std::nullopt;
    return query.text(0);
}

void set_meta(sqlite::Database &db, const char *name, const QString &value)
{
    db.prepare("insert or replace into meta (name, value) values (?1, ?2)")
        .bind(1, QString::fromLatin1(name))
        .bind(2, value)
        .run();
}

// Every commit reaches the disk before it counts as done: a change the window showed
// is never lost to a crash or a power cut after it was queued.
void configure(sqlite::Database &db)
{
    // Both settings have to be made outside a transaction, which is why make and inspect call this
    // before they begin one. The journal mode stays with the file, but the synchronous level
    // belongs to the connection and must be set at each opening.
    db.pragma("journal_mode = wal");
    // In WAL mode the NORMAL level does not sync the log at each commit; FULL does, and the
    // promise above rests on it.
    db.exec("pragma synchronous = full");
}

// What inspect found in a replica file. It has nothing to do with the verdicts on a backend's
// answer, which share the name.
enum class Verdict { Usable, Empty, Damaged, Newer, Foreign };

struct Inspected
{
    // Damaged is the starting value, so a check in inspect that returns early without setting a
    // verdict reports the file as damaged.
    Verdict verdict = Verdict::Damaged;
    std::unique_ptr<sqlite::Database> db; // when usable
    QString owner_user;                   // when foreign
    QString owner_url;
    // Stays empty when a check failed without SQLite throwing an error.
    QString why; // when damaged: SQLite's words
};

// Opens an existing database and says whether this account may use it; one of an older
// format is brought up to date on the way.
Inspected inspect(const QString &path, const QString &user_id, const QString &backend_url)
{
    Inspected result;
    try {
        // The database closes by itself on the early returns and on an exception, because it moves
        // into the result only once it is usable. The caller can then rename or remove the file.
        auto db = std::make_unique<sqlite::Database>(path, false);
        if (db->pragma("quick_check") != QLatin1String("ok"))
            return result;
        const int version = db->pragma("user_version").toInt();
        if (version == 0) {
            // Made and never set up (a crash right after creating it): nothing in it.
            sqlite::Statement tables = db->prepare("select count(*) from sqlite_master");
            // A file at version 0 that does hold tables was not left by an interrupted setup, so
            // it falls through as damaged and is kept rather than deleted.
            if (tables.step() && tables.integer(0) == 0)
                result.verdict = Verdict::Empty;
            return result;
        }
        // This comes before the owner is read, so nothing is assumed about how a newer format
        // stores it.
        if (version > replica_schema::FORMAT_VERSION) {
            result.verdict = Verdict::Newer;
            return result;
        }
        const std::optional<QString> owner = meta(*db, META_USER);
        const std::optional<QString> url = meta(*db, META_URL);
        if (!owner || !url)
            return result;
        // The owner is compared before configure and the upgrade, so another account's database is
        // left in the format it had.
        if (*owner != user_id || *url != backend_url) {
            result.verdict = Verdict::Foreign;
            result.owner_user = *owner;
            result.owner_url = *url;
            return result;
        }
        configure(*db);
        if (version < replica_schema::FORMAT_VERSION) {
            // The upgrade is one transaction: a failure part way goes to the catch below without a
            // commit, and the file counts as damaged instead of being used half converted.
            sqlite::Transaction upgrade(*db);
            replica_schema::upgrade(*db, version);
            upgrade.commit();
            qCInfo(lc_sync, "The replica was brought from format %d to %d", version, replica_schema::FORMAT_VERSION);
        }
        replica_schema::create_indexes(*db);
        result.verdict = Verdict::Usable;
        result.db = std::move(db);
    } catch (const sqlite::SqliteError &error) {
        result.verdict = Verdict::Damaged;
        result.why = QString::fromUtf8(error.what());
    }
    return result;
}

// Creates the database with its tables and owner. Tables and owner are committed together, so a
// crash before the commit leaves a file with no tables, which inspect reports as Empty and open
// replaces.
std::unique_ptr<sqlite::Database> make(const QString &path, const QString &user_id, const QString &backend_url)
{
    auto db = std::make_unique<sqlite::Database>(path, true);
    configure(*db);
    sqlite::Transaction setup(*db);
    replica_schema::create(*db);
    set_meta(*db, META_USER, user_id);
    set_meta(*db, META_URL, backend_url);
    setup.commit();
    return db;
}

// The changes of another database, with their temporary ids moved below `lowest` so
// they name no row of this one.
QList<Change> with_fresh_ids(QList<Change> changes, qint64 lowest)
{
    QHash<std::pair<QString, qint64>, qint64> fresh;
    // Numbering starts below both zero and the lowest id in use: with `lowest` at -3 the first
    // fresh id is -4, and with 0 it is -1.
    qint64 next = std::min<qint64>(lowest, 0) - 1;
    // Ids from zero up are the backend's and stay. A negative id is mapped once per table and
    // remembered, so if topic -1 becomes -4, an item whose topic_id is -1 also gets -4, whichever
    // of the two is met first.
    const auto map = [&](const QString &table, qint64 id) {
        if (id >= 0)
            return id;
        const auto key = std::pair(table, id);
        if (!fresh.contains(key))
            fresh.insert(key, next--);
        return fresh.value(key);
    };
    for (Change &change : changes) {
        const replica_schema::Table *table = replica_schema::table(change.table);
        if (table && table->has_id)
            change.local_id = map(change.table, change.local_id);
        for (const replica_schema::Reference &reference : replica_schema::references()) {
            if (change.table != QLatin1String(reference.table))
                continue;
            // A reference can sit in the values a change writes or in those it matches its row by,
            // so both are mapped. A column that is absent or null is not a number and is left
            // alone.
            for (QJsonObject *values : {&change.fields, &change.match}) {
                const QJsonValue value = values->value(QLatin1String(reference.column));
                if (value.isDouble())
                    values->insert(QLatin1String(reference.column),
                                   static_cast<double>(
                                       map(QLatin1String(reference.parent), static_cast<qint64>(value.toDouble()))));
            }
        }
    }
    return changes;
}

// Set-aside changes follow the waiting ones. They belong here because the user's edits in them
// must still show in the rows, even while they are not being sent.
QList<Change> all_queued(sqlite::Database &db)
{
    return outbox::list(db, outbox::Which::Waiting) + outbox::list(db, outbox::Which::SetAside);
}

} // namespace

// Only stores what it is given and takes ownership of the database. The recovery steps are in
// open, which is the way to get a replica ready for use.
Replica::Replica(std::unique_ptr<sqlite::Database> db, QString user_id, QString backend_url, QString path)
    : m_db(std::move(db)), m_user_id(std::move(user_id)), m_backend_url(std::move(backend_url)), m_path(std::move(path))
{}

Replica::~Replica() = default;

// Opens the account's replica, or makes a new one when there is none or the existing one cannot be
// used. An unusable file that may hold changes is set aside, not deleted. Exceptions from creating
// the database or from the recovery steps reach the caller.
std::unique_ptr<Replica> Replica::open(const QString &user_id, const QString &backend_url)
{
    const QString path = replica_files::path_of(user_id, backend_url);
    std::unique_ptr<sqlite::Database> db;
    QString just_set_aside;
    if (QFileInfo::exists(path)) {
        Inspected found = inspect(path, user_id, backend_url);
        switch (found.verdict) {
        case Verdict::Usable:
            db = std::move(found.db);
            break;
        case Verdict::Empty:
            // Nothing can be lost here: this verdict is given only to a file without a single
            // table.
            replica_files::remove(path);
            break;
        case Verdict::Damaged:
            just_set_aside = replica_files::set_aside(path, QStringLiteral("damaged"), {}, found.why);
            break;
        case Verdict::Newer:
            just_set_aside = replica_files::set_aside(path, QStringLiteral("newer"));
            break;
        case Verdict::Foreign:
            // The path passed along is the one open would work out for the owner's account, not
            // for the account opening now.
            replica_files::set_aside(path, QStringLiteral("foreign"),
                                     replica_files::path_of(found.owner_user, found.owner_url));
            break;
        }
    }
    // Still null in all cases but Usable, and by now the old file has been moved or removed, so
    // the path is free.
    if (!db)
        db = make(path, user_id, backend_url);
    std::unique_ptr<Replica> replica(new Replica(std::move(db), user_id, backend_url, path));
    // Both steps need the finished replica, since they write through its own queue and outbox. The
    // clock offset is published last, and may be nullopt for a new replica.
    replica->take_over_set_aside(just_set_aside);
    replica->retry_set_aside();
    server_clock::set_last_known_offset_ms(replica->clock_offset_ms());
    return replica;
}

std::optional<qint64> Replica::clock_offset_ms()
{
    const std::optional<QString> stored = meta(*m_db, META_CLOCK_OFFSET);
    // Stays false both when nothing is stored and when the text is not a number, so either gives
    // nullopt, while a stored "0" gives a real offset of 0.
    bool ok = false;
    const qint64 offset = stored ? stored->toLongLong(&ok) : 0;
    return ok ? std::optional(offset) : std::nullopt;
}

void Replica::keep_clock_offset_ms(qint64 offset_ms)
{
    set_meta(*m_db, META_CLOCK_OFFSET, QString::number(offset_ms));
}

// Removes the set-aside files along with the replica, so changes in them that were never sent are
// gone for good.
void Replica::discard(const QString &user_id, const QString &backend_url)
{
    const QString path = replica_files::path_of(user_id, backend_url);
    for (const QString &file : replica_files::set_aside_from(path))
        replica_files::remove(file);
    replica_files::remove(path);
}

// Moves the queued changes of set-aside files into this replica by queueing them as if they were
// made now. Files it cannot use yet stay for a later opening.
void Replica::take_over_set_aside(const QString &just_set_aside)
{
    for (const QString &file : replica_files::set_aside_from(m_path)) {
        // One just set aside, or a damaged one, no version reads: it stays as it is.
        if (file == just_set_aside || QFileInfo(file).fileName().contains(QLatin1String(".damaged-")))
            continue;
        // Inspecting also upgrades a file of an older format, so its changes can be read below
        // with the current code.
        Inspected found = inspect(file, m_user_id, m_backend_url);
        if (found.verdict == Verdict::Empty) {
            replica_files::remove(file);
            continue;
        }
        if (found.verdict != Verdict::Usable) {
            qCInfo(lc_sync, "The replica %s set aside earlier is kept for a version that can read it",
                   qUtf8Printable(QFileInfo(file).fileName()));
            continue;
        }
        QList<Change> changes = all_queued(*found.db);
        // Closes the file before it is removed further down; the changes are already in memory.
        found.db.reset();
        // The lowest id is asked again for each file, because the changes taken from the previous
        // one have used up ids of their own.
        changes = with_fresh_ids(changes, lowest_id());
        sqlite::Transaction take(*m_db);
        // The units stay together, under units of this database.
        QHash<qint64, qint64> units;
        for (Change &change : changes) {
            // The old seq and unit count only in the other database. Append gives a new seq, and
            // the unit is translated through the map so that changes sent together before are
            // still sent together.
            change.seq = 0;
            if (!units.contains(change.unit))
                units.insert(change.unit, outbox::new_unit(*m_db));
            change.unit = units.value(change.unit);
            queue(change);
        }
        take.commit();
        // Comes after the commit, so if taking the changes over fails, they are still in the file.
        replica_files::remove(file);
        qCInfo(lc_sync, "%lld waiting changes of the replica %s set aside earlier were taken over",
               static_cast<long long>(changes.size()), qUtf8Printable(QFileInfo(file).fileName()));
    }
}

void Replica::retry_set_aside()
{
    sqlite::Transaction retry(*m_db);
    const int count = outbox::count(*m_db, outbox::Which::SetAside);
    // Attempts go back to zero along with the flag, so failures of an earlier session do not count
    // against the new tries.
    m_db->exec("update outbox set set_aside = 0, attempts = 0 where set_aside = 1");
    retry.commit();
    if (count > 0)
        qCInfo(lc_sync, "%d changes set aside in an earlier session are tried again", count);
}

bool Replica::filled()
{
    return meta(*m_db, META_FILLED) == QStringLiteral("1");
}

SessionData Replica::read()
{
    return replica_rows::read(*m_db, m_user_id);
}

QList<ComprehensionTask> Replica::tasks()
{
    return replica_rows::tasks(*m_db);
}

QList<AnswerAttempt> Replica::attempts_of(qint64 item_id)
{
    return replica_rows::attempts_of(*m_db, item_id);
}

// An id is free only when neither a row nor a queued change uses it, so both are asked. Callers
// pick new temporary ids below the result.
qint64 Replica::lowest_id()
{
    return std::min(replica_rows::lowest_id(*m_db), outbox::lowest_id(*m_db));
}

// Replaces the rows with a full read from the backend and lays the queued changes over them, in
// one transaction, so no reader sees the backend's values without the user's edits. Returns the
// temporary ids that turned into stored ones.
QList<Rekey> Replica::rebase(const SessionData &read)
{
    const SessionData backend = without_deleted(read);
    QHash<QString, QHash<QString, qint64>> stored; // table -> client key -> id
    for (const Topic &topic : backend.topics) {
        if (topic.client_key && topic.id)
            stored[QStringLiteral("topics")].insert(*topic.client_key, *topic.id);
    }
    for (const RoadmapItem &item : backend.items) {
        if (item.client_key && item.id)
            stored[QStringLiteral("roadmap_items")].insert(*item.client_key, *item.id);
    }
    for (const Progress &entry : backend.progress) {
        if (entry.client_key && entry.id)
            stored[QStringLiteral("progress")].insert(*entry.client_key, *entry.id);
    }
    for (const StudySession &session : backend.sessions) {
        if (session.client_key && session.id)
            stored[QStringLiteral("study_sessions")].insert(*session.client_key, *session.id);
    }
    for (const ComprehensionTask &task : backend.tasks) {
        if (task.client_key && task.id)
            stored[QStringLiteral("comprehension_tasks")].insert(*task.client_key, *task.id);
    }

    sqlite::Transaction rebase(*m_db);
    // Must come first. An insert the backend stored although its answer was lost is both in the
    // read and in the queue; left queued, it would be applied again below and show the same row
    // twice.
    const QList<Rekey> rekeys = confirm_stored(stored);
    // Rows added on the device come back through their queued inserts in the loop below.
    replica_rows::remove_added_rows(*m_db);
    replica_rows::take_backend_rows(*m_db, m_user_id, backend);
    // The queue is read afresh here because confirm_stored has removed inserts and changed ids in
    // it.
    for (const Change &change : all_queued(*m_db)) {
        try {
            replica_rows::apply(*m_db, change);
        } catch (const sqlite::SqliteError &error) {
            // The change still goes out; the rows show the backend's values meanwhile.
            qCWarning(lc_sync, "A waiting change of %s could not be shown again: %s", qUtf8Printable(change.table),
                      error.what());
        }
    }
    // Set in the same transaction as the rows, so filled cannot be true for a replica whose first
    // read was not completely stored.
    set_meta(*m_db, META_FILLED, QStringLiteral("1"));
    rebase.commit();
    return rekeys;
}

// Finds queued inserts whose client key is among the rows just read, and treats them as confirmed.
// If an insert with id -2 has the key of stored row 41, it leaves the outbox, and the row and the
// queued changes naming -2 now name 41. It opens no transaction, so the caller must have one.
QList<Rekey> Replica::confirm_stored(const QHash<QString, QHash<QString, qint64>> &stored)
{
    QList<Rekey> rekeys;
    for (const Change &change : all_queued(*m_db)) {
        // An insert whose id is not negative has no temporary id to replace.
        if (change.kind != ChangeKind::Insert || change.local_id >= 0)
            continue;
        const auto found = stored.value(change.table).constFind(change.client_key);
        if (found == stored.value(change.table).constEnd())
            continue;
        outbox::remove(*m_db, change.seq);
        replica_rows::rekey(*m_db, change.table, change.local_id, *found);
        outbox::rekey(*m_db, change.table, change.local_id, *found);
        rekeys.append({change.table, change.local_id, *found});
    }
    return rekeys;
}

// The narrower form of rebase for the items of one topic. The filled flag is left as it is, since
// this is not a full read.
QList<Rekey> Replica::rebase_items_of(qint64 topic_id, const QList<RoadmapItem> &read)
{
    // A read begun before the topic was deleted can arrive afterwards; taking its items would
    // bring back rows of a topic that is gone.
    if (m_deleted.value(QStringLiteral("topics")).contains(topic_id))
        return {};
    const QList<RoadmapItem> backend = without_deleted(read);
    QHash<QString, QHash<QString, qint64>> stored;
    for (const RoadmapItem &item : backend) {
        if (item.client_key && item.id)
            stored[QStringLiteral("roadmap_items")].insert(*item.client_key, *item.id);
    }
    sqlite::Transaction rebase(*m_db);
    const QList<Rekey> rekeys = confirm_stored(stored);
    replica_rows::take_items_of(*m_db, topic_id, backend);
    // Rows added on the device were left alone; the changes to stored ones show again.
    for (const Change &change : all_queued(*m_db)) {
        if (change.table != QLatin1String("roadmap_items") || change.kind == ChangeKind::Insert)
            continue;
        try {
            replica_rows::apply(*m_db, change);
        } catch (const sqlite::SqliteError &error) {
            qCWarning(lc_sync, "A waiting change of an item could not be shown again: %s", error.what());
        }
    }
    rebase.commit();
    return rekeys;
}

QList<Rekey> Replica::put_tasks(const QList<qint64> &item_ids, const QList<ComprehensionTask> &tasks)
{
    QHash<QString, QHash<QString, qint64>> stored;
    for (const ComprehensionTask &task : tasks) {
        if (task.client_key && task.id)
            stored[QStringLiteral("comprehension_tasks")].insert(*task.client_key, *task.id);
    }
    sqlite::Transaction put(*m_db);
    // A task whose answer was lost is among those read: it is that row.
    const QList<Rekey> rekeys = confirm_stored(stored);
    replica_rows::put_tasks(*m_db, item_ids, tasks);
    // Tasks written on the device and not stored yet stay with their items.
    const QSet<qint64> items(item_ids.cbegin(), item_ids.cend());
    // Limited to the items just read: with item_ids holding 5, a waiting task of item 5 is applied
    // again and one of item 6 is not.
    for (const Change &change : all_queued(*m_db)) {
        if (change.table != QLatin1String("comprehension_tasks") || change.kind != ChangeKind::Insert ||
            !items.contains(static_cast<qint64>(change.fields.value(QLatin1String("item_id")).toDouble())))
            continue;
        try {
            replica_rows::apply(*m_db, change);
        } catch (const sqlite::SqliteError &error) {
            qCWarning(lc_sync, "A waiting task could not be shown again: %s", error.what());
        }
    }
    put.commit();
    return rekeys;
}

// Applies a change to the rows and puts it in the outbox, folded into earlier unsent changes where
// possible. It needs the caller's transaction, because a row changed without its queued change
// would never reach the backend. The change's unit must be set beforehand.
void Replica::queue(Change change)
{
    const replica_schema::Table *table = replica_schema::table(change.table);
    if (!table)
        throw sqlite::SqliteError("the replica has no table " + change.table.toStdString(), SQLITE_MISUSE);
    // A temporary id means nothing to the backend, so an update or delete of such a row carries
    // its client key. The key is read before the change is applied, since a delete would take the
    // row and its key away.
    if (table->has_id && change.local_id < 0 && change.kind != ChangeKind::Insert && change.client_key.isEmpty())
        change.client_key = replica_rows::key_of(*m_db, change.table, change.local_id);
    for (const replica_schema::Reference &reference : replica_schema::references()) {
        if (change.table != QLatin1String(reference.table))
            continue;
        for (const QJsonObject *values : {&change.fields, &change.match}) {
            const QJsonValue value = values->value(QLatin1String(reference.column));
            if (!value.isDouble() || value.toDouble() >= 0)
                continue;
            // The same for a parent not stored yet: a task whose item_id is -3 gets the client key
            // of item -3 under "item_id" in refs. A parent without a key adds no entry.
            const QString key =
                replica_rows::key_of(*m_db, QLatin1String(reference.parent), static_cast<qint64>(value.toDouble()));
            if (!key.isEmpty())
                change.refs.insert(QLatin1String(reference.column), key);
        }
    }
    // Before the outbox is touched, so a change the local tables refuse throws here and is not
    // queued.
    replica_rows::apply(*m_db, change);

    // Only what the change can fold into is read, so an append costs the same however
    // long the queue has grown offline.
    const Fold folded = fold(outbox::fold_candidates(*m_db, change), change);
    // Folding has up to three effects: queued changes that are no longer needed go, one is
    // rewritten in its place, and the new change is appended unless the others have absorbed it.
    for (const qint64 seq : folded.removed)
        outbox::remove(*m_db, seq);
    if (folded.replaced)
        outbox::rewrite(*m_db, *folded.replaced);
    if (folded.append)
        change.seq = outbox::append(*m_db, change);
}

void Replica::record(const QList<Change> &changes)
{
    record_units({changes});
}

// Queues several units in one transaction: if one change throws, none of the units is recorded.
void Replica::record_units(const QList<QList<Change>> &units)
{
    sqlite::Transaction record(*m_db);
    for (const QList<Change> &changes : units) {
        if (changes.isEmpty())
            continue;
        // Asked only when the previous unit's changes are queued, since a new unit is one that no
        // queued change has. Empty lists are skipped before they take one.
        const qint64 unit = outbox::new_unit(*m_db);
        for (Change change : changes) {
            change.unit = unit;
            queue(change);
        }
    }
    record.commit();
}

QList<Change> Replica::waiting(int limit)
{
    return outbox::list(*m_db, outbox::Which::Waiting, 0, limit);
}

QList<Change> Replica::next_batch(int limit, bool whole_units, const QSet<QString> &held_tables)
{
    return outbox::next_batch(*m_db, limit, whole_units, held_tables);
}

QList<Change> Replica::set_aside_changes()
{
    return outbox::list(*m_db, outbox::Which::SetAside);
}

int Replica::waiting_count()
{
    return outbox::count(*m_db, outbox::Which::Waiting);
}

// Matters to folding as well: candidates are changes never sent, so once marked, a change is not
// altered by later edits and stays what the request carried.
void Replica::mark_sent(const QList<qint64> &seqs)
{
    sqlite::Transaction mark(*m_db);
    for (const qint64 seq : seqs)
        outbox::mark_sent(*m_db, seq);
    mark.commit();
}

// Takes a stored change out of the outbox and brings its row in line with the backend. For an
// insert with id -2 stored as 41, the row and the queued changes move to 41 and that rekey is
// returned. Nullopt means no id moved, or the seq is no longer queued.
std::optional<Rekey> Replica::confirm(qint64 seq, const QJsonObject &stored_row, const QStringList &kept)
{
    sqlite::Transaction confirm(*m_db);
    std::optional<Change> change = outbox::get(*m_db, seq);
    if (!change)
        return std::nullopt;
    outbox::remove(*m_db, seq);
    std::optional<Rekey> rekey;
    const replica_schema::Table *table = replica_schema::table(change->table);
    const qint64 stored_id = static_cast<qint64>(stored_row.value(QLatin1String("id")).toDouble());
    if (table && table->has_id && change->kind == ChangeKind::Insert && change->local_id < 0 && stored_id > 0) {
        replica_rows::rekey(*m_db, change->table, change->local_id, stored_id);
        outbox::rekey(*m_db, change->table, change->local_id, stored_id);
        rekey = Rekey{change->table, change->local_id, stored_id};
        // The steps below look for the row by this id, and the rows and outbox already use the new
        // one.
        change->local_id = stored_id;
        replica_rows::put_values(*m_db, change->table, stored_id,
                                 {{QStringLiteral("created_at"), stored_row.value(QLatin1String("created_at"))}});
    }
    if (!kept.isEmpty() && change->kind != ChangeKind::Delete) {
        // What a later edit elsewhere set stays, unless the user has changed it again since.
        Change take = *change;
        // Turned into an update of just the kept columns, so that even a confirmed insert writes
        // nothing else back to its row.
        take.kind = ChangeKind::Update;
        take.fields = {};
        for (const QString &column : kept) {
            bool changed_again = false;
            for (const Change &queued : outbox::list(*m_db, outbox::Which::Waiting))
                changed_again = changed_again || (same_row(queued, take) && queued.fields.contains(column));
            if (!changed_again && stored_row.contains(column))
                take.fields.insert(column, stored_row.value(column));
        }
        replica_rows::apply(*m_db, take);
    }
    confirm.commit();
    return rekey;
}

// Writes values that changed on the backend into existing rows, except columns a waiting change
// sets. If the backend sends title and position for row 7 and a waiting change sets its title,
// only position is written.
void Replica::take_moved(const QString &table, const QJsonArray &rows)
{
    sqlite::Transaction take(*m_db);
    const QList<Change> queued = outbox::list(*m_db, outbox::Which::Waiting);
    for (const QJsonValue &value : rows) {
        QJsonObject values = value.toObject();
        const qint64 id = static_cast<qint64>(values.take(QLatin1String("id")).toDouble());
        // A missing id reads as 0, so such a row is skipped along with those that have no stored
        // id.
        if (id <= 0)
            continue;
        Change moved = update_row(table, id, {});
        for (const Change &change : queued) {
            if (!same_row(change, moved))
                continue;
            for (auto field = change.fields.constBegin(); field != change.fields.constEnd(); ++field)
                values.remove(field.key());
        }
        if (!values.isEmpty())
            replica_rows::put_values(*m_db, table, id, values);
    }
    take.commit();
}

// Gives up a change and those that depend on it, and returns the seqs removed, with the given one
// first. Only the outbox is changed here, not the rows.
QList<qint64> Replica::drop(qint64 seq)
{
    sqlite::Transaction drop(*m_db);
    QList<qint64> gone{seq};
    // Worked out before anything is removed, because the dependents are found from a list that
    // still holds the change.
    gone.append(dependents(all_queued(*m_db), seq));
    for (const qint64 removed : std::as_const(gone))
        outbox::remove(*m_db, removed);
    drop.commit();
    return gone;
}

// Returns the new number of failed attempts, 1 after the first, or 0 when the change is no longer
// queued. The count is stored, so it outlasts a restart.
int Replica::count_failure(qint64 seq)
{
    sqlite::Transaction count(*m_db);
    std::optional<Change> change = outbox::get(*m_db, seq);
    if (!change)
        return 0;
    ++change->attempts;
    outbox::rewrite(*m_db, *change);
    count.commit();
    return change->attempts;
}

// Sets aside the whole unit of the change, so the rest of it is not sent without this part. An
// unknown seq changes nothing. The changes wait until retry_set_aside runs when the replica is
// next opened.
void Replica::set_aside(qint64 seq)
{
    sqlite::Transaction aside(*m_db);
    if (const std::optional<Change> change = outbox::get(*m_db, seq)) {
        for (const qint64 member : outbox::unit_of(*m_db, change->unit))
            outbox::set_aside(*m_db, member);
    }
    aside.commit();
}

} // namespace offline
