/*
 * Turns topics and their items into a Markdown text or a PDF report, and gathers both from the
 * repository. The Markdown path maps them to the checklist types and lets the checklist format
 * write the text. The PDF path fills a QTextDocument paragraph by paragraph, settles the page
 * breaks, then draws the laid-out lines onto a PDF writer. Both paths write through a QSaveFile,
 * so a failure before the commit leaves an earlier file at that path as it was. Write failures end
 * as an ExportError carrying the path and the file's error text.
 */
#include "export/export_service.h"

#include "checklist_export_format.h"

#include "locale_service.h"
#include "repository.h"
#include "string_keys.h"

#include <QAbstractTextDocumentLayout>
#include <QDate>
#include <QFont>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>
#include <QSaveFile>
#include <QStringList>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextLength>

#include <algorithm>

namespace export_service {

namespace {

namespace ls = locale_service;

// Returns a reference into the hash, or to one shared empty list, so nothing is copied. The hash
// must stay unchanged while the caller loops over the result.
const QList<RoadmapItem> &items_of(const Topic &topic, const ItemsByTopic &items_by_topic)
{
    static const QList<RoadmapItem> none;
    const auto found = items_by_topic.constFind(topic.id.value_or(0));
    return found == items_by_topic.constEnd() ? none : *found;
}

// The PDF's item text without its mark: title "Read chapter 2" with 30 minutes gives "Read chapter
// 2 (30 min)".
QString item_line_text(const RoadmapItem &item)
{
    return item.title + QStringLiteral(" (") + QString::number(item.estimated_minutes) + QStringLiteral(" min)");
}

// Never returns, so callers can go on after it without a return of their own. The runtime_error
// base wants a std::string, which toStdString fills with UTF-8.
[[noreturn]] void fail_file(const QString &path, const QString &reason)
{
    throw ExportError(QStringLiteral("Could not write %1: %2").arg(path, reason).toStdString());
}

// QSaveFile collects the data in a temporary file and puts it in the target's place on commit. The
// commit can still fail, so its result decides whether the export succeeded.
void commit_or_throw(QSaveFile &file, const QString &path)
{
    if (!file.commit())
        fail_file(path, file.errorString());
}

// Block margins in a document laid out for a device are scaled from the screen's default
// resolution to the device's, and that default depends on the screen. Measuring one
// margin gives the length of an inch in the units the margins are given in.
qreal layout_units_per_inch(QPaintDevice *device)
{
    // A large probe keeps rounding small in the result. Example: where margins are scaled from 96
    // to 1200 dots per inch, 1000 units become 12500 pixels, that is 10.417 inches, and 1000 /
    // 10.417 gives 96 units per inch.
    constexpr qreal probe_margin = 1000;
    QTextDocument probe;
    probe.documentLayout()->setPaintDevice(device);
    probe.setDocumentMargin(0);
    QTextBlockFormat format;
    format.setTopMargin(probe_margin);
    QTextCursor(&probe).setBlockFormat(format);
    const qreal top = probe.documentLayout()->blockBoundingRect(probe.firstBlock()).top();
    // Without a measurable margin the division below would have no meaning; 96 units per inch is
    // the fallback.
    if (top <= 0)
        return 96;
    return probe_margin / (top / device->logicalDpiY());
}

// Builds the report in a QTextDocument whose layout units are the writer's device pixels.
class PdfBuilder
{
public:
    // Reads the page size and resolution from the writer, so the caller must have set page size
    // and margins before. The cursor is bound to m_document, which is declared ahead of it and
    // therefore already exists.
    explicit PdfBuilder(QPdfWriter &writer) : m_inch(layout_units_per_inch(&writer)), m_cursor(&m_document)
    {
        // Set before any text goes in, so that point sizes are laid out at the writer's resolution
        // and line positions can be drawn without scaling.
        m_document.documentLayout()->setPaintDevice(&writer);
        // The writer's page margins already frame the text; a document margin would add to them
        // and shift the text against the page height used in paint().
        m_document.setDocumentMargin(0);
        m_page = writer.pageLayout().paintRectPixels(writer.resolution()).size();
        m_document.setPageSize(QSizeF(m_page));
        QFont base = m_document.defaultFont();
        base.setPointSizeF(10);
        m_document.setDefaultFont(base);
    }

