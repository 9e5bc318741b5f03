#include "checklist_markdown.h"

#include "value_ranges.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace checklist_markdown {

namespace {

constexpr int TAB_WIDTH = 4;

const QRegularExpression &heading_line()
{
    static const QRegularExpression re(QStringLiteral(R"(^ {0,3}(#{1,6})\s+(.*?)(?:\s+#+)?\s*$)"));
    return re;
}

const QRegularExpression &list_line()
{
    // "- x", "* x", "+ x", "1. x", "1) x", each with an optional "[ ]" / "[x]" box.
    static const QRegularExpression re(QStringLiteral(R"(^([-*+]|\d{1,9}[.)])\s+(?:\[([ xX])\](?:\s+|$))?(.*)$)"));
    return re;
}

int indent_of(const QString &line)
{
    int columns = 0;
    for (const QChar c : line) {
        if (c == QLatin1Char(' '))
            ++columns;
        else if (c == QLatin1Char('\t'))
            columns += TAB_WIDTH - columns % TAB_WIDTH;
        else
            break;
    }
    return columns;
}

QString strip_indent(const QString &line, int columns)
{
    int removed = 0;
    int at = 0;
    while (at < line.size() && removed < columns) {
        if (line.at(at) == QLatin1Char(' '))
            ++removed;
        else if (line.at(at) == QLatin1Char('\t'))
            removed += TAB_WIDTH - removed % TAB_WIDTH;
        else
            break;
        ++at;
    }
    return line.mid(at);
}

// Lines joined, without blank lines at either end and with the indentation they share removed.
QString block_text(QStringList lines)
{
    while (!lines.isEmpty() && lines.first().trimmed().isEmpty())
        lines.removeFirst();
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    int common = -1;
    for (const QString &line : std::as_const(lines)) {
        if (!line.trimmed().isEmpty())
            common = common < 0 ? indent_of(line) : std::min(common, indent_of(line));
    }
    QStringList out;
    for (const QString &line : std::as_const(lines)) {
        QString kept = strip_indent(line, std::max(common, 0));
        while (!kept.isEmpty() && kept.back().isSpace())
            kept.chop(1);
        out.append(kept);
    }
    return out.join(QLatin1Char('\n'));
}

struct PendingItem
{
    Item item;
    QStringList notes;
};

// Items and the text around them, from one run of lines.
class ItemReader
{
public:
    // Whether the line was taken as an item or an item's notes.
    bool take(const QString &line)
    {
        const int indent = indent_of(line);
        const bool is_child = !m_items.isEmpty() && indent > m_base_indent;
        if (!is_child) {
            const QRegularExpressionMatch item = list_line().match(line.trimmed());
            if (item.hasMatch() && (m_items.isEmpty() || indent <= m_base_indent)) {
                if (m_items.isEmpty())
                    m_base_indent = indent;
                add_item(item);
                return true;
            }
        }
        if (m_items.isEmpty())
            return false;
        m_items.last().notes.append(line);
        return true;
    }

    bool has_items() const { return !m_items.isEmpty(); }

    QList<Item> items() const
    {
        QList<Item> result;
        result.reserve(m_items.size());
        for (const PendingItem &pending : m_items) {
            Item item = pending.item;
            item.notes = block_text(pending.notes);
            result.append(item);
        }
        return result;
    }

private:
    void add_item(const QRegularExpressionMatch &match)
    {
        QString title = match.captured(3).trimmed();
        Item item;
        item.done = match.captured(2).compare(QLatin1String("x"), Qt::CaseInsensitive) == 0;
        if (const std::optional<Estimate> estimate = split_estimate(title)) {
            title = estimate->title;
            item.estimated_minutes = estimate->minutes;
        }
        if (title.isEmpty())
            return; // a bare marker or box is not an item
        item.title = title;
        m_items.append({item, {}});
    }

