#pragma once

#include <QFont>
#include <QLabel>
#include <QProgressBar>

// A one-line label that shows its full text elided at the right to its width. The full
// text stays available through text(). Shows plain text only (names come from users).
class ElidedLabel : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ElidedLabel)
public:
    explicit ElidedLabel(const QString &text = {}, QWidget *parent = nullptr);
    ~ElidedLabel() override;

    // Stores the full text and shows it elided to the current width.
    void setText(const QString &text);
    // The full text, never the elided one.
    QString text() const;

    // Width 0 and one line of the font: a layout may shrink it to nothing.
    QSize minimumSizeHint() const override;
    // The full text's size, so that a layout that shrank the label gives the text
    // its room back when space returns.
    QSize sizeHint() const override;

    // The text elided to `width`; the full text when width <= 0.
    QString elided_to(int width) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_full_text;
};

// A thin (4 px) progress bar without text, styled from the palette.
class LinearProgressBar final : public QProgressBar
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinearProgressBar)
public:
    explicit LinearProgressBar(QWidget *parent = nullptr);
    ~LinearProgressBar() override;
};

// Gives the label the font of its kind: `px` pixels, `weight`, the rest as it was.
void set_label_font(QLabel *label, int px, QFont::Weight weight);

// `text` (a user's) as a tool tip shows it: tool tips render anything that looks like
// HTML as such, so a name with tags or "&" would be drawn as markup, or vanish.
QString plain_tool_tip(const QString &text);
