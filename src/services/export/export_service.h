#pragma once

#include "roadmap_item.h"
#include "topic.h"

#include <QHash>
#include <QList>
#include <QString>

#include <stdexcept>

// Writes the user's progress (every topic with its items and their done state) as
// Markdown or PDF. The Markdown's texts are fixed English, so it reads back the same in
// every language; the PDF's title and item marks are in the interface language.
namespace export_service {

// Topic id → that topic's items in the order they are to appear. A topic without an
// entry has no items; a topic without an id is looked up as 0; entries for topic ids
// that are not among the topics are ignored.
using ItemsByTopic = QHash<qint64, QList<RoadmapItem>>;

// What an export writes: every topic of the signed-in user with its items.
struct Contents
{
    QList<Topic> topics;
    ItemsByTopic items;
};

// Reads the contents from the backend: the topics, then all their items in one request.
// Blocking: run it as a job. Failures propagate.
Contents read_contents();

// A file could not be written; the text says which and why, readable by a user.
class ExportError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Sections "# name", "", description, "", "## Items", "", "- [x] title (N min)"...,
// joined by "\n---\n", with no final line feed; "" for no topics. Nothing is escaped.
QString export_markdown(const QList<Topic> &topics, const ItemsByTopic &items_by_topic);

// export_markdown written to `output_path` as UTF-8. The file is replaced only once the
// whole text is written. Throws ExportError.
void write_markdown(const QList<Topic> &topics, const ItemsByTopic &items_by_topic, const QString &output_path);

// Writes the PDF report (title, today's date, then per topic a rule, its name, its
// description and one "[Done|Todo] title (N min)" line per item) to `output_path`,
// replacing it only once the document is complete. Throws ExportError.
void export_pdf(const QList<Topic> &topics, const ItemsByTopic &items_by_topic, const QString &output_path);

} // namespace export_service
