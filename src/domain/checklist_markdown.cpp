/*
 * Reads a checklist from Markdown into topics with items. read first tries the program's own
 * export; other text is parsed to a tree that is gone through twice. survey settles what counts as
 * a step, what names the topic and which heading level opens a section, and StepCollector, which
 * depends on those answers, then gathers the steps in document order with the path they sit under.
 * item_of turns a step into an item, and read_markdown does this once for a single topic and, when
 * the steps fall into at least two groups, again for a topic per section.
 */
#include "checklist_markdown.h"

#include "checklist_estimate.h"
#include "checklist_export_format.h"
#include "checklist_marks.h"
#include "item_source.h"
#include "markdown_document.h"
#include "markdown_text.h"
#include "substeps.h"
#include "value_ranges.h"

#include <cmark-gfm.h>

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace checklist_markdown {

namespace {

using checklist_marks::file_topic_name;
using checklist_marks::is_contents_heading;
using checklist_marks::is_done_mark;
using checklist_marks::is_label;
using checklist_marks::is_status_header;
using checklist_marks::is_status_mark;
using checklist_marks::take_done_mark;
using markdown_text::Link;
using markdown_text::plain_text;
using markdown_text::PlainText;
using markdown_text::task_box;
using markdown_text::TaskBox;

const QString PATH_SEPARATOR = QStringLiteral(" › ");
constexpr int MAX_DEPTH = 100;

cmark_node_type kind_of(cmark_node *node)
{
    return cmark_node_get_type(node);
}

// A heading's place on the current path.
struct Heading
{
    int level = 0;
    QString text;
    bool names_topic = false;
};

// A step as collected, with its path still in pieces: item_of joins them later, in one way for a
// single topic and in another for a topic per section. The bullets begin with the summaries of
// open groups, and a section of -1 means that the step stands outside the sections.
struct Step
{
    Item item;
    QList<substeps::SubStep> substeps;
    QList<Link> links;
    QString content;
    QList<Heading> headings;
    QStringList bullets;
    int section = -1;
};

// Created for a heading at the section level even if no step follows; read_markdown drops the
// empty ones at the end.
struct Section
{
    QString name;
    QString description;
};

// What the whole tree holds, read before the steps are.
struct Survey
{
    // One task box anywhere in lists makes boxes the measure for the whole file: list items
    // without a box are then path, not steps, and tables give no steps.
    bool has_tasks = false;
    // Without task items: whether the steps are the rows of the file's tables (when they
    // hold at least as many rows as its lists have outermost items) or those items.
    bool steps_from_tables = false;
    // The topic's name: a heading's text, and that heading when it is Markdown (its text is
    // then left out of the steps' paths).
    QString name;
    // Stays null when the name comes from an HTML heading or there is none; no Markdown heading is
    // then left out of the paths.
    cmark_node *name_heading = nullptr;
    int section_level = 2;
};

// Goes over the whole tree once, at every depth, because the later answers need totals: a box in
// the last list still changes how the first one is read.
Survey survey(cmark_node *root)
{
    Survey found;
    struct Candidate
    {
        QString text;
        cmark_node *node = nullptr;
    };
    std::optional<Candidate> first_heading;
    std::optional<Candidate> first_h1;
    // Keeps the first heading of any level and the first of level 1, and the latter wins: "##
    // Setup" followed by "# Plan" names the topic "Plan". Empty headings and those of a table of
    // contents are passed over.
    const auto offer = [&](int level, const QString &text, cmark_node *node) {
        if (text.isEmpty() || is_contents_heading(text))
            return;
        if (!first_heading)
            first_heading = Candidate{text, node};
        if (!first_h1 && level == 1)
            first_h1 = Candidate{text, node};
    };
    QHash<int, int> per_level;
    int top_list_items = 0;
    int table_rows = 0;
    cmark_iter *iter = cmark_iter_new(root);
    for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
        // The iterator reports a container both on entry and on exit; taking entries alone counts
        // each node once.
        if (event != CMARK_EVENT_ENTER)
            continue;
        cmark_node *node = cmark_iter_get_node(iter);
        switch (kind_of(node)) {
        case CMARK_NODE_ITEM:
            if (!found.has_tasks && task_box(node))
                found.has_tasks = true;
            break;
        case CMARK_NODE_LIST: {
            // A list is outermost unless an item is among its ancestors, so a list inside a block
            // quote still counts. Its items are weighed against the table rows below.
            bool nested = false;
            for (cmark_node *up = cmark_node_parent(node); up && !nested; up = cmark_node_parent(up))
                nested = kind_of(up) == CMARK_NODE_ITEM;
            if (!nested) {
                for (cmark_node *item = cmark_node_first_child(node); item; item = cmark_node_next(item))
                    ++top_list_items;
            }
            break;
        }
        case CMARK_NODE_HEADING: {
            const QString text = plain_text(node, false).text;
            if (text.isEmpty())
                break;
            const int level = cmark_node_get_heading_level(node);
            // Only Markdown headings are counted; the HTML ones below are offered as a name but
            // have no say in the section level.
            ++per_level[level];
            offer(level, text, node);
            break;
        }
        case CMARK_NODE_HTML_BLOCK:
            // READMEs often open with '<h1 align="center">Name</h1>'.
            for (const auto &[level, text] :
                 markdown_text::html_headings(QString::fromUtf8(cmark_node_get_literal(node))))
                offer(level, text, nullptr);
            break;
        default:
            // The table nodes come from a cmark-gfm extension and are told apart by the name of
            // their kind. Header rows have a kind of their own and are not counted as steps.
            if (node_kind(node) == "table_row")
                ++table_rows;
            break;
        }
    }
    cmark_iter_free(iter);
    // Without boxes, 12 rows against 5 outermost items make the rows the steps, while 3 rows
    // against 8 items make it the items. A tie goes to the tables, and without rows the items are
    // used.
    found.steps_from_tables = !found.has_tasks && table_rows > 0 && table_rows >= top_list_items;
    if (const std::optional<Candidate> &name = first_h1 ? first_h1 : first_heading) {
        found.name = name->text;
        found.name_heading = name->node;
    }
    // Files that give each part a level-1 heading and use no level 2 are split there.
    if (per_level.value(2) == 0 && per_level.value(1) > 1)
        found.section_level = 1;
    return found;
}

// Walks the tree and keeps the current path in three stacks: headings, plain bullets and open HTML
// groups. A step copies what is on them when it is added, so blocks have to be visited in document
// order. The document and the survey are held by reference and must outlive the collector.
class StepCollector
{
public:
    StepCollector(const MarkdownDocument &document, const Survey &survey) : m_document(document), m_survey(survey) {}

    void walk(cmark_node *parent) { walk_blocks(parent, false); }

    QList<Step> steps;
    QList<Section> sections;
    QString description;

private:
    // in_item is true below a plain bullet: paragraphs there belong to the bullet and are not
    // offered as a description. Quotes and footnotes pass the flag on unchanged, as if their
    // content stood directly in the parent.
    void walk_blocks(cmark_node *parent, bool in_item)
    {
        // Quotes and lists nested past any plan's depth (a file of ">>>>...") are not walked:
        // each level is a frame of this walk.
        if (m_depth >= MAX_DEPTH)
            return;
        ++m_depth;
        for (cmark_node *child = cmark_node_first_child(parent); child; child = cmark_node_next(child)) {
            switch (kind_of(child)) {
            case CMARK_NODE_HEADING:
                enter_heading(child);
                break;
            case CMARK_NODE_LIST:
                for (cmark_node *item = cmark_node_first_child(child); item; item = cmark_node_next(item))
                    visit_item(item, in_item);
                break;
            case CMARK_NODE_PARAGRAPH:
                if (!in_item)
                    offer_description(child);
                break;
            case CMARK_NODE_BLOCK_QUOTE:
            case CMARK_NODE_FOOTNOTE_DEFINITION:
                walk_blocks(child, in_item);
                break;
            case CMARK_NODE_HTML_BLOCK:
                follow_details(QString::fromUtf8(cmark_node_get_literal(child)));
                break;
            default:
                if (node_kind(child) == "table" && m_survey.steps_from_tables)
                    add_table(child);
                break;
            }
        }
        --m_depth;
    }

    // "<details><summary>Internet</summary>" opens a group the steps up to "</details>" sit
    // in: its summary joins their path like a plain bullet's text.
    void follow_details(const QString &html)
    {
        static const QRegularExpression tags(QStringLiteral(R"(<summary\b[^>]*>(.*?)</summary\s*>|</details\s*>)"),
                                             QRegularExpression::CaseInsensitiveOption |
                                                 QRegularExpression::DotMatchesEverythingOption);
        // One HTML block can hold several tags, which are handled in their order. The "</" test
        // tells a closing tag from an empty "<summary></summary>", which also captures nothing but
        // still opens a group, so that its closing tag removes that entry and not an outer one. A
        // closing tag with no group open is ignored.
        for (QRegularExpressionMatchIterator it = tags.globalMatch(html); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            if (match.capturedLength(1) == 0 && match.captured(0).startsWith(QLatin1String("</"))) {
                if (!m_details.isEmpty())
                    m_details.removeLast();
                continue;
            }
            m_details.append(markdown_text::html_text(match.captured(1)));
        }
    }

    void enter_heading(cmark_node *node)
    {
        const int level = cmark_node_get_heading_level(node);
        const QString text = plain_text(node, false).text;
        if (text.isEmpty())
            return;
        // Drops headings of the same or a deeper level, so the levels on the path rise strictly:
        // with levels 1, 2 and 3 open, a new level 2 leaves the 1 and itself.
        while (!m_headings.isEmpty() && m_headings.last().level >= level)
            m_headings.removeLast();
        m_headings.append({level, text, node == m_survey.name_heading});
        if (level <= m_survey.section_level)
            m_details.clear(); // a group left open ends with its section
        // The heading that names the topic opens no section, even at the section level, as its
        // text already names the whole. A heading above the section level closes the open section,
        // and deeper ones leave it as it is.
        if (level == m_survey.section_level && node != m_survey.name_heading) {
            sections.append({text, {}});
            m_section = static_cast<int>(sections.size()) - 1;
        } else if (level < m_survey.section_level) {
            m_section = -1;
        }
    }

    void offer_description(cmark_node *paragraph)
    {
        // Looking at the last step is enough: steps are added in document order and a section,
        // once left, is not entered again.
        const bool section_has_steps = !steps.isEmpty() && steps.last().section == m_section && m_section >= 0;
        QString &target = m_section >= 0 ? sections[m_section].description : description;
        // The first paragraph with text that comes before the steps wins. Within a section it must
        // precede that section's steps; outside of sections it must precede every step collected
        // so far.
        if (!target.isEmpty() || section_has_steps || (m_section < 0 && !steps.isEmpty()))
            return;
        target = plain_text(paragraph, false).text;
    }

    void visit_item(cmark_node *item, bool in_item)
    {
        if (!m_survey.has_tasks) {
            // Without task items, each outermost list item is a step.
            if (!in_item && !m_survey.steps_from_tables)
                add_step(item, std::nullopt);
            return;
        }
        if (const std::optional<TaskBox> box = task_box(item)) {
            // The children of a task item are not walked: add_step gathers the boxes below it as
            // sub-steps, and walking on would make them steps as well.
            add_step(item, box);
            return;
        }
        // A plain bullet around task items: its text joins their path.
        const QString text = markdown_text::item_title(item, std::nullopt).text;
        if (!text.isEmpty())
            m_bullets.append(text);
        // The bullet's text is on the stack just while its children are walked. Both the append
        // and the removal depend on the text not being empty; otherwise a bullet without text
        // would take its parent's entry away.
        walk_blocks(item, true);
        if (!text.isEmpty())
            m_bullets.removeLast();
    }

    void add_step(cmark_node *item, const std::optional<TaskBox> &box)
    {
        const PlainText title = markdown_text::item_title(item, box);
        Step step;
        step.item.title = title.text;
        step.item.done = box && box->done;
        step.links = title.links;
        // The estimate is taken out before the done mark is looked for. split gives nothing when
        // the estimate is all there is, so a title such as "(45 min)" stays whole.
        if (const std::optional<checklist_estimate::Found> estimate = checklist_estimate::split(step.item.title)) {
            step.item.title = estimate->title;
            step.item.estimated_minutes = estimate->minutes;
            step.item.estimated = true;
            step.item.clamped = estimate->clamped;
        }
        // A mark in the title can add the tick but does not clear the one set by the box.
        if (take_done_mark(step.item.title))
            step.item.done = true;

        item_source::LineEdits edits;
        // collect_substeps adds to this member, so it is reset here; otherwise the minutes of an
        // earlier step would be counted again.
        m_substep_minutes = 0;
        // Without a box the nested lists are not taken apart and stay in the step's content.
        if (box)
            collect_substeps(item, step.substeps, edits);
        // A step whose own title gives no time takes its sub-steps' ("3 videos, 0:17:04 each").
        if (!step.item.estimated && m_substep_minutes > 0) {
            // Each sub-step's minutes are in range, but their sum may not be: three of 20 minutes
            // give 60 unchanged, while a sum beyond ESTIMATE_MAX is cut to it and flagged as
            // clamped.
            step.item.estimated_minutes =
                std::clamp(m_substep_minutes, value_ranges::ESTIMATE_MIN, value_ranges::ESTIMATE_MAX);
            step.item.estimated = true;
            step.item.clamped = step.item.estimated_minutes != m_substep_minutes;
        }
        const int first_line = cmark_node_get_start_line(item) + 1;
        step.content = item_source::lines_of(m_document, item, first_line, cmark_node_get_end_line(item), edits);
        if (step.item.title.isEmpty()) {
            // A box alone, or an item made of an image: nothing a learner could follow.
            if (!box || (step.content.isEmpty() && step.substeps.isEmpty()))
                return;
            step.item.title = QStringLiteral("…");
        }
        for (const Heading &heading : std::as_const(m_headings)) {
            if (!heading.names_topic)
                step.headings.append(heading);
        }
        for (const QString &summary : std::as_const(m_details)) {
            if (!summary.isEmpty())
                step.bullets.append(summary);
        }
        step.bullets.append(m_bullets);
        step.section = m_section;
        steps.append(step);
    }

    // Tells whether dropping a sub-step's line would lose something. A title over several lines, a
    // further block that is no list, or a nested item without a box all count. Nested boxes alone
    // do not, because collect_substeps visits them by itself.
    static bool has_more_than_title(cmark_node *item)
    {
        cmark_node *first = cmark_node_first_child(item);
        if (first && cmark_node_get_start_line(first) != cmark_node_get_end_line(first))
            return true;
        for (cmark_node *child = first ? cmark_node_next(first) : nullptr; child; child = cmark_node_next(child)) {
            if (kind_of(child) != CMARK_NODE_LIST)
                return true;
            for (cmark_node *nested = cmark_node_first_child(child); nested; nested = cmark_node_next(nested)) {
                if (!task_box(nested))
                    return true;
            }
        }
        return false;
    }

    // Goes through boxes at all depths below the item and puts them in one flat list in document
    // order. For each it also decides whether its line stays in the step's content, so that a
    // plain sub-step does not appear twice.
    void collect_substeps(cmark_node *item, QList<substeps::SubStep> &found, item_source::LineEdits &edits)
    {
        cmark_iter *iter = cmark_iter_new(item);
        for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
            cmark_node *node = cmark_iter_get_node(iter);
            // The iterator starts with the item itself, which is the step and not one of its own
            // sub-steps.
            if (event != CMARK_EVENT_ENTER || node == item || kind_of(node) != CMARK_NODE_ITEM)
                continue;
            const std::optional<TaskBox> box = task_box(node);
            if (!box)
                continue;
            const PlainText read = markdown_text::item_title(node, box);
            QString title = read.text;
            if (const std::optional<checklist_estimate::Found> estimate = checklist_estimate::split(title)) {
                title = estimate->title;
                m_substep_minutes += estimate->minutes;
            }
            if (!title.isEmpty())
                found.append({title, box->done});
            const int first = cmark_node_get_start_line(node);
            // A linked title keeps its line too: its links are nowhere else.
            if (has_more_than_title(node) || title.isEmpty() || !read.links.isEmpty()) {
                edits.unboxed.insert(first);
            } else {
                cmark_node *paragraph = cmark_node_first_child(node);
                const int last = paragraph ? cmark_node_get_end_line(paragraph) : first;
                for (int line = first; line <= last; ++line)
                    edits.left_out.insert(line);
            }
        }
        cmark_iter_free(iter);
    }

    // A plan kept as a table: a step per row.
    void add_table(cmark_node *table)
    {
        QList<QList<cmark_node *>> rows;
        QList<cmark_node *> header;
        for (cmark_node *row = cmark_node_first_child(table); row; row = cmark_node_next(row)) {
            QList<cmark_node *> cells;
            for (cmark_node *cell = cmark_node_first_child(row); cell; cell = cmark_node_next(cell))
                cells.append(cell);
            if (node_kind(row) == "table_header")
                header = cells;
            else
                rows.append(cells);
        }
        const qsizetype columns = header.size();
        QStringList names;
        for (cmark_node *cell : std::as_const(header))
            names.append(plain_text(cell, false).text);
        QList<QStringList> texts;
        for (const QList<cmark_node *> &row : std::as_const(rows)) {
            QStringList cells;
            // A row shorter than the header is filled up with empty texts, so that the column
            // tests can index every row by every header column. The cells in rows are not filled
            // up.
            for (qsizetype column = 0; column < columns; ++column)
                cells.append(column < row.size() ? plain_text(row.at(column), false).text : QString());
            texts.append(cells);
        }
        // Empty cells are passed over, but at least one filled cell has to be there and all filled
        // ones must pass; a column without text matches nothing.
        const auto column_is = [&](qsizetype column, auto &&test) {
            int filled = 0;
            for (const QStringList &row : std::as_const(texts)) {
                if (row.at(column).isEmpty())
                    continue;
                ++filled;
                if (!test(row.at(column)))
                    return false;
            }
            return filled > 0;
        };
        std::optional<qsizetype> status;
        std::optional<qsizetype> estimate;
        std::optional<qsizetype> title;
        // Goes from left to right and gives a column at most one role, the first column that fits
        // a role keeping it. With "Task | Time" over "Read | 30 min" and "Write | 1:30", the
        // second column is the estimate, since each of its cells reads as a time.
        for (qsizetype column = 0; column < columns; ++column) {
            const QString name = names.at(column).toCaseFolded();
            if (!status && (is_status_header(name) || column_is(column, is_status_mark))) {
                status = column;
            } else if (!estimate && column_is(column, [](const QString &cell) {
                           return checklist_estimate::minutes_of(cell).has_value();
                       })) {
                estimate = column;
            } else if (!title && !column_is(column, is_label)) {
                title = column;
            }
        }
        if (!title)
            return;
        for (qsizetype at = 0; at < rows.size(); ++at) {
            add_row(names, rows.at(at), texts.at(at), *title, status, estimate);
        }
    }

    void add_row(const QStringList &header, const QList<cmark_node *> &cells, const QStringList &texts, qsizetype title,
                 std::optional<qsizetype> status, std::optional<qsizetype> estimate)
    {
        // Also guards cells.at(title) below: a row too short to have that cell has an empty text
        // for it and ends here.
        if (texts.at(title).isEmpty())
            return;
        Step step;
        const PlainText title_text = plain_text(cells.at(title), false);
        step.item.title = title_text.text;
        step.links = title_text.links;
        step.item.done = status && is_done_mark(texts.at(*status));
        std::optional<double> minutes = estimate ? checklist_estimate::minutes_of(texts.at(*estimate)) : std::nullopt;
        // An estimate in the title itself comes before the one in the estimate column.
        if (const std::optional<checklist_estimate::Found> found = checklist_estimate::split(step.item.title)) {
            step.item.title = found->title;
            step.item.estimated_minutes = found->minutes;
            step.item.estimated = true;
            step.item.clamped = found->clamped;
        } else if (minutes) {
            // minutes_of gives an unclamped number, so the cell goes through split to get the same
            // range and flag as a title. A cell of "30 min" becomes "x (30 min)"; the "x" is
            // needed because split refuses a title that is nothing but its estimate.
            const std::optional<checklist_estimate::Found> bracketed =
                checklist_estimate::split(QStringLiteral("x (") + texts.at(*estimate) + QLatin1Char(')'));
            if (bracketed) {
                step.item.estimated_minutes = bracketed->minutes;
                step.item.estimated = true;
                step.item.clamped = bracketed->clamped;
            }
        }
        if (take_done_mark(step.item.title))
            step.item.done = true;
        QStringList lines;
        // The remaining columns become lines of the content, the estimate column among them. The
        // cell is cut from the source and not from its plain text, so formatting survives:
        // "*slow*" under "Notes" gives "- **Notes**: *slow*".
        for (qsizetype column = 0; column < header.size() && column < cells.size(); ++column) {
            if (column == title || column == status || texts.at(column).isEmpty())
                continue;
            cmark_node *cell = cells.at(column);
            const QString source = m_document
                                       .columns(cmark_node_get_start_line(cell), cmark_node_get_start_column(cell),
                                                cmark_node_get_end_column(cell))
                                       .trimmed();
            lines.append(QStringLiteral("- **") + header.at(column) + QStringLiteral("**: ") + source);
        }
        step.content = lines.join(QLatin1Char('\n'));
        for (const Heading &heading : std::as_const(m_headings)) {
            if (!heading.names_topic)
                step.headings.append(heading);
        }
        step.section = m_section;
        steps.append(step);
    }

    const MarkdownDocument &m_document;
    const Survey &m_survey;
    QList<Heading> m_headings;
    QStringList m_bullets;
    QStringList m_details;
    // An index into sections, or -1 outside of them; unlike a pointer, it stays good while the
    // list grows.
    int m_section = -1;
    int m_depth = 0;
    int m_substep_minutes = 0;
};

