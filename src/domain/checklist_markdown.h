#pragma once

#include <QList>
#include <QString>

// Reads Markdown checklists into topics, the way a learner reads them on GitHub.
//
// The file is parsed by GitHub's own Markdown parser; the tree is mapped to one topic,
// named by the first level-1 heading (else the first heading, else the file's name unless
// it is a generic one such as README, else its folder's name):
// - when the file has task-list items ("- [ ]", "- [x]", also "[/]" and "[-]"), each task
//   item that sits in no other task item is a step, its tick kept; plain bullets are not
//   steps, their text joins the step's section path; task items under a step are its
//   sub-steps (the task list at the top of its notes);
// - otherwise each list item that sits in no other list item is a step;
// - a file with neither gives a step per row of its tables: the title from the first text
//   column, the tick from a status column ("✅", "[x]", "done", "yes", ...).
// A step's title is plain text (emphasis, code and links reduced to their text, images and
// HTML dropped, entities decoded); an estimate in it becomes the step's minutes. Its notes
// are its list item's own content as Markdown, after its section's heading path and the
// links of its title. Level-2 headings are sections: the file reads as one topic or as a
// topic per section.
//
// The program's own export reads back as the topics it was written from.
namespace checklist_markdown {

// Larger files are not read.
inline constexpr qint64 MAX_FILE_BYTES = 5LL * 1024 * 1024;
inline constexpr int DEFAULT_MINUTES = 30;
// A file reads as a topic per section by default past this many steps in 3 or more sections.
inline constexpr int SPLIT_STEPS = 60;
inline constexpr int SPLIT_SECTIONS = 3;

struct Item
{
    QString title;
    QString notes;
    int estimated_minutes = DEFAULT_MINUTES;
    bool estimated = false; // the minutes were read from the title
    bool clamped = false;   // ... and brought into the range the program accepts
    bool done = false;
};

struct Topic
{
    QString name;
    QString description;
    QList<Item> items;
};

struct Reading
{
    QList<Topic> one_topic;
    // A topic per section; empty when the file has fewer than two sections.
    QList<Topic> per_section;
    bool per_section_by_default = false;

    const QList<Topic> &topics(bool split) const { return split && !per_section.isEmpty() ? per_section : one_topic; }
    const QList<Topic> &default_topics() const { return topics(per_section_by_default); }
};

// `path` names the file (only its name and its folder's name are used). No topics for a
// text with neither a heading nor a step.
Reading read(const QString &text, const QString &path);

// The topics of `read` in the reading offered by default.
QList<Topic> parse(const QString &text, const QString &path);

// How many steps of `topics` had an estimate brought into range.
int clamped_estimates(const QList<Topic> &topics);

} // namespace checklist_markdown
