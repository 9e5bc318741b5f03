#pragma once

#include <QList>
#include <QString>

#include <optional>

// Reads Markdown checklists into topics.
//
// The program's own Markdown export (sections "# name", description, "## Items", item
// lines, separated by "---" lines) gives one topic per section with its description.
// Any other file gives one topic named by its first heading, or by the file's name
// without its suffix: its list lines ("- [ ] a", "- [x] b", "* c", "1. d") are the
// items in order, with their done state; an estimate at a title's end ("(45 min)",
// "(1h 30m)", "(2 hours)") becomes the item's minutes when it is 1 to 1440 of them; text indented under an item,
// nested lists included, becomes its notes. Text before the first item is the topic's
// description. Line ends may be LF, CRLF or CR; a byte-order mark is ignored.
namespace checklist_markdown {

// Larger files are not read.
inline constexpr qint64 MAX_FILE_BYTES = 5LL * 1024 * 1024;
inline constexpr int DEFAULT_MINUTES = 30;

struct Item
{
    QString title;
    QString notes;
    int estimated_minutes = DEFAULT_MINUTES;
    bool done = false;
};

struct Topic
{
    QString name;
    QString description;
    QList<Item> items;
};

// No topics for a text with neither a heading nor an item.
QList<Topic> parse(const QString &text, const QString &file_name);

// The minutes an estimate such as "(1h 30m)" at the end of `title` gives, and the title
// without it; nothing when the title does not end in an estimate.
struct Estimate
{
    QString title;
    int minutes = 0;
};
std::optional<Estimate> split_estimate(const QString &title);

} // namespace checklist_markdown
