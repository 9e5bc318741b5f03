/*
 * Turns topics into Markdown text that opens with a mark, and rebuilds them from such text. write
 * escapes what has to stay on one line and quotes the description. read looks at the first
 * non-blank line: with the mark there, read_marked undoes the escaping and quoting; without it,
 * read_unmarked takes the lines as they stand. Both cut the lines into sections and share
 * items_of. One section without a name line or an items heading makes the whole read return
 * nothing, and checklist_markdown::read then goes on to its general reader.
 */
#include "checklist_export_format.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace checklist_export_format {

namespace {

namespace md = checklist_markdown;

const QString SEPARATOR = QStringLiteral("---");
const QString ITEMS_HEADING = QStringLiteral("## Items");

// The backslash has to be escaped along with the line breaks: a title holding the two characters
// "\n" is written as "\\n" and so stays apart from a real line break, which is written as "\n".
QString escaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else
            out += c;
    }
    return out;
}

// Takes a backslash together with the character after it, left to right, so "\\n" gives a
// backslash and an "n", not a line break. An unknown pair and a lone backslash at the end are kept
// as they are.
QString unescaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar c = text.at(at);
        if (c != QLatin1Char('\\') || at + 1 == text.size()) {
            out += c;
            continue;
        }
        const QChar next = text.at(++at);
        if (next == QLatin1Char('n'))
            out += QLatin1Char('\n');
        else if (next == QLatin1Char('r'))
            out += QLatin1Char('\r');
        else if (next == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        else
            out += c, out += next;
    }
    return out;
}

// "- [x] title (45 min)": the tick, the title as written and the minutes.
struct ItemLine
{
    bool done = false;
    QString title;
    int minutes = 0;
};

std::optional<ItemLine> item_line(const QString &line)
{
    // The greedy title runs up to the last bracket: "- [ ] Read (5 min) (45 min)" gives the title
    // "Read (5 min)" and 45 minutes. The limit of nine digits keeps the number within an int.
    static const QRegularExpression shape(QStringLiteral(R"(^- \[([ x])\] (.*) \((\d{1,9}) min\)$)"));
    const QRegularExpressionMatch match = shape.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    return ItemLine{match.captured(1) == QLatin1String("x"), match.captured(2), match.captured(3).toInt()};
}

QList<QStringList> sections_of(const QStringList &lines)
{
    // Starts with one empty section so that last() is valid before a separator has been met. Two
    // separators give three sections; a separator at the end leaves one without a name, which both
    // readers reject.
    QList<QStringList> sections{{}};
    for (const QString &line : lines) {
        if (line == SEPARATOR)
            sections.append(QStringList());
        else
            sections.last().append(line);
    }
    return sections;
}

// Gives section.size() when there is no such line, so callers compare with the size before they
// use the index.
qsizetype first_filled(const QStringList &section)
{
    const auto first =
        std::find_if(section.cbegin(), section.cend(), [](const QString &line) { return !line.trimmed().isEmpty(); });
    return first - section.cbegin();
}

QList<md::Item> items_of(const QStringList &section, qsizetype items_at, bool escaped_titles)
{
    QList<md::Item> items;
    for (qsizetype at = items_at + 1; at < section.size(); ++at) {
        const std::optional<ItemLine> line = item_line(section.at(at));
        if (!line)
            continue;
        md::Item item;
        item.title = escaped_titles ? unescaped(line->title) : line->title;
        item.done = line->done;
        item.estimated_minutes = line->minutes;
        item.estimated = true;
        items.append(item);
    }
    return items;
}

