#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <utility>

struct cmark_node;

// Text out of a parsed Markdown tree as a learner reads it: plain titles, the links they
// hold, task boxes, and the headings inside HTML blocks.
namespace markdown_text {

struct Link
{
    QString text;
    QString url;
};

// A block's inline text as plain text: emphasis, code and links reduced to their text,
// images and HTML dropped, entities decoded. With `first_line_only`, the text stops at the
// first line break. A duration in code ("`0:17:04`") is bracketed, so that it reads as an
// estimate.
struct PlainText
{
    QString text;
    QList<Link> links;
};
PlainText plain_text(cmark_node *block, bool first_line_only);

// A list item's task box: GitHub's task items, and the "[/]" (started) and "[-]" (dropped)
// boxes of other tools, which GitHub shows as text and which are not done; also a box
// GitHub does not read in an item that starts its parent's line ("20. - [ ] x"). Nothing
// for an item without a box.
struct TaskBox
{
    bool done = false;
    bool box_in_text = false; // the box is still the start of the item's text
};
std::optional<TaskBox> task_box(cmark_node *item);

// A list item's title: the first line of its first paragraph, without its box.
PlainText item_title(cmark_node *item, const std::optional<TaskBox> &box);

// The text of a bit of HTML ("Plan <img ...>", "<b>Internet</b>") as plain text.
QString html_text(const QString &html);

// The headings of an HTML block ("<h1 align=center>Plan</h1>"): level and text.
QList<std::pair<int, QString>> html_headings(const QString &html);

} // namespace markdown_text
