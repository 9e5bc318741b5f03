/*
 * Lays out a close button and a title in a bar of fixed height and lets the bar drag its window. A
 * click on the button is passed on as close_clicked, and the bar itself closes nothing. Entering
 * and leaving the bar switch the button's glyph on and off, while a left press hands the move to
 * the window system.
 */
#include "widgets/dialog_title_bar.h"

#include "locale_service.h"
#include "string_keys.h"
#include "theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QWindow>

namespace {

constexpr char CLOSE_GLYPH[] = "×";

} // namespace

DialogTitleBar::DialogTitleBar(const QString &title, QWidget *parent)
    : QWidget(parent), _title_lbl(new QLabel(title, this)), m_close(new QToolButton(this))
{
    setFixedHeight(52);

    m_close->setObjectName(QStringLiteral("DialogCloseLight"));
    m_close->setFixedSize(CLOSE_DIAMETER, CLOSE_DIAMETER);
    m_close->setCursor(Qt::PointingHandCursor);
    // Keeps the button out of the tab order, and a click on it does not take the focus from a
    // field.
    m_close->setFocusPolicy(Qt::NoFocus);
    connect(m_close, &QToolButton::clicked, this, &DialogTitleBar::close_clicked);
    // The light shows no text: a screen reader reads this name.
    const auto name_close = [this] { m_close->setAccessibleName(locale_service::tr(strings::DIALOG_BTN_CLOSE)); };
    // Called once for the current language; the connection below covers later changes.
    name_close();
    connect(locale_service::locale_changed(), &locale_service::LocaleChanged::changed, this, name_close);

    _title_lbl->setObjectName(QStringLiteral("DialogTitle"));
    _title_lbl->setTextFormat(Qt::PlainText);
    QFont f = _title_lbl->font();
    f.setPixelSize(theme::TS_HEADLINE_SMALL);
    f.setWeight(QFont::Medium);
    _title_lbl->setFont(f);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 0, 24, 0);
    layout->setSpacing(0);
    layout->addWidget(m_close);
    layout->addSpacing(12);
    layout->addWidget(_title_lbl);
    layout->addStretch();
}

DialogTitleBar::~DialogTitleBar() = default;

void DialogTitleBar::enterEvent(QEnterEvent *event)
{
    m_close->setText(QString::fromUtf8(CLOSE_GLYPH));
    QWidget::enterEvent(event);
}

void DialogTitleBar::leaveEvent(QEvent *event)
{
    m_close->setText(QString());
    QWidget::leaveEvent(event);
}

void DialogTitleBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        QWindow *handle = window()->windowHandle();
        // The handle is null until the window has a native counterpart, and startSystemMove
        // returns false where the platform does not support it; in both cases the press goes on to
        // the default handling.
        if (handle && handle->startSystemMove()) {
            event->accept();
            return;
        }
    }
    QWidget::mousePressEvent(event);
}