    QList<PendingItem> m_items;
    int m_base_indent = 0;
};

// The program's own export: each "---" section opens with "# name" and has "## Items".
std::optional<QList<QStringList>> own_export_sections(const QStringList &lines)
{
    QList<QStringList> sections{{}};
    for (const QString &line : lines) {
        if (line == QLatin1String("---"))
            sections.append(QStringList());
        else
            sections.last().append(line);
    }
    for (const QStringList &section : std::as_const(sections)) {
        const auto first = std::find_if(section.cbegin(), section.cend(),
                                        [](const QString &line) { return !line.trimmed().isEmpty(); });
        if (first == section.cend() || !first->startsWith(QLatin1String("# ")) ||
            !section.contains(QStringLiteral("## Items")))
            return std::nullopt;
    }
    return sections;
}

Topic own_export_topic(const QStringList &section)
{
    Topic topic;
    qsizetype at = 0;
    while (section.at(at).trimmed().isEmpty())
        ++at;
    topic.name = section.at(at).mid(2).trimmed();
    const qsizetype items_at = section.indexOf(QStringLiteral("## Items"), at + 1);
    topic.description = block_text(section.mid(at + 1, items_at - at - 1));
    ItemReader reader;
    for (qsizetype line = items_at + 1; line < section.size(); ++line)
        reader.take(section.at(line));
    topic.items = reader.items();
    return topic;
}

// "notes/My plan.md" → "My plan": the name without its folder and its last suffix.
QString name_of_file(const QString &file_name)
{
    QString name =
        file_name.mid(std::max(file_name.lastIndexOf(QLatin1Char('/')), file_name.lastIndexOf(QLatin1Char('\\'))) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        name.truncate(dot);
    return name.trimmed();
}

std::optional<Topic> any_checklist(const QStringList &lines, const QString &file_name)
{
    Topic topic;
    bool named = false;
    QStringList description;
    ItemReader reader;
    for (const QString &line : lines) {
        const QRegularExpressionMatch heading = heading_line().match(line);
        if (heading.hasMatch() && indent_of(line) < 4) {
            if (!named && !heading.captured(2).trimmed().isEmpty()) {
                topic.name = heading.captured(2).trimmed();
                named = true;
            }
            continue; // later headings only break the text
        }
        if (reader.take(line))
            continue;
        description.append(line);
    }
    if (!named && !reader.has_items())
        return std::nullopt;
    if (!named) {
        topic.name = name_of_file(file_name);
        if (topic.name.isEmpty())
            topic.name = file_name;
    }
    topic.description = block_text(description);
    topic.items = reader.items();
    return topic;
}

} // namespace

std::optional<Estimate> split_estimate(const QString &title)
{
    static const QRegularExpression tail(QStringLiteral(R"(^(.*?)\s*\(([^()]*)\)\s*$)"));
    static const QRegularExpression amount(
        QStringLiteral(R"(^(?:(\d{1,5}(?:[.,]\d{1,3})?)\s*(?:h|hr|hrs|hour|hours))?\s*)"
                       R"((?:(\d{1,6})\s*(m|min|mins|minute|minutes)?)?$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch end = tail.match(title);
    if (!end.hasMatch())
        return std::nullopt;
    const QRegularExpressionMatch parts = amount.match(end.captured(2).trimmed());
    if (!parts.hasMatch())
        return std::nullopt;
    const bool has_hours = parts.capturedLength(1) > 0;
    const bool has_minutes = parts.capturedLength(2) > 0;
    // A bare number such as "(2019)" is no estimate; "1h 30" is.
    if (!has_hours && !(has_minutes && parts.capturedLength(3) > 0))
        return std::nullopt;
    double minutes = 0;
    if (has_hours)
        minutes += parts.captured(1).replace(QLatin1Char(','), QLatin1Char('.')).toDouble() * 60;
    if (has_minutes)
        minutes += parts.captured(2).toDouble();
    const QString rest = end.captured(1).trimmed();
    // Outside the range every part of the app keeps, it is part of the title.
    if (std::lround(minutes) < value_ranges::ESTIMATE_MIN || std::lround(minutes) > value_ranges::ESTIMATE_MAX ||
        rest.isEmpty())
        return std::nullopt;
    return Estimate{rest, static_cast<int>(std::lround(minutes))};
}

QList<Topic> parse(const QString &text, const QString &file_name)
{
    QString normalised = text;
    if (normalised.startsWith(QChar(0xFEFF)))
        normalised.remove(0, 1);
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = normalised.split(QLatin1Char('\n'));

    if (const std::optional<QList<QStringList>> sections = own_export_sections(lines)) {
        QList<Topic> topics;
        for (const QStringList &section : *sections)
            topics.append(own_export_topic(section));
        return topics;
    }
    if (std::optional<Topic> topic = any_checklist(lines, file_name))
        return {*topic};
    return {};
}

} // namespace checklist_markdown