// Brackets in the text and spaces or round brackets in the address could end the link early, so
// the former are escaped and the latter percent-encoded: "a b(1)" becomes "a%20b%281%29".
QString link_text(const Link &link)
{
    QString text = link.text;
    text.replace(QLatin1Char('['), QLatin1String("\\[")).replace(QLatin1Char(']'), QLatin1String("\\]"));
    QString url = link.url;
    url.replace(QLatin1Char(' '), QLatin1String("%20"))
        .replace(QLatin1Char('('), QLatin1String("%28"))
        .replace(QLatin1Char(')'), QLatin1String("%29"));
    return QLatin1Char('[') + text + QLatin1String("](") + url + QLatin1Char(')');
}

// A step as an item: its path (headings within the topic it goes to, then the bullets it
// sits under), the links of its title and its own content, after its sub-steps.
Item item_of(const Step &step, int section_level, bool split)
{
    Item item = step.item;
    QStringList path;
    // In a topic per section the section's heading is the topic's name already, so just deeper
    // headings stay. With the section level at 2, "Basics" (2) over "Tools" (3) gives "Basics ›
    // Tools" in the single topic and "Tools" in the split one.
    for (const Heading &heading : step.headings) {
        if (!split || heading.level > section_level)
            path.append(heading.text);
    }
    for (const QString &bullet : step.bullets) {
        // "### Stack" over "- Stack": the same name once.
        if (path.isEmpty() || path.last().compare(bullet, Qt::CaseInsensitive) != 0)
            path.append(bullet);
    }
    QStringList parts;
    if (!path.isEmpty())
        parts.append(path.join(PATH_SEPARATOR));
    QStringList links;
    for (const Link &link : step.links)
        links.append(link_text(link));
    // Two spaces before the line break make it a hard break in Markdown, so each link is shown on
    // its own line.
    if (!links.isEmpty())
        parts.append(links.join(QStringLiteral("  \n")));
    if (!step.content.isEmpty())
        parts.append(step.content);
    item.notes = substeps::compose(step.substeps, parts.join(QStringLiteral("\n\n")));
    return item;
}

