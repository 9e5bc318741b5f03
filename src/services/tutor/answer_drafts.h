#pragma once

#include <QString>

// The answer a learner is typing to a task or exercise, kept in the preferences file per
// account, so it survives closing the dialog and a restart. Each call reads or writes the
// file: run them as jobs, never on the UI thread.
namespace answer_drafts {

QString load(const QString &account, qint64 item_id, const QString &task_type);
// Empty text removes the draft.
void save(const QString &account, qint64 item_id, const QString &task_type, const QString &text);

} // namespace answer_drafts
