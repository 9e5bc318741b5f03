#pragma once

#include "backup/backup_file.h"
#include "checklist_markdown.h"

#include <QList>
#include <QString>

#include <stdexcept>

// Moves a signed-in user's data between the backend and a backup: reading all of it,
// and adding a backup (or imported checklists) to the account as new topics. Blocking:
// run as jobs.
namespace backup {

// Everything the signed-in user owns, each table read once (in pages and id chunks where
// it is large). Failures propagate.
Backup read_account();

// A restore that failed; nothing of it is left in the account (or, when the clean-up
// itself could not reach the backend, the clean-up is remembered for the next start).
class RestoreError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Adds the backup's topics as new topics with their items in order, tasks, budgets and
// reading log; its reminder settings only when the account has none; its dismissed tips
// merged with the account's. Writes in bulk: one request per table per batch. What it
// added, by kind. Throws RestoreError after undoing what it wrote.
Counts restore(const Backup &backup);

// Checklists as a backup of new topics (default colour, no category), notes as bodies.
Backup from_checklists(const QList<checklist_markdown::Topic> &topics);

// Deletes what failed restores of the signed-in user left behind when their clean-up
// could not run, and forgets it once done. Logs and keeps it on failure; never throws.
void finish_pending_cleanup();

} // namespace backup
