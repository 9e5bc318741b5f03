#pragma once

#include "checklist_markdown.h"

#include <optional>

// The program's own Markdown export, written and read back exactly.
//
// The file opens with the comment FORMAT_MARK (invisible where the Markdown is shown).
// Each topic is a section: "# " and its name, its description as a block quote (every line
// behind "> ", an empty line as ">"), "## Items" and one "- [x] title (N min)" line per
// item; sections are separated by "---" lines. Names and titles escape "\" as "\\" and line
// breaks as "\n" and "\r", so that any text stays on its one line; a description, being
// quoted, can hold any line ("---", "## Items", leading spaces) without ending its section.
//
// Exports written before the mark existed (nothing escaped or quoted) are read as they
// were: sections of "# name", description, "## Items" and item lines.
namespace checklist_export_format {

inline constexpr char FORMAT_MARK[] = "<!-- Trailwright checklist export, format 2 -->";

QString write(const QList<checklist_markdown::Topic> &topics);

// Nothing when `text` is not one of the program's exports.
std::optional<QList<checklist_markdown::Topic>> read(const QString &text);

} // namespace checklist_export_format
