/*
 * Reads titles, links and task boxes from cmark nodes, and headings from raw HTML. One recursive
 * writer collects the inline text and links of a block; item titles use it up to the first line
 * break and then drop a box still in the text. HTML goes the same way, by parsing it as a small
 * Markdown document of its own.
 */
#include "markdown_text.h"

#include "checklist_estimate.h"
#include "markdown_document.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <QRegularExpression>
#include <QStringList>

namespace markdown_text {

namespace {

constexpr int MAX_DEPTH = 100;

cmark_node_type kind_of(cmark_node *node)
{
    return cmark_node_get_type(node);
}

QString literal_of(cmark_node *node)
{
    // Nodes that carry no literal give null, read here as empty text.
    const char *literal = cmark_node_get_literal(node);
    return literal ? QString::fromUtf8(literal) : QString();
}

// Good for one block: text, links and the stop flag build up over the walk and are not reset.
class PlainTextWriter
{
public:
    explicit PlainTextWriter(bool first_line_only) : m_first_line_only(first_line_only) {}

    PlainText of(cmark_node *block)
    {
        add_children(block);
        // Whitespace is collapsed only at the end, so offsets taken during the walk refer to the
        // raw text.
        m_out.text = m_out.text.simplified();
        return m_out;
    }

private:
    void add_children(cmark_node *parent)
    {
        // Inline nesting past any title's (a line of "[[[[...") is left out: each level is a
        // frame of this walk.
        if (m_depth >= MAX_DEPTH)
            return;
        ++m_depth;
        // The stop flag is tested at each level, so a line break inside emphasis or a link also
        // ends the levels around it.
        for (cmark_node *child = cmark_node_first_child(parent); child && !m_stopped; child = cmark_node_next(child))
            add(child);
        --m_depth;
    }

    void add(cmark_node *node)
    {
        switch (kind_of(node)) {
        case CMARK_NODE_TEXT:
            m_out.text += literal_of(node);
            break;
        case CMARK_NODE_CODE: {
            const QString code = literal_of(node);
            // A clock or a duration in code ("`0:17:04`") is an estimate: bracketed so that
            // the title's estimate is found there.
            if (checklist_estimate::minutes_of(code))
                m_out.text += QLatin1Char('(') + code + QLatin1Char(')');
            else
                m_out.text += code;
            break;
        }
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
            if (m_first_line_only)
                m_stopped = true;
            else
                m_out.text += QLatin1Char(' ');
            break;
        case CMARK_NODE_HTML_INLINE:
            if (m_first_line_only && literal_of(node).startsWith(QLatin1String("<br"), Qt::CaseInsensitive))
                m_stopped = true;
            break;
        case CMARK_NODE_IMAGE:
        case CMARK_NODE_FOOTNOTE_REFERENCE:
            break;
        case CMARK_NODE_LINK: {
            // The link's text stays in the running text, and the part from `start` on is copied as
            // its label. A link around just an image has no text and is labelled with its URL.
            // Links within the page ("#part") leave their text but are not listed. A link cut by a
            // line break is still listed, with the text before the break.
            const qsizetype start = m_out.text.size();
            add_children(node);
            const QString url = QString::fromUtf8(cmark_node_get_url(node));
            const QString text = m_out.text.mid(start).simplified();
            if (!url.isEmpty() && !url.startsWith(QLatin1Char('#')))
                m_out.links.append({text.isEmpty() ? url : text, url});
            break;
        }
        default:
            add_children(node);
        }
    }

    bool m_first_line_only;
    bool m_stopped = false;
    int m_depth = 0;
    PlainText m_out;
};

QString without_box(QString title, const TaskBox &box)
{
    // All accepted boxes are three characters long: "[x] Plan" becomes "Plan".
    return box.box_in_text ? title.mid(3).trimmed() : title;
}

} // namespace

PlainText plain_text(cmark_node *block, bool first_line_only)
{
    return PlainTextWriter(first_line_only).of(block);
}

std::optional<TaskBox> task_box(cmark_node *item)
{
    // The extension has already taken the box out of the text, so nothing is left to cut from the
    // title.
    if (node_kind(item) == "tasklist")
        return TaskBox{cmark_gfm_extensions_get_tasklist_item_checked(item), false};
    cmark_node *paragraph = cmark_node_first_child(item);
    if (!paragraph || kind_of(paragraph) != CMARK_NODE_PARAGRAPH)
        return std::nullopt;
    cmark_node *text = cmark_node_first_child(paragraph);
    if (!text || kind_of(text) != CMARK_NODE_TEXT)
        return std::nullopt;
    // GitHub reads no box in an item that starts its parent's line ("20. - [ ] x").
    const QString literal = literal_of(text);
    static const QStringList boxes{QStringLiteral("[ ]"), QStringLiteral("[x]"), QStringLiteral("[X]"),
                                   QStringLiteral("[/]"), QStringLiteral("[-]")};
    for (const QString &box : boxes) {
        // A space or the end must follow the box, so "[x]y" is plain text. Only "x" in either case
        // means done; "[/]" gives a box that is not done.
        if (literal.startsWith(box) && (literal.size() == box.size() || literal.at(box.size()).isSpace()))
            return TaskBox{box.at(1).toLower() == QLatin1Char('x'), true};
    }
    return std::nullopt;
}

PlainText item_title(cmark_node *item, const std::optional<TaskBox> &box)
{
    // An item that starts with something else, such as a code block or a nested list, has an empty
    // title.
    cmark_node *first = cmark_node_first_child(item);
    if (!first || (kind_of(first) != CMARK_NODE_PARAGRAPH && kind_of(first) != CMARK_NODE_HEADING))
        return {};
    PlainText text = plain_text(first, true);
    if (box)
        text.text = without_box(text.text, *box);
    return text;
}

QString html_text(const QString &html)
{
    // Read as Markdown text: tags are inline HTML, dropped; entities decoded.
    const MarkdownDocument inner(html.simplified());
    cmark_node *block = cmark_node_first_child(inner.root());
    return block ? plain_text(block, false).text : QString();
}

QList<std::pair<int, QString>> html_headings(const QString &html)
{
    // The closing tag must repeat the opening level, and the shortest match keeps neighbouring
    // headings apart. A heading may run over several lines: "<H2>Plan</H2>" gives level 2 and
    // "Plan".
    static const QRegularExpression heading(QStringLiteral(R"(<h([1-6])\b[^>]*>(.*?)</h\1\s*>)"),
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::DotMatchesEverythingOption);
    QList<std::pair<int, QString>> found;
    for (QRegularExpressionMatchIterator it = heading.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        found.append({match.captured(1).toInt(), html_text(match.captured(2))});
    }
    return found;
}

} // namespace markdown_text