    void title(const QString &text) { add_paragraph(text, 18, true, Qt::AlignHCenter, 12); }
    void heading(const QString &text)
    {
        add_paragraph(text, 14, true, Qt::AlignLeft, 6);
        // The block exists only after add_paragraph, so the mark is added to the format the cursor
        // now stands in. keep_headings_with_next() finds headings by this mark alone.
        QTextBlockFormat marked = m_cursor.blockFormat();
        marked.setProperty(HEADING, true);
        m_cursor.setBlockFormat(marked);
    }
    void normal(const QString &text) { add_paragraph(text, 10, false, Qt::AlignLeft, 6); }
    // Gaps add up until the next block takes them as its top margin. A topic without items thus
    // leaves 0.1 + 0.2 = 0.3 inch before the next rule, and a gap after the last block has no
    // effect.
    void space(qreal inches) { m_pending_space += inches * m_inch; }

    void rule()
    {
        // A rule is an empty block whose ruler property serves as its marker: paint() draws a line
        // for it, and keep_headings_with_next() moves it along with its heading.
        QTextBlockFormat block = next_block_format(Qt::AlignLeft, 0);
        block.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth,
                          QTextLength(QTextLength::PercentageLength, 100));
        QTextCharFormat chars;
        // The small font keeps the empty line low, since the rule is drawn at half that line's
        // height.
        chars.setFontPointSize(4);
        insert_block(block, chars);
    }

    // Draws line by line: the layout has already moved every line that would cross a
    // page's bottom to the next page, and drawing whole blocks through a clip would put a
    // clipped copy of such a line into the previous page's text as well.
    void paint(QPdfWriter &writer)
    {
        // Must come before the first line is drawn, because each forced page break shifts the
        // positions of what follows.
        keep_headings_with_next();
        QPainter painter(&writer);
        if (!painter.isActive())
            throw ExportError("Could not start the PDF document");
        painter.setPen(Qt::black);
        const qreal page_height = m_page.height();
        int page = 0;
        for (QTextBlock block = m_document.begin(); block.isValid(); block = block.next()) {
            const QTextLayout *layout = block.layout();
            const QPointF origin = layout->position();
            const bool is_rule = block.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth);
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                const qreal top = origin.y() + line.y();
                // The layout is one tall strip cut into pages: with a page height of 12000, a line
                // at 25000 is on page 2, counted from 0. The maximum keeps the page from going
                // back, as a finished PDF page cannot be reopened.
                const int line_page = std::max(page, int(top / page_height));
                for (; page < line_page; ++page)
                    writer.newPage();
                // The block's origin, not the line's, moved up by the pages already passed: an
                // origin of 25000 on page 2 becomes 1000. QTextLine::draw adds the line's own
                // offset within the block.
                const QPointF at(origin.x(), origin.y() - page * page_height);
                if (is_rule) {
                    const qreal y = at.y() + line.y() + line.height() / 2;
                    painter.save();
                    painter.setPen(QPen(Qt::gray, writer.resolution() / 72.0)); // 1 pt
                    painter.drawLine(QPointF(0, y), QPointF(m_page.width(), y));
                    painter.restore();
                } else {
                    line.draw(&painter, at);
                }
            }
        }
        // Ends the PDF document, so its closing data has gone to the file before the caller looks
        // at the file's error state.
        painter.end();
    }

