#include "widgets/markdown_view.h"

#include "log.h"
#include "widgets/labels.h"

#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QImage>
#include <QTextBlock>

MarkdownView::MarkdownView(QWidget *parent) : QTextBrowser(parent)
{
    auto *empty = new OfflineTextDocument(this);
    m_document_margin = empty->documentMargin();
    setDocument(empty);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(this, &QTextBrowser::anchorClicked, this, &MarkdownView::on_anchor_clicked);
    connect(this, qOverload<const QUrl &>(&QTextBrowser::highlighted), this, &MarkdownView::on_highlighted);
}

MarkdownView::~MarkdownView() = default;

namespace {

// Every image `document` shows (Markdown images and <img> tags alike) gets a blank picture
// under its name: Qt's drawing of an image reads a file by that name itself when the
// document has nothing for it.
void blank_images(QTextDocument &document)
{
    QImage blank(1, 1, QImage::Format_ARGB32);
    blank.fill(Qt::transparent);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat())
                document.addResource(QTextDocument::ImageResource, QUrl(format.toImageFormat().name()), blank);
        }
    }
}

} // namespace

void MarkdownView::set_markdown(const QString &markdown)
{
    // Parsed into a document no view lays out yet, so no image is drawn (and no file read)
    // before every image has its blank picture; the view then shows that document.
    auto *next = new OfflineTextDocument(this);
    next->setDefaultFont(font());
    next->setDocumentMargin(m_document_margin);
    next->setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
    blank_images(*next);
    QTextDocument *shown = document();
    setDocument(next);
    if (shown && shown->parent() == this)
        delete shown;
    colour_links();
}

void MarkdownView::set_document_margin(qreal margin)
{
    m_document_margin = margin;
    document()->setDocumentMargin(margin);
}

void MarkdownView::set_link_colour(const QColor &colour)
{
    m_link_colour = colour;
    colour_links();
}

void MarkdownView::colour_links()
{
    if (!m_link_colour.isValid())
        return;
    // The links' places first: recolouring merges and splits the fragments walked.
    QTextDocument *doc = document();
    QList<QPair<int, int>> links;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isAnchor())
                links.append({it.fragment().position(), it.fragment().length()});
        }
    }
    QTextCharFormat colour;
    colour.setForeground(m_link_colour);
    QTextCursor cursor(doc);
    for (const auto &[start, length] : std::as_const(links)) {
        cursor.setPosition(start);
        cursor.setPosition(start + length, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(colour);
    }
}

int MarkdownView::height_for_width(int width) const
{
    QTextDocument *doc = document();
    doc->setTextWidth(qMax(1, width - 2 * frameWidth()));
    return qCeil(doc->documentLayout()->documentSize().height()) + 2 * frameWidth();
}

bool MarkdownView::opens_externally(const QUrl &link)
{
    const QString scheme = link.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return !link.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !link.host().isEmpty();
}

void MarkdownView::on_anchor_clicked(const QUrl &link)
{
    if (!opens_externally(link)) {
        qCInfo(lc_ui, "A link in notes was not opened: only web and mail links are");
        return;
    }
    if (!QDesktopServices::openUrl(link))
        qCWarning(lc_ui, "The browser could not be started for a link in notes");
}

void MarkdownView::on_highlighted(const QUrl &link)
{
    // The address shows where a link leads, including one that is not opened.
    setToolTip(link.isEmpty() ? QString() : plain_tool_tip(link.toDisplayString()));
}

OfflineTextDocument::~OfflineTextDocument() = default;

QVariant OfflineTextDocument::loadResource(int type, const QUrl &name)
{
    Q_UNUSED(type)
    Q_UNUSED(name)
    return {};
}
