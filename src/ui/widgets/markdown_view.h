#pragma once

#include <QColor>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>

// A read-only view of Markdown text (GitHub's dialect) for a step's notes. It loads
// nothing: no image, style sheet or other resource comes from the network, the disk or a
// data: URL, so notes imported from anywhere cannot make the program fetch or read a file.
// A click on a link opens it in the browser only for http, https and mailto (through
// QDesktopServices, whose URL handlers are the seam tests catch); any other link is shown,
// with its address as a tool tip, and not followed.
class MarkdownView final : public QTextBrowser
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MarkdownView)
    // Links are drawn in this colour (the application sheet sets it through
    // qproperty-link_colour); Qt's Markdown reader would give them a fixed blue.
    Q_PROPERTY(QColor link_colour READ link_colour WRITE set_link_colour)
public:
    explicit MarkdownView(QWidget *parent = nullptr);
    ~MarkdownView() override;

    void set_markdown(const QString &markdown);
    // Kept for every text set later (each gets a document of its own).
    void set_document_margin(qreal margin);
    // The height the whole text takes at `width` pixels, frame included.
    int height_for_width(int width) const;

    QColor link_colour() const { return m_link_colour; }
    void set_link_colour(const QColor &colour);

    // Whether a click on `link` hands it to the browser.
    static bool opens_externally(const QUrl &link);

private:
    void on_anchor_clicked(const QUrl &link);
    void on_highlighted(const QUrl &link);
    void colour_links();

    QColor m_link_colour;
    qreal m_document_margin = 0;
};

// The document behind a MarkdownView: every resource it asks for is refused here, before
// QTextDocument's own fallback would read a local file.
class OfflineTextDocument final : public QTextDocument
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OfflineTextDocument)
public:
    using QTextDocument::QTextDocument;
    ~OfflineTextDocument() override;

protected:
    QVariant loadResource(int type, const QUrl &name) override;
};
