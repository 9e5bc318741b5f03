/*
 * Ties each queued change's table to the migration that made it, with the client-key migration as
 * the fallback, and collects those a project has not applied.
 */
#include "sync/needed_migrations.h"

#include <QHash>

namespace offline {

QString needed_migration(const QString &table)
{
    static const QHash<QString, QString> added_later{
        {QStringLiteral("study_sessions"), QStringLiteral("0009_study_sessions")},
    };
    return added_later.value(table, QString::fromLatin1(CLIENT_KEYS_MIGRATION));
}

QStringList missing_migrations(const QList<Change> &changes, const QStringList &applied)
{
    QStringList missing;
    if (!applied.contains(QLatin1String(CLIENT_KEYS_MIGRATION)))
        missing << QString::fromLatin1(CLIENT_KEYS_MIGRATION);
    for (const Change &change : changes) {
        const QString needed = needed_migration(change.table);
        // With only 0004_client_keys applied, two changes of study_sessions add
        // 0009_study_sessions once.
        if (!applied.contains(needed) && !missing.contains(needed))
            missing << needed;
    }
    return missing;
}

} // namespace offline
