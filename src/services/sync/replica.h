#pragma once

#include "answer_attempt.h"
#include "comprehension_task.h"
#include "session_data.h"
#include "sync/change.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace sqlite {
class Database;
}

namespace offline {

// A row added on the device got the backend's id.
struct Rekey
{
    QString table;
    qint64 from = 0;
    qint64 to = 0;

    friend bool operator==(const Rekey &, const Rekey &) = default;
};

// A row another device (or this one, coming back) changed, as the backend holds it now:
// its columns, or for a deleted row only its primary key.
struct RemoteRow
{
    QString table;
    QJsonObject values;
    bool gone = false;
};

// What a catch-up read found of one table: the rows changed since a time, and the keys of
// every row it holds now (to find deletions).
struct CaughtUpTable
{
    QString table;
    QList<QJsonObject> changed;
    QList<QJsonObject> keys;
};

// The signed-in user's data on this device, and the outbox of the changes the backend
// has not confirmed yet, in one SQLite database (WAL, every commit synced to disk) per
// account and backend: what the window starts from, online or not. A change is applied
// to the rows and queued in one transaction, so after a crash both or neither are there.
// The rows are always the backend's as last read with the waiting changes applied on top.
//
// A database this version cannot use is set aside (replica_files) and a new one made:
// a damaged one, one of a newer format, or one that holds another account (it is set
// aside for that account). When the account opens its replica again, the waiting changes
// of every database set aside for it that this version can read are taken over into the
// new one, and that file goes; others stay for a version that can read them (a damaged
// one for a person to look at).
//
// Blocking, and for one thread at a time: callers run it on one lane.
class Replica final
{
public:
    // Throws sqlite::SqliteError when no database can be made at all (a full disk).
    static std::unique_ptr<Replica> open(const QString &user_id, const QString &backend_url);
    // Deletes the account's replica and what was set aside for it (a sign-out that
    // discards the waiting changes).
    static void discard(const QString &user_id, const QString &backend_url);
    ~Replica();
    Replica(const Replica &) = delete;
    Replica &operator=(const Replica &) = delete;

    const QString &path() const { return m_path; }
    const QString &user_id() const { return m_user_id; }
    const QString &backend_url() const { return m_backend_url; }

    // Whether the backend's rows were ever stored: before, empty lists mean "unknown".
    bool filled();
    // How far the backend's clock ran ahead of this machine's when last heard (ms), kept
    // across runs: server_clock uses it until the backend is heard again. Opening the
    // replica hands it to server_clock.
    std::optional<qint64> clock_offset_ms();
    void keep_clock_offset_ms(qint64 offset_ms);
    SessionData read();
    QList<ComprehensionTask> tasks();
    // The answers checked on this step, latest first.
    QList<AnswerAttempt> attempts_of(qint64 item_id);
    // The lowest id in use (0 when none is negative): new rows take ids below it.
    qint64 lowest_id();

    // Takes what a read of the backend found. Waiting inserts the backend holds already
    // (by their client key: their answer was lost) count as confirmed; the other waiting
    // changes are applied again on top. Returns the ids that changed.
    QList<Rekey> rebase(const SessionData &backend);
    // The same for one topic's items, as a read of that topic found them.
    QList<Rekey> rebase_items_of(qint64 topic_id, const QList<RoadmapItem> &backend);
    // The tasks of these items as a read found them, with the tasks written on the device
    // and still waiting; a waiting one the read found (by its key) counts as confirmed.
    QList<Rekey> put_tasks(const QList<qint64> &item_ids, const QList<ComprehensionTask> &tasks);

    // Takes rows changed on the backend since they were read: each replaces this device's
    // copy (a waiting insert whose client key it carries counts as confirmed), a gone one
    // is deleted, and the waiting changes of those tables are applied again on top, so
    // what the device has not had confirmed still shows. Returns the ids that changed.
    QList<Rekey> take_remote(const QList<RemoteRow> &rows);
    // The same for a catch-up read; rows of the backend's not among a table's keys go.
    QList<Rekey> take_caught_up(const QList<CaughtUpTable> &tables);
    // The backend's time up to which every change is known here (ISO 8601); nothing
    // before the first.
    std::optional<QString> heard_until();
    void set_heard_until(const QString &stamp);

    // Applies the changes to the rows and queues them, folded into those queued and not
    // sent yet (see fold), all in one transaction. Update and delete of a row not
    // confirmed yet are given its client key, and a column holding the id of such a row
    // its key in `refs`.
    // The changes recorded in one call are one unit: sent together (see next_batch).
    void record(const QList<Change> &changes);
    // Each list its own unit, in order, all in one transaction.
    void record_units(const QList<QList<Change>> &units);

    QList<Change> waiting(int limit = -1);
    // The next changes to send: whole units up to `limit` changes (at least the first
    // unit), or with `whole_units` false at most `limit` changes; the units that need a
    // table of `held_tables` stay queued (outbox::next_batch).
    QList<Change> next_batch(int limit, bool whole_units = true, const QSet<QString> &held_tables = {});
    QList<Change> set_aside_changes();
    int waiting_count();
    // These changes are about to be sent: from now on they may be on the backend.
    void mark_sent(const QList<qint64> &seqs);

    // The backend stored the change: it leaves the outbox. A new row takes the backend's
    // id (returned), and the columns in `kept` (a later edit made elsewhere won) take the
    // stored values unless a waiting change sets them again. A change no longer queued
    // (a rebase found it stored) is ignored.
    std::optional<Rekey> confirm(qint64 seq, const QJsonObject &stored_row, const QStringList &kept = {});
    // Rows of `table` the backend changed beside a change it confirmed (items it moved
    // aside so that no two share a position), as {"id", <columns>}: they take those
    // values, but for columns a waiting change sets again.
    void take_moved(const QString &table, const QJsonArray &rows);
    // The backend refused the change: it leaves the outbox with every waiting change that
    // depends on it (returned, the change first). The rows stay as they are until the
    // next rebase puts them back.
    QList<qint64> drop(qint64 seq);
    // Counts a failed attempt; returns how many there were.
    int count_failure(qint64 seq);
    // Keeps the change apart, with the rest of its unit: they no longer hold up the
    // others, for the rest of this opening (the next opening tries them again).
    void set_aside(qint64 seq);

private:
    Replica(std::unique_ptr<sqlite::Database> db, QString user_id, QString backend_url, QString path);
    void take_over_set_aside(const QString &just_set_aside);
    // Changes set aside in an earlier session get another chance in this one.
    void retry_set_aside();
    // Waiting inserts the backend holds already (by key) count as confirmed.
    QList<Rekey> confirm_stored(const QHash<QString, QHash<QString, qint64>> &stored);
    // Applies and queues the change, folded into the queued changes not sent yet.
    void queue(Change change);
    // A read that began before another device deleted a row must not bring it back.
    SessionData without_deleted(SessionData backend) const;
    QList<RoadmapItem> without_deleted(QList<RoadmapItem> items) const;
    // Inserts of these rows' client keys count as confirmed.
    QList<Rekey> confirm_keys_of(const QList<RemoteRow> &rows);
    // Applies the waiting changes of these tables again (after their rows were replaced).
    void reapply_waiting(const QSet<QString> &tables);

    std::unique_ptr<sqlite::Database> m_db;
    const QString m_user_id;
    const QString m_backend_url;
    const QString m_path;
    // Rows the backend told of as deleted in this opening, by table (ids are never reused).
    QHash<QString, QSet<qint64>> m_deleted;
};

} // namespace offline
