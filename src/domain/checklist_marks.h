#pragma once

#include <QString>

// The words and marks people write in roadmaps, as the import reads them.
namespace checklist_marks {

// A cell or title end that says done ("✅", "[x]", "done", "yes", "完了"), or either way ("❌", "todo").
bool is_done_mark(const QString &text);
bool is_status_mark(const QString &text);
// A title starting or ending with a tick: the tick taken off; whether there was one.
bool take_done_mark(QString &title);
// A table column's heading that names its status ("Status", "Done", "状态").
bool is_status_header(const QString &case_folded_name);
// "1", "#12", "Day 3", "Week 2", "第3天": a row's number, not what the row is about.
bool is_label(const QString &cell);
// "Contents" names a table of contents, not the file's plan.
bool is_contents_heading(const QString &text);
// A topic's name from the file's path: its name without suffix, unless that is a generic
// one (README, index), then its folder's name.
QString file_topic_name(const QString &path);

} // namespace checklist_marks
