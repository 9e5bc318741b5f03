#pragma once

#include "sync/replica.h"

#include <QList>
#include <QString>
#include <QStringList>

// What changed on the backend while this device was not listening, read without
// reading everything again: per table, the rows stamped at or after a time, and the keys
// of every row (to find deletions); a table of small rows is read whole instead, in one
// request. All requests go side by side, so a catch-up costs one round trip however long
// the gap was.
namespace catch_up {

// A late commit carries its transaction's start as its stamp: rows are read from this
// long before the time asked for.
inline constexpr qint64 MARGIN_SECONDS = 60;

// The tables the window shows, whose changes the realtime channel brings.
QStringList tables();
// The tables a catch-up reads: the channel's and those whose changes only a read brings.
QStringList read_tables();
// Whether a table is read whole in one request, its keys and changed rows together.
bool read_whole(const QString &table);
// Whether the table's rows name their user (user_id).
bool owned_by_user(const QString &table);
// The column that says when a table's row last changed.
QString stamp_column(const QString &table);
// `heard_until` minus the margin, as the filter's value.
QString since(const QString &heard_until);

// Blocking: run it as a job. Failures propagate.
QList<offline::CaughtUpTable> read(const QString &heard_until);

} // namespace catch_up
