#pragma once

#include "sync/change.h"

#include <QList>
#include <QString>
#include <QStringList>

// Which backend migration a queued change needs before it can go out: every change needs
// the client keys, and a table added later needs the migration that made it. A project
// that lacks one holds the queue (in order, nothing overtakes) and asks for an update.
namespace offline {

inline constexpr char CLIENT_KEYS_MIGRATION[] = "0004_client_keys";

QString needed_migration(const QString &table);

// The migrations the changes need that `applied` does not name, each once, in the order
// first needed.
QStringList missing_migrations(const QList<Change> &changes, const QStringList &applied);

} // namespace offline
