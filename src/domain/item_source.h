#pragma once

#include <QSet>
#include <QString>

class MarkdownDocument;
struct cmark_node;

// A list item's own lines of Markdown, cut out of the text it was parsed from.
namespace item_source {

// What becomes of a step's lines in its notes: the lines of sub-steps' titles are left
// out (they are the task list at the top); a sub-step with more to it than its plain
// title (a link, notes of its own) keeps its lines, its box taken off, so that nothing
// of it is lost.
struct LineEdits
{
    QSet<int> left_out;
    QSet<int> unboxed;
};

// Lines `first`..`last` of `document` as Markdown of their own, edited as `edits` says,
// without the block-quote marks of `item`'s containers and the item's own indentation
// (what GitHub takes off its content: the width of its marker and the spaces after it).
// The rest of the item's title paragraph loses its indentation, which means nothing there.
QString lines_of(const MarkdownDocument &document, cmark_node *item, int first, int last, const LineEdits &edits);

} // namespace item_source