Reading read_markdown(const QString &text, const QString &path)
{
    const MarkdownDocument document(text);
    const Survey found = survey(document.root());
    StepCollector collector(document, found);
    collector.walk(document.root());

    Reading reading;
    // A file with neither a name nor steps gives an empty reading; with a name alone it still
    // gives a topic, without items.
    if (found.name.isEmpty() && collector.steps.isEmpty())
        return reading;
    Topic whole;
    whole.name = found.name.isEmpty() ? file_topic_name(path) : found.name;
    whole.description = collector.description;
    for (const Step &step : std::as_const(collector.steps))
        whole.items.append(item_of(step, found.section_level, false));
    reading.one_topic.append(whole);

    QList<int> steps_per_section(collector.sections.size(), 0);
    bool steps_outside = false;
    for (const Step &step : std::as_const(collector.steps)) {
        if (step.section >= 0)
            ++steps_per_section[step.section];
        else
            steps_outside = true;
    }
    const auto filled =
        std::count_if(steps_per_section.cbegin(), steps_per_section.cend(), [](int n) { return n > 0; });
    // Steps outside the sections count as one more group: one filled section plus such steps makes
    // two and is split, while one filled section alone would just repeat the single topic.
    if (filled + (steps_outside ? 1 : 0) < 2)
        return reading;

    Topic outside{whole.name, whole.description, {}};
    QList<Topic> per_section;
    // Built for all sections, empty ones too, because step.section indexes this list; the empty
    // ones are left out at the end.
    for (const Section &section : std::as_const(collector.sections))
        per_section.append(Topic{section.name, section.description, {}});
    for (const Step &step : std::as_const(collector.steps)) {
        Topic &topic = step.section >= 0 ? per_section[step.section] : outside;
        topic.items.append(item_of(step, found.section_level, true));
    }
    if (!outside.items.isEmpty())
        reading.per_section.append(outside);
    for (const Topic &topic : std::as_const(per_section)) {
        if (!topic.items.isEmpty())
            reading.per_section.append(topic);
    }
    // Splitting becomes the default when both limits are met. Steps outside the sections count
    // towards the number of steps but not towards the filled sections.
    reading.per_section_by_default = collector.steps.size() > SPLIT_STEPS && filled >= SPLIT_SECTIONS;
    return reading;
}

} // namespace

Reading read(const QString &text, const QString &path)
{
    // The export has to be tried first: it is Markdown as well, and the general reader would take
    // its name, quote and items heading as ordinary blocks and leave the escapes in place.
    if (std::optional<QList<Topic>> exported = checklist_export_format::read(text)) {
        Reading reading;
        reading.one_topic = *exported;
        return reading;
    }
    return read_markdown(text, path);
}

QList<Topic> parse(const QString &text, const QString &path)
{
    return read(text, path).default_topics();
}

// Counts items, not topics: two topics with one and two clamped items give 3.
int clamped_estimates(const QList<Topic> &topics)
{
    int clamped = 0;
    for (const Topic &topic : topics)
        clamped += static_cast<int>(
            std::count_if(topic.items.cbegin(), topic.items.cend(), [](const Item &item) { return item.clamped; }));
    return clamped;
}

} // namespace checklist_markdown
