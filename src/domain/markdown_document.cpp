/*
 * Parses the UTF-8 form of a text into a cmark tree and indexes where each line starts, so that
 * positions in the tree can be turned back into source text. Both work on the same bytes, which is
 * why columns count bytes and not characters. Nodes and line views belong to the document and must
 * not outlive it.
 */
#include "markdown_document.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <mutex>

struct MarkdownDocument::Tree
{
    cmark_node *root = nullptr;
    ~Tree() { cmark_node_free(root); }
};

namespace {

cmark_node *parse_gfm(const QByteArray &text)
{
    // The extension registry is shared by the whole process, so it is filled once even when
    // several threads parse.
    static std::once_flag registered;
    std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });
    cmark_parser *parser = cmark_parser_new(CMARK_OPT_SOURCEPOS | CMARK_OPT_FOOTNOTES);
    for (const char *name : {"table", "tasklist", "strikethrough", "autolink"}) {
        // Extensions must be attached before text is fed in; one that isn't found is skipped.
        if (cmark_syntax_extension *extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser, extension);
    }
    cmark_parser_feed(parser, text.constData(), static_cast<size_t>(text.size()));
    cmark_node *root = cmark_parser_finish(parser);
    cmark_parser_free(parser);
    return root;
}

} // namespace

MarkdownDocument::MarkdownDocument(const QString &text) : m_text(text.toUtf8()), m_tree(std::make_unique<Tree>())
{
    // Lines end as cmark counts them: LF, CRLF or a lone CR.
    m_line_starts.append(0);
    // "a\r\nb" gives starts 0 and 3. A text ending in a line break gets one more, empty line.
    for (qsizetype at = 0; at < m_text.size(); ++at) {
        if (m_text.at(at) == '\r' && at + 1 < m_text.size() && m_text.at(at + 1) == '\n')
            ++at;
        if (m_text.at(at) == '\n' || m_text.at(at) == '\r')
            m_line_starts.append(at + 1);
    }
    m_tree->root = parse_gfm(m_text);
}

MarkdownDocument::~MarkdownDocument() = default;

cmark_node *MarkdownDocument::root() const
{
    return m_tree->root;
}

int MarkdownDocument::line_count() const
{
    return static_cast<int>(m_line_starts.size());
}

QByteArrayView MarkdownDocument::line(int number) const
{
    if (number < 1 || number > line_count())
        return {};
    const qsizetype start = m_line_starts.at(number - 1);
    qsizetype end = number < line_count() ? m_line_starts.at(number) : m_text.size();
    while (end > start && (m_text.at(end - 1) == '\n' || m_text.at(end - 1) == '\r'))
        --end;
    return QByteArrayView(m_text).sliced(start, end - start);
}

QString MarkdownDocument::columns(int number, int first_column, int last_column) const
{
    const QByteArrayView text = line(number);
    // Columns are clamped to the line: 2..3 of "abcd" gives "bc", and an unknown line gives an
    // empty string.
    const qsizetype first = std::max(first_column, 1) - 1;
    const qsizetype last = std::min<qsizetype>(last_column, text.size());
    if (first >= last)
        return {};
    return QString::fromUtf8(text.sliced(first, last - first));
}

QByteArrayView node_kind(cmark_node *node)
{
    return QByteArrayView(cmark_node_get_type_string(node));
}
