#pragma once

#include "records.h"

#include <QList>
#include <QStringList>

// Reads and deletes for moving data in bulk: a backup's reads, the clean-up of a restore
// that failed in an earlier version.
namespace repository {

// Dismissed tips and topics deleted in requests of IDS_PER_REQUEST values (a topic takes
// its items, budgets, tasks and reading log with it).
void delete_dismissed_tips(const QStringList &tip_ids);
void delete_topics(const QList<qint64> &topic_ids);

// The tasks of the signed-in user's items, however many, in pages of PAGE_ROWS rows in id
// order.
QList<ComprehensionTask> get_tasks_all_pages();

} // namespace repository