std::optional<QList<md::Topic>> read_marked(const QStringList &lines)
{
    QList<md::Topic> topics;
    for (const QStringList &section : sections_of(lines)) {
        const qsizetype name_at = first_filled(section);
        if (name_at == section.size() || !section.at(name_at).startsWith(QLatin1String("# ")))
            return std::nullopt;
        const qsizetype items_at = section.indexOf(ITEMS_HEADING, name_at + 1);
        if (items_at < 0)
            return std::nullopt;
        md::Topic topic;
        topic.name = unescaped(section.at(name_at).mid(2));
        QStringList description;
        // Exactly two characters are cut, so leading spaces survive: "> a", ">" and ">   b" give
        // back "a", an empty line and "  b". Unquoted lines, such as the blank ones write puts
        // around the block, are dropped.
        for (qsizetype at = name_at + 1; at < items_at; ++at) {
            const QString &line = section.at(at);
            if (line == QLatin1String(">"))
                description.append(QString());
            else if (line.startsWith(QLatin1String("> ")))
                description.append(line.mid(2));
        }
        topic.description = description.join(QLatin1Char('\n'));
        topic.items = items_of(section, items_at, true);
        topics.append(topic);
    }
    return topics;
}

// Exports from before the mark: the description as it was written, blank lines around it
// dropped.
std::optional<QList<md::Topic>> read_unmarked(const QStringList &lines)
{
    QList<md::Topic> topics;
    for (const QStringList &section : sections_of(lines)) {
        const qsizetype name_at = first_filled(section);
        if (name_at == section.size() || !section.at(name_at).startsWith(QLatin1String("# ")))
            return std::nullopt;
        const qsizetype items_at = section.indexOf(ITEMS_HEADING, name_at + 1);
        if (items_at < 0)
            return std::nullopt;
        md::Topic topic;
        topic.name = section.at(name_at).mid(2).trimmed();
        QStringList description = section.mid(name_at + 1, items_at - name_at - 1);
        while (!description.isEmpty() && description.first().trimmed().isEmpty())
            description.removeFirst();
        while (!description.isEmpty() && description.last().trimmed().isEmpty())
            description.removeLast();
        topic.description = description.join(QLatin1Char('\n'));
        // Titles are taken unchanged here: unescaping would turn the "\n" inside "C:\new" into a
        // line break.
        topic.items = items_of(section, items_at, false);
        topics.append(topic);
    }
    return topics;
}

} // namespace

QString write(const QList<md::Topic> &topics)
{
    if (topics.isEmpty())
        return {};
    QStringList sections;
    sections.reserve(topics.size());
    for (const md::Topic &topic : topics) {
        QStringList lines{QStringLiteral("# ") + escaped(topic.name), QString()};
        if (!topic.description.isEmpty()) {
            // split keeps empty parts, so blank lines at either end of the description are written
            // too and come back in read_marked.
            for (const QString &line : topic.description.split(QLatin1Char('\n')))
                lines.append(line.isEmpty() ? QStringLiteral(">") : QStringLiteral("> ") + line);
            lines.append(QString());
        }
        lines.append(ITEMS_HEADING);
        lines.append(QString());
        for (const md::Item &item : topic.items) {
            lines.append((item.done ? QStringLiteral("- [x] ") : QStringLiteral("- [ ] ")) + escaped(item.title) +
                         QStringLiteral(" (") + QString::number(item.estimated_minutes) + QStringLiteral(" min)"));
        }
        sections.append(lines.join(QLatin1Char('\n')));
    }
    return QString::fromLatin1(FORMAT_MARK) + QStringLiteral("\n\n") +
           sections.join(QLatin1Char('\n') + SEPARATOR + QLatin1Char('\n'));
}

std::optional<QList<md::Topic>> read(const QString &text)
{
    QString normalised = text;
    // Has to come before the split: the mark, the separator and the items heading are compared as
    // whole lines, and a trailing "\r" would make them differ.
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = normalised.split(QLatin1Char('\n'));
    const qsizetype first = first_filled(lines);
    if (first < lines.size() && lines.at(first) == QLatin1String(FORMAT_MARK))
        return read_marked(lines.mid(first + 1));
    // Only a lone CR could still split a line of an unmarked export.
    for (QString &line : lines)
        line.replace(QLatin1Char('\r'), QString());
    return read_unmarked(lines);
}

} // namespace checklist_export_format