private:
    // Qt leaves property numbers from UserProperty upwards to applications, so this one does not
    // collide with a format property of its own.
    static constexpr int HEADING = QTextFormat::UserProperty;

    // The page, from 0, on which the given line of a block starts. A block with too few lines is
    // judged by its own position.
    int page_of(const QTextBlock &block, int line) const
    {
        const QTextLayout *layout = block.layout();
        const qreal top = layout->position().y() + (layout->lineCount() > line ? layout->lineAt(line).y() : 0);
        return int(top / m_page.height());
    }

    // A heading never ends a page: when the first line after it would start the next
    // page, the heading (with the rule above it) starts that page instead. Each move
    // lays the rest out anew, so the headings are checked again from the top.
    void keep_headings_with_next()
    {
        // Ends because each further round has put a page break on a block that had none, and
        // blocks that have one are passed over.
        for (bool moved = true; moved;) {
            moved = false;
            m_document.documentLayout()->documentSize(); // lays the document out
            for (QTextBlock block = m_document.begin(); block.isValid(); block = block.next()) {
                const QTextBlock next = block.next();
                if (!block.blockFormat().boolProperty(HEADING) || !next.isValid())
                    continue;
                // Compares the heading's last line with the next block's first line, so a heading
                // that wraps over several lines is judged by where it ends.
                if (page_of(next, 0) == page_of(block, block.layout()->lineCount() - 1))
                    continue;
                QTextBlock first = block;
                // The break goes on the rule when there is one; on the heading it would leave the
                // rule alone at the foot of the previous page.
                if (first.previous().isValid() &&
                    first.previous().blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth))
                    first = first.previous();
                QTextBlockFormat format = first.blockFormat();
                if (format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
                    continue; // at a page's top already: a heading taller than a page stays
                format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
                QTextCursor(first).setBlockFormat(format);
                moved = true;
                // The new break makes the positions read so far stale, so the scan stops here and
                // starts over on a fresh layout.
                break;
            }
        }
    }

    // Uses up the pending gap, so call it once for each block that is really inserted. Points
    // become layout units through the inch: 12 pt at 96 units per inch is 12 * 96 / 72 = 16.
    QTextBlockFormat next_block_format(Qt::Alignment alignment, qreal space_after_pt)
    {
        QTextBlockFormat block;
        block.setAlignment(alignment);
        block.setTopMargin(m_pending_space);
        block.setBottomMargin(space_after_pt * m_inch / 72.0);
        m_pending_space = 0;
        return block;
    }

    void add_paragraph(const QString &text, qreal point_size, bool bold, Qt::Alignment alignment, qreal space_after_pt)
    {
        QTextCharFormat chars;
        chars.setFontPointSize(point_size);
        chars.setFontWeight(bold ? QFont::Bold : QFont::Normal);
        insert_block(next_block_format(alignment, space_after_pt), chars);
        // Inserted after the block, so the text takes that block's formats. A line feed in the
        // text starts a further block.
        m_cursor.insertText(text);
    }

    void insert_block(const QTextBlockFormat &block, const QTextCharFormat &chars)
    {
        if (m_first_block) {
            // The document starts with one empty block: use it for the first paragraph.
            m_cursor.setBlockFormat(block);
            // The block's character format gives an empty block its height, while the cursor's
            // format applies to the text typed next; the first paragraph needs both.
            m_cursor.setBlockCharFormat(chars);
            m_cursor.setCharFormat(chars);
            m_first_block = false;
        } else {
            m_cursor.insertBlock(block, chars);
        }
    }

    // Length of an inch in margin units, which can differ from the device pixels that m_page and
    // the line positions are in.
    const qreal m_inch;
    QTextDocument m_document;
    QTextCursor m_cursor;
    QSize m_page;
    // Gap in margin units waiting for the next block's top margin.
    qreal m_pending_space = 0;
    bool m_first_block = true;
};

} // namespace

