#pragma once

#include <QList>
#include <QString>

// A step's sub-steps: the Markdown task list at the top of its notes, one "- [ ] title" or
// "- [x] title" line each (leading blank lines allowed; "*" and "+" bullets and "[X]" read
// too). The list ends at the first line that is not such a task line; what follows is the
// rest of the notes. Kept in the notes, so a step's sub-steps travel with it through every
// copy of its notes (export, backup, another device) without a column of their own.
namespace substeps {

struct SubStep
{
    QString title;
    bool done = false;

    bool operator==(const SubStep &) const = default;
};

QList<SubStep> read(const QString &notes);

struct Progress
{
    int done = 0;
    int total = 0;
};
Progress progress(const QString &notes);

// The notes without their leading task list (and the blank lines after it).
QString rest(const QString &notes);

// The notes with sub-step `index` ticked or not; every other character stays as it was.
// Out of range: the notes unchanged.
QString set_done(const QString &notes, int index, bool done);

// Notes made of these sub-steps, then `rest` after a blank line. A title's line breaks
// become spaces, so the list reads back as written.
QString compose(const QList<SubStep> &steps, const QString &rest);

} // namespace substeps
