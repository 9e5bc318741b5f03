#pragma once

#include "backup/backup_file.h"
#include "checklist_markdown.h"
#include "sync/change.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

// Moves a signed-in user's data between the backend and a backup: reading all of it
// (blocking: run as a job), and the changes that add a backup (or imported checklists)
// to the account as new topics.
namespace backup {

// Everything the signed-in user owns, each table read once (in pages and id chunks where
// it is large). Failures propagate.
Backup read_account();

// What the signed-in account holds that a restore adds to only where it is missing, as
// this device knows it (the session's store).
struct Present
{
    QString user_id;
    bool has_reminder_settings = false;
    QSet<QString> dismissed_tip_ids;
    // The account's untouched starter topic, which a restore may replace (starter_topic.h).
    std::optional<qint64> starter_topic_id;
};
// What restore_changes() would add to an account holding `present`.
Counts additions(const Backup &backup, const Present &present);

// A restore (or an import) as the changes that make it: the backup's topics as new
// topics with their items in order, tasks, budgets and reading log; its reminder settings
// only when the account has none; the dismissed tips it lacks. With `replace_starter`,
// the untouched starter topic is deleted first. New rows take ids from `new_id` and fresh
// client keys. Recorded together, they are one unit of the outbox: shown at once, kept
// offline and sent when the backend can be reached.
struct RestoreChanges
{
    QList<offline::Change> changes;
    Counts added;
};
RestoreChanges restore_changes(const Backup &backup, const Present &present, const std::function<qint64()> &new_id,
                               bool replace_starter = false);

// Checklists as a backup of new topics (default colour, no category), notes as bodies.
Backup from_checklists(const QList<checklist_markdown::Topic> &topics);

// Deletes what failed restores of earlier versions left behind in the signed-in user's
// account when their clean-up could not run (remembered in the preferences), and forgets
// it once done. Logs and keeps it on failure; never throws.
void finish_pending_cleanup();

} // namespace backup