QString export_markdown(const QList<Topic> &topics, const ItemsByTopic &items_by_topic)
{
    // The checklist format quotes descriptions and escapes line breaks in names and titles,
    // so whatever they hold reads back as it was.
    QList<checklist_markdown::Topic> sections;
    sections.reserve(topics.size());
    for (const Topic &topic : topics) {
        checklist_markdown::Topic section{topic.name, topic.description, {}};
        for (const RoadmapItem &item : items_of(topic, items_by_topic)) {
            checklist_markdown::Item line;
            line.title = item.title;
            line.estimated_minutes = item.estimated_minutes;
            line.done = item.is_done;
            section.items.append(line);
        }
        sections.append(section);
    }
    return checklist_export_format::write(sections);
}

void write_markdown(const QList<Topic> &topics, const ItemsByTopic &items_by_topic, const QString &output_path)
{
    // The text is complete before the file is opened, so a failure while building it does not
    // touch the disk.
    const QByteArray text = export_markdown(topics, items_by_topic).toUtf8();
    QSaveFile file(output_path);
    if (!file.open(QIODevice::WriteOnly))
        fail_file(output_path, file.errorString());
    // The comparison catches both an error (-1) and a short write, such as on a full disk.
    if (file.write(text) != text.size()) {
        // Read before cancelWriting(), which sets an error text of its own.
        const QString reason = file.errorString();
        file.cancelWriting();
        fail_file(output_path, reason);
    }
    commit_or_throw(file, output_path);
}

void export_pdf(const QList<Topic> &topics, const ItemsByTopic &items_by_topic, const QString &output_path)
{
    QSaveFile file(output_path);
    if (!file.open(QIODevice::WriteOnly))
        fail_file(output_path, file.errorString());
    {
        // In the interface language: the PDF is for reading, never read back.
        const QString title = QStringLiteral("Trailwright \u2014 ") + ls::tr(strings::EXPORT_PDF_TITLE);
        const QString done = QLatin1Char('[') + ls::tr(strings::STATUS_DONE) + QStringLiteral("] ");
        const QString todo = QLatin1Char('[') + ls::tr(strings::EXPORT_PDF_TODO) + QStringLiteral("] ");
        // The writer keeps a pointer to the file, so the enclosing block ends its life before the
        // file is checked and committed. If paint() throws, the uncommitted QSaveFile discards its
        // temporary file.
        QPdfWriter writer(&file);
        writer.setCreator(QStringLiteral("Trailwright"));
        writer.setTitle(title);
        writer.setPageSize(QPageSize(QPageSize::A4));
        // Page size and margins have to be settled before the PdfBuilder below, which reads the
        // printable area once in its constructor.
        writer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);

        PdfBuilder pdf(writer);
        pdf.title(title);
        pdf.normal(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        pdf.space(0.3);
        for (const Topic &topic : topics) {
            pdf.rule();
            pdf.space(0.1);
            pdf.heading(topic.name);
            if (!topic.description.isEmpty())
                pdf.normal(topic.description);
            pdf.space(0.1);
            for (const RoadmapItem &item : items_of(topic, items_by_topic)) {
                pdf.normal((item.is_done ? done : todo) + item_line_text(item));
            }
            pdf.space(0.2);
        }
        pdf.paint(writer);
    }
    // Drawing reports no failed writes, so the file's own error state is asked before the commit.
    if (file.error() != QFileDevice::NoError) {
        const QString reason = file.errorString();
        file.cancelWriting();
        fail_file(output_path, reason);
    }
    commit_or_throw(file, output_path);
}

Contents read_contents()
{
    Contents contents;
    contents.topics = repository::get_all_topics();
    QList<qint64> ids;
    // Topics without an id are left out of the request but stay in the contents. as_const keeps
    // the loop from detaching the shared list.
    for (const Topic &topic : std::as_const(contents.topics)) {
        if (topic.id)
            ids.append(*topic.id);
    }
    // Items are appended in the order the repository returns them. A topic gets its entry with its
    // first item, so one without items has none.
    for (const RoadmapItem &item : repository::get_items_by_topic_ids(ids))
        contents.items[item.topic_id].append(item);
    return contents;
}

} // namespace export_service
