/*
 * Reads and rewrites the Markdown task list that opens a step's notes. The text is cut into line
 * ranges, the leading ones are matched as tasks, and reading, counting, ticking and splitting off
 * the rest all build on that one result. Ranges are offsets into the notes, which lets edits touch
 * the original text directly. compose goes the other way, from sub-steps to text.
 */
#include "substeps.h"

#include <QRegularExpression>

namespace substeps {

namespace {

// "- [ ] title", up to three spaces before the bullet as Markdown allows for a top-level item.
const QRegularExpression &task_line()
{
    // Group 1 is the mark and group 2 the title. The lazy title leaves trailing blanks to the end
    // of the pattern, and \S requires a title, so a bare "- [ ]" ends the list.
    static const QRegularExpression pattern(QStringLiteral(R"(^ {0,3}[-*+][ \t]+\[([ xX])\][ \t]+(\S.*?)[ \t]*$)"));
    return pattern;
}

struct Line
{
    qsizetype start = 0; // where the line starts in the notes
    qsizetype length = 0;
};

// The notes' lines, each without its line end ("\n" or "\r\n").
QList<Line> lines_of(const QString &notes)
{
    QList<Line> lines;
    qsizetype start = 0;
    // The <= gives empty notes one empty line, and notes ending in "\n" a last empty line.
    while (start <= notes.size()) {
        qsizetype end = notes.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = notes.size();
        qsizetype length = end - start;
        // The length check keeps end - 1 within this line, also when the notes begin with a line
        // break.
        if (length > 0 && notes.at(end - 1) == QLatin1Char('\r'))
            --length;
        lines.append({start, length});
        start = end + 1;
    }
    return lines;
}

struct TaskLine
{
    Line line;
    QRegularExpressionMatch match;
};

// The task lines at the top of the notes, and the index of the first line after them.
QList<TaskLine> leading_tasks(const QString &notes, const QList<Line> &lines, qsizetype *after = nullptr)
{
    QList<TaskLine> tasks;
    qsizetype at = 0;
    while (at < lines.size() && QStringView(notes).mid(lines[at].start, lines[at].length).trimmed().isEmpty())
        ++at;
    for (; at < lines.size(); ++at) {
        const QString text = notes.mid(lines[at].start, lines[at].length);
        QRegularExpressionMatch match = task_line().match(text);
        if (!match.hasMatch())
            break;
        tasks.append({lines[at], match});
    }
    // Without tasks the index is 0, not the line after the skipped blanks, so nothing counts as
    // belonging to a list.
    if (after)
        *after = tasks.isEmpty() ? 0 : at;
    return tasks;
}

} // namespace

QList<SubStep> read(const QString &notes)
{
    QList<SubStep> steps;
    for (const TaskLine &task : leading_tasks(notes, lines_of(notes)))
        steps.append({task.match.captured(2), task.match.captured(1) != QLatin1String(" ")});
    return steps;
}

Progress progress(const QString &notes)
{
    Progress counted;
    for (const SubStep &step : read(notes)) {
        ++counted.total;
        if (step.done)
            ++counted.done;
    }
    return counted;
}

QString rest(const QString &notes)
{
    const QList<Line> lines = lines_of(notes);
    qsizetype after = 0;
    if (leading_tasks(notes, lines, &after).isEmpty())
        return notes;
    // Blank lines after the list are dropped because compose puts its own back; otherwise they
    // would pile up with each round trip.
    while (after < lines.size() && QStringView(notes).mid(lines[after].start, lines[after].length).trimmed().isEmpty())
        ++after;
    return after < lines.size() ? notes.mid(lines[after].start) : QString();
}

QString set_done(const QString &notes, int index, bool done)
{
    const QList<TaskLine> tasks = leading_tasks(notes, lines_of(notes));
    if (index < 0 || index >= tasks.size())
        return notes;
    const TaskLine &task = tasks[index];
    QString changed = notes;
    // The capture position is relative to its line, hence the added line start: in a second line
    // starting at 8, the mark of "- [ ] b" is at 8 + 3 = 11. One character replaces one, so no
    // other offset moves.
    changed[task.line.start + task.match.capturedStart(1)] = done ? QLatin1Char('x') : QLatin1Char(' ');
    return changed;
}

QString compose(const QList<SubStep> &steps, const QString &rest)
{
    QStringList lines;
    for (const SubStep &step : steps) {
        QString title = step.title;
        // The pair goes first; otherwise "\r\n" would become two spaces.
        title.replace(QLatin1String("\r\n"), QLatin1String(" "));
        title.replace(QLatin1Char('\n'), QLatin1Char(' '));
        title.replace(QLatin1Char('\r'), QLatin1Char(' '));
        lines.append((step.done ? QStringLiteral("- [x] ") : QStringLiteral("- [ ] ")) + title.trimmed());
    }
    QString notes = lines.join(QLatin1Char('\n'));
    // With no sub-steps the rest stands alone, without blank lines before it.
    if (!rest.isEmpty())
        notes += notes.isEmpty() ? rest : QStringLiteral("\n\n") + rest;
    return notes;
}

} // namespace substeps
