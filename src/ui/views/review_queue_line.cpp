/*
 * Shows the number of due reviews as one row with a start button. The count is the state behind
 * it: set_count stores it, rewords the row and sets its visibility, while a language change
 * rewords the row from the stored count. A click on the button is passed on as review_requested,
 * so the receiver decides what opens.
 */
#include "views/review_queue_line.h"

#include "locale_service.h"
#include "string_keys.h"
#include "widgets/buttons.h"

#include <QHBoxLayout>
#include <QLabel>

ReviewQueueLine::ReviewQueueLine(QWidget *parent)
    : QFrame(parent), m_icon(new QLabel(QStringLiteral("↻"), this)), m_label(new QLabel(this)),
      m_start(new Md3FilledTonalButton(QString(), this))
{
    setObjectName(QStringLiteral("ReviewQueueLine"));
    m_icon->setObjectName(QStringLiteral("ReviewQueueIcon"));
    m_label->setObjectName(QStringLiteral("ReviewQueueText"));
    m_label->setTextFormat(Qt::PlainText);
    m_start->setObjectName(QStringLiteral("ReviewQueueStart"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 8, 12, 8);
    layout->setSpacing(10);
    layout->addWidget(m_icon);
    layout->addWidget(m_label, 1);
    layout->addWidget(m_start);
    connect(m_start, &QPushButton::clicked, this, &ReviewQueueLine::review_requested);
    connect(locale_service::locale_changed(), &locale_service::LocaleChanged::changed, this,
            &ReviewQueueLine::retranslate);
    retranslate();
    // The count is still 0 here, so the row stays hidden until set_count gets a positive one.
    hide();
}

ReviewQueueLine::~ReviewQueueLine() = default;

void ReviewQueueLine::set_count(int count)
{
    m_count = count;
    retranslate();
    setVisible(count > 0);
}

QString ReviewQueueLine::text() const
{
    return m_label->text();
}

void ReviewQueueLine::retranslate()
{
    m_label->setText(locale_service::tr(strings::REVIEW_DUE_TODAY,
                                        {{QStringLiteral("count"), locale_service::format_number(m_count)}}));
    m_start->setText(locale_service::tr(strings::REVIEW_START));
    // Read back from the label, so this must come after its text is set.
    m_start->setAccessibleDescription(m_label->text());
}
