#pragma once

#include "backup/backup_file.h"
#include "checklist_markdown.h"
#include "sync/change.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>

#include <optional>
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
// When the backend refused what was sent (rather than not answering), which kind of row
// and the backend's words.
class RestoreError : public std::runtime_error
{
public:
    enum class Kind { Topics, Items, Tasks, Budgets, ReadingLog, ReminderSettings, DismissedTips };

    explicit RestoreError(const std::string &log, std::optional<Kind> refused = std::nullopt,
                          QString reason = QString())
        : std::runtime_error(log), m_refused(refused), m_reason(std::move(reason))
    {}
    const std::optional<Kind> &refused() const { return m_refused; }
    const QString &reason() const { return m_reason; }

private:
    std::optional<Kind> m_refused;
    QString m_reason;
};

// What restore() would add to the signed-in account, read from it now: the topics with
// everything under them, the reminder settings only when the account has none, the
// dismissed tips it does not have yet. Blocking; failures propagate.
Counts additions(const Backup &backup);

// What the signed-in account holds that a restore adds to only where it is missing, as
// this device knows it (the session's store).
struct Present
{
    QString user_id;
    bool has_reminder_settings = false;
    QSet<QString> dismissed_tip_ids;
};
// What restore_changes() would add to an account holding `present`.
Counts additions(const Backup &backup, const Present &present);

// A restore (or an import) as the changes that make it: the backup's topics as new
// topics with their items in order, tasks, budgets and reading log; its reminder settings
// only when the account has none; the dismissed tips it lacks. New rows take ids from
// `new_id` and fresh client keys. Recorded together, they are one unit of the outbox:
// shown at once, kept offline and sent when the backend can be reached.
struct RestoreChanges
{
    QList<offline::Change> changes;
    Counts added;
};
RestoreChanges restore_changes(const Backup &backup, const Present &present, const std::function<qint64()> &new_id);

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
