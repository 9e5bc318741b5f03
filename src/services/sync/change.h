#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One change the user made, as it waits in the outbox until the backend confirmed it.
// Table and column names are the backend's. A row the device added has a negative id
// until its insert is confirmed; changes made meanwhile name it by that id locally and
// by its client key towards the backend.
namespace offline {

enum class ChangeKind { Insert, Update, Delete, Upsert };

struct Change
{
    qint64 seq = 0; // the outbox's order; 0 until queued
    // The changes recorded together share it (given when queued): they go out together.
    qint64 unit = 0;
    ChangeKind kind = ChangeKind::Update;
    QString table;
    // Insert: the new row's key. Update and delete of a row not confirmed yet: its key.
    QString client_key;
    // The row's id in the store (negative = temporary); 0 for rows named by `match`
    // (a topic's budget, the reminder settings, a dismissed tip) and for deletes of
    // several rows (an item's reading log).
    qint64 local_id = 0;
    QJsonObject fields; // insert and upsert: the row's values; update: only the changed ones
    QJsonObject match;  // upsert and delete by value: the row's unique values
    // Columns holding a temporary id (of fields or match), with the client key of the
    // row that id stands for: the backend puts in that row's id.
    QJsonObject refs;
    QString made_at;   // when the user made it, on the server's clock (ISO 8601, UTC)
    int attempts = 0;  // answers of a failing server so far
    bool sent = false; // it may have reached the backend: nothing folds into it any more

    friend bool operator==(const Change &, const Change &) = default;
};

// The changes an action makes, by the row they name.
Change insert_row(const QString &table, qint64 id, const QString &client_key, const QJsonObject &row);
Change update_row(const QString &table, qint64 id, const QJsonObject &changed);
Change delete_row(const QString &table, qint64 id);
// Rows named by their unique values: set (added when missing), or deleted.
Change upsert_row(const QString &table, const QJsonObject &match, const QJsonObject &values);
Change delete_rows(const QString &table, const QJsonObject &match);

QString kind_name(ChangeKind kind);
std::optional<ChangeKind> kind_from_name(const QString &name);

// Whether the two name the same row.
bool same_row(const Change &a, const Change &b);

// What queueing `next` does to the changes already queued and never sent (`queued`, in
// outbox order). Changes to one row fold into one where the result is the
// same for the backend: an update after an insert merges into it, and into an update
// made at the same time or whose fields it all sets again (the later values win, it takes
// the later time; an edit of other fields made later stays a change of its own, with its
// own time); a delete after an insert not sent yet makes
// both vanish, with every queued change that depends on the new row; a delete drops the
// queued updates of its row and the queued inserts it would delete anyway. A change that
// refers to a row added after the one it would fold into is queued as it is, so nothing
// reaches the backend before what it needs.
struct Fold
{
    QList<qint64> removed;          // queued changes that vanish
    std::optional<Change> replaced; // a queued change rewritten in its place
    bool append = true;             // whether `next` is queued itself
};
Fold fold(const QList<Change> &queued, const Change &next);

// The queued changes that depend on the insert at `seq` (they refer to its row by key,
// or change that row), and on those, and so on: they cannot go without it.
QList<qint64> dependents(const QList<Change> &queued, qint64 seq);

// The change as apply_changes takes it (see backend/migrations/0004_client_keys.sql).
QJsonObject to_request(const Change &change);

} // namespace offline
