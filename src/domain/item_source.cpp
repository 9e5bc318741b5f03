/*
 * Turns a range of a list item's source lines into Markdown that stands by itself. Each kept line
 * first loses the quote marks of the blocks around the item and has its leading tabs widened to
 * spaces; then title lines are trimmed and lines marked as unboxed lose their task box. The item's
 * content column is measured on a line prepared the same way and stripped last, because that count
 * looks at spaces alone.
 */
#include "item_source.h"

#include "markdown_document.h"

#include <cmark-gfm.h>

#include <QRegularExpression>
#include <QStringList>

namespace item_source {

namespace {

// "  - [x] title" → "  - title".
QString without_line_box(const QString &line)
{
    // Group 1 takes in quote marks and one or more list markers, so "1. - [x] a" becomes "1. - a".
    // A line with no marker before the box is returned unchanged.
    static const QRegularExpression box(
        QStringLiteral(R"(^(\s*(?:>\s*)*(?:(?:[-*+]|\d{1,9}[.)])\s+)+)\[[ xX/-]\]\s?)"));
    QString out = line;
    return out.replace(box, QStringLiteral("\\1"));
}

// Leading tabs to the next multiple of 4 columns, as Markdown counts them.
QString with_tabs_expanded(const QString &line)
{
    QString out;
    qsizetype at = 0;
    for (; at < line.size() && (line.at(at) == QLatin1Char(' ') || line.at(at) == QLatin1Char('\t')); ++at) {
        // The output holds only spaces so far, so its size is the current column: a tab after one
        // space adds three.
        if (line.at(at) == QLatin1Char(' '))
            out += QLatin1Char(' ');
        else
            out += QString(4 - out.size() % 4, QLatin1Char(' '));
    }
    return out + line.mid(at);
}

// The column an item's content starts at, from its first line: "- ", "12. ", "  * ".
qsizetype content_indent(const QString &first_line)
{
    // For "12. text" the digits and the dot bring `at` to 3 and one space makes 4. A bare "-"
    // gives 2, as if one space followed it.
    qsizetype at = 0;
    while (at < first_line.size() && first_line.at(at) == QLatin1Char(' '))
        ++at;
    if (at < first_line.size() && first_line.at(at).isDigit()) {
        while (at < first_line.size() && first_line.at(at).isDigit())
            ++at;
    }
    ++at; // the bullet, or the number's "." or ")"
    qsizetype spaces = 0;
    while (at + spaces < first_line.size() && first_line.at(at + spaces) == QLatin1Char(' '))
        ++spaces;
    // More than four spaces start indented code: the content is one space in.
    return at + (spaces == 0 || spaces > 4 || at + spaces == first_line.size() ? 1 : spaces);
}

QString dedented(QStringList lines, qsizetype indent)
{
    for (QString &line : lines) {
        // Lines of nothing but whitespace become empty here, which the blank-line checks further
        // down rely on.
        while (!line.isEmpty() && line.back().isSpace())
            line.chop(1);
        // At most `indent` spaces go, so deeper lines keep their nesting and shallower ones lose
        // just what they have.
        qsizetype strip = 0;
        while (strip < indent && strip < line.size() && line.at(strip) == QLatin1Char(' '))
            ++strip;
        line.remove(0, strip);
    }
    while (!lines.isEmpty() && lines.first().isEmpty())
        lines.removeFirst();
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QStringList out;
    out.reserve(lines.size());
    bool blank = false;
    for (const QString &line : std::as_const(lines)) {
        // Left-out sub-steps leave no runs of blank lines behind.
        if (line.isEmpty() && blank)
            continue;
        blank = line.isEmpty();
        out.append(line);
    }
    return out.join(QLatin1Char('\n'));
}

} // namespace

QString lines_of(const MarkdownDocument &document, cmark_node *item, int first, int last, const LineEdits &edits)
{
    // Only as many marks are removed as there are quotes around the item, so a quote inside the
    // item keeps its own.
    int quote_depth = 0;
    for (cmark_node *up = cmark_node_parent(item); up; up = cmark_node_parent(up))
        quote_depth += cmark_node_get_type(up) == CMARK_NODE_BLOCK_QUOTE;
    const auto plain_line = [&](int number) {
        QString line = QString::fromUtf8(document.line(number));
        for (int depth = 0; depth < quote_depth; ++depth) {
            // A continued paragraph may leave out its quote marks. A ">" with text before it is
            // content, so the line is kept from there on.
            const qsizetype mark = line.indexOf(QLatin1Char('>'));
            if (mark < 0 || !line.left(mark).trimmed().isEmpty())
                break;
            line = line.mid(mark + 1);
            if (line.startsWith(QLatin1Char(' ')))
                line = line.mid(1);
        }
        return with_tabs_expanded(line);
    };
    // The title's paragraph goes on up to here; its indentation means nothing.
    cmark_node *title = cmark_node_first_child(item);
    // With 0, no line counts as title, since line numbers start at 1.
    const int title_end =
        title && cmark_node_get_type(title) == CMARK_NODE_PARAGRAPH ? cmark_node_get_end_line(title) : 0;
    QStringList lines;
    for (int number = first; number <= last; ++number) {
        if (edits.left_out.contains(number))
            continue;
        const QString line = plain_line(number);
        lines.append(number <= title_end              ? line.trimmed()
                     : edits.unboxed.contains(number) ? without_line_box(line)
                                                      : line);
    }
    // The indentation comes from the item's own first line, even when that line is left out or
    // lies before `first`.
    return dedented(lines, content_indent(plain_line(cmark_node_get_start_line(item))));
}

} // namespace item_source
