#include "dialogs/card_dialog.h"

#include "theme/form_styles.h"
#include "theme/window_compositing.h"
#include "widgets/dialog_title_bar.h"

#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace card_dialog {

namespace {

// Follows the dialog's layout: whenever it is shown or its content changes, the minimum
// height becomes the height its layout asks for at the dialog's width.
class HeightForWidth final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest) {
            auto *dialog = static_cast<QDialog *>(watched);
            if (QLayout *layout = dialog->layout(); layout && layout->hasHeightForWidth()) {
                const int needed = layout->totalHeightForWidth(dialog->width());
                if (dialog->minimumHeight() != needed)
                    dialog->setMinimumHeight(needed);
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// Sizes a card dialog to its content, capped by its screen, the content scrolling in
// `area` for the rest.
class FitToScreen final : public QObject
{
public:
    FitToScreen(QDialog *dialog, QScrollArea *area) : QObject(dialog), m_dialog(dialog), m_area(area) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_dialog && (event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest ||
                                    event->type() == QEvent::ScreenChangeInternal))
            fit();
        return QObject::eventFilter(watched, event);
    }

private:
    // Measures twice: first with the content at full height, then with the overflow taken off the
    // scroll area. With content of 900, 150 for everything else and 800 available, needed is 1050,
    // the dialog gets 800 and the area 900 - 250 = 650. With 1200 available nothing is taken off
    // and the dialog is 1050 tall.
    void fit()
    {
        QWidget *content = m_area->widget();
        QLayout *layout = m_dialog->layout();
        if (!content || !layout)
            return;
        const int width = m_dialog->width();
        // Measuring at the dialog's width is right only while the area spans the card without side
        // margins; padding belongs inside the content.
        const int content_height =
            content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
        // The dialog's height with the whole content shown...
        set_area_height(content_height);
        // Takes in the area's new height before the total is asked for, as the sum below depends
        // on it.
        layout->activate();
        const int needed =
            layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
        // ... and, where the screen is shorter, the content gives up the difference.
        const QScreen *screen = m_dialog->screen();
        const int available = screen ? screen->availableGeometry().height() : QWIDGETSIZE_MAX;
        const int height = qMin(needed, available);
        // When the parts around the area alone exceed the screen, the difference is larger than
        // the content and the area stops at 0.
        set_area_height(qMax(0, content_height - (needed - height)));
        if (m_dialog->minimumHeight() != height || m_dialog->maximumHeight() != height)
            m_dialog->setFixedHeight(height);
    }

    void set_area_height(int height)
    {
        if (m_area->minimumHeight() != height || m_area->maximumHeight() != height)
            m_area->setFixedHeight(height);
    }

    QDialog *m_dialog;
    QScrollArea *m_area;
};

} // namespace

QScrollArea *scroll_within_screen(QDialog *dialog, QWidget *content)
{
    auto *area = new QScrollArea(dialog);
    area->setObjectName(QStringLiteral("CardScroll"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Not a Tab stop of its own: Tab goes to the controls, and the area scrolls to each.
    area->setFocusPolicy(Qt::NoFocus);
    // The application sheet lets the card show through (dialogs_sheet).
    content->setProperty("card_scroll_content", true);
    area->setWidget(content);
    dialog->installEventFilter(new FitToScreen(dialog, area));
    return area;
}

void keep_height_for_width(QDialog *dialog)
{
    dialog->installEventFilter(new HeightForWidth(dialog));
}

QFrame *make_card(QDialog *dialog, int width, const QString &card_name)
{
    dialog->setWindowFlags(dialog->windowFlags() | Qt::FramelessWindowHint | Qt::Dialog);
    // Rounded corners need the desktop to show what lies behind them; without a
    // compositor they would be black, so the card is square there.
    const bool see_through = window_compositing::available();
    dialog->setAttribute(Qt::WA_TranslucentBackground, see_through);
    dialog->setModal(true);
    // The application sheet makes such a window clear and gives the card its colour and
    // rounded corners.
    dialog->setProperty("card_window", true);
    dialog->setFixedWidth(width);

    auto *outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *card = new QFrame(dialog);
    card->setObjectName(card_name);
    card->setProperty("dialog_card", true);
    card->setProperty("square_corners", !see_through);
    outer->addWidget(card);
    return card;
}

TitledColumn titled_column(QDialog *dialog, QFrame *card, const QString &title, int bottom_margin)
{
    auto *layout = new QVBoxLayout(card);
    // No side margins, so the title bar and divider reach the card's edges; the content below
    // brings its own 24 px.
    layout->setContentsMargins(0, 0, 0, bottom_margin);
    layout->setSpacing(0);
    auto *title_bar = new DialogTitleBar(title, card);
    QObject::connect(title_bar, &DialogTitleBar::close_clicked, dialog, &QDialog::reject);
    layout->addWidget(title_bar);
    layout->addWidget(form_styles::make_divider(card));
    return {layout, title_bar};
}

QVBoxLayout *padded_content(QVBoxLayout *column, int spacing, int stretch)
{
    auto *content = new QVBoxLayout;
    content->setContentsMargins(24, 20, 24, 0);
    content->setSpacing(spacing);
    column->addLayout(content, stretch);
    return content;
}

ScrollingBody scrolling_body(QDialog *dialog, QVBoxLayout *column)
{
    // Created without a parent; the scroll area adopts it. The footer is added to the column
    // itself, outside the area, so it stays in place while the fields scroll.
    auto *fields = new QWidget;
    auto *content = new QVBoxLayout(fields);
    content->setContentsMargins(24, 20, 24, 8);
    content->setSpacing(8);
    column->addWidget(scroll_within_screen(dialog, fields), 1);
    auto *footer = new QVBoxLayout;
    footer->setContentsMargins(24, 0, 24, 0);
    footer->setSpacing(8);
    column->addLayout(footer);
    return {content, footer};
}

} // namespace card_dialog
