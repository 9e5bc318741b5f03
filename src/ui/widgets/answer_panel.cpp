/*
 * Runs the exchange between a learner's answer and the feedback on it. A check request makes the
 * panel busy and emits check_requested; the owner then passes text to show_feedback_so_far and
 * ends the check with show_result or show_error, unless Cancel ends it first. m_checking guards
 * this cycle: it blocks a second request and drops partial feedback that arrives after the end.
 * The texts that depend on the language are written in retranslate, from the stored grade and
 * earlier attempts.
 */
#include "widgets/answer_panel.h"

#include "locale_service.h"
#include "string_keys.h"
#include "widgets/buttons.h"
#include "widgets/label_direction.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace ls = locale_service;

namespace {

// Grades 1 to 3 have their own case; 4 and anything out of range read as Easy.
const char *grade_key(int grade)
{
    switch (grade) {
    case 1:
        return strings::REVIEW_GRADE_AGAIN;
    case 2:
        return strings::REVIEW_GRADE_HARD;
    case 3:
        return strings::REVIEW_GRADE_GOOD;
    default:
        return strings::REVIEW_GRADE_EASY;
    }
}

// Plain text format shows feedback and answers literally, even if they contain markup. The label
// starts hidden and appears once a method has something to put in it.
QLabel *wrapping_label(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->hide();
    return label;
}

} // namespace

AnswerPanel::AnswerPanel(QWidget *parent)
    : QWidget(parent), m_editor(new QPlainTextEdit(this)), m_check(new Md3TextButton(QString(), this)),
      m_cancel(new Md3TextButton(QString(), this)), m_feedback(wrapping_label(this)), m_grade(wrapping_label(this)),
      m_error(wrapping_label(this)), m_offer(wrapping_label(this)), m_earlier(wrapping_label(this)),
      m_offer_button(new Md3TextButton(QString(), this))
{
    m_offer_button->hide();
    // Tab leaves the box for the next control instead of typing a tab, so the keyboard can reach
    // the buttons.
    m_editor->setTabChangesFocus(true);
    // Room for four lines plus 16 pixels: a line spacing of 18 gives a height of 88.
    m_editor->setFixedHeight(m_editor->fontMetrics().lineSpacing() * 4 + 16);
    m_cancel->hide();
    m_error->setProperty("role", QStringLiteral("error"));

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_check);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_editor);
    layout->addLayout(buttons);
    layout->addWidget(m_feedback);
    layout->addWidget(m_grade);
    layout->addWidget(m_error);
    layout->addWidget(m_offer);
    layout->addWidget(m_offer_button, 0, Qt::AlignTrailing);
    layout->addWidget(m_earlier);

    m_editor->installEventFilter(this);
    connect(m_check, &QPushButton::clicked, this, &AnswerPanel::request_check);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (!m_checking)
            return;
        // The busy state ends before the signal, so a slot already sees is_checking() as false and
        // may start another check. Feedback received so far stays on screen.
        stop_checking();
        Q_EMIT cancel_requested();
    });
    // The offer disappears before it is reported, so one offer gives at most one
    // mark_done_requested.
    connect(m_offer_button, &QPushButton::clicked, this, [this] {
        m_offer->hide();
        m_offer_button->hide();
        Q_EMIT mark_done_requested();
    });
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        // textChanged also fires when set_draft fills the box; m_filling keeps that from being
        // reported as the user's edit.
        if (!m_filling)
            Q_EMIT draft_edited(m_editor->toPlainText());
    });

    retranslate();
    connect(ls::locale_changed(), &ls::LocaleChanged::changed, this, &AnswerPanel::retranslate);
}

AnswerPanel::~AnswerPanel() = default;

bool AnswerPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Ctrl with either Return key checks the answer instead of starting a new line.
    if (watched == m_editor && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Key_Enter is the one on the number pad. Ctrl is tested as a bit, so Ctrl+Shift+Return
        // counts too.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & Qt::ControlModifier)) {
            request_check();
            // Swallows the key even when request_check did nothing, so the editor never acts on
            // this shortcut.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AnswerPanel::set_draft(const QString &text)
{
    m_filling = true;
    m_editor->setPlainText(text);
    m_filling = false;
}

QString AnswerPanel::answer() const
{
    return m_editor->toPlainText();
}

// An answer of only spaces or line breaks is not sent, but a real one goes out untrimmed. The
// panel turns busy before the signal: a slot that replies at once with show_result or show_error
// then ends the check, whereas the reverse order would leave the panel busy after the reply.
void AnswerPanel::request_check()
{
    if (m_checking || answer().trimmed().isEmpty())
        return;
    start_checking();
    Q_EMIT check_requested(answer());
}

// Clears what belonged to the previous check, including its grade, error and offer to mark the
// step done. The earlier attempts stay visible.
void AnswerPanel::start_checking()
{
    m_checking = true;
    m_grade_value.reset();
    m_check->set_loading(true);
    m_cancel->show();
    m_error->hide();
    m_grade->hide();
    m_offer->hide();
    m_offer_button->hide();
    show_feedback(QString());
}

void AnswerPanel::stop_checking()
{
    m_checking = false;
    m_check->set_loading(false);
    m_cancel->hide();
}

void AnswerPanel::show_feedback_so_far(const QString &text)
{
    if (m_checking)
        show_feedback(text);
}

// Empty text hides the label, which is how start_checking clears the old feedback.
void AnswerPanel::show_feedback(const QString &text)
{
    m_feedback->setText(text);
    m_feedback->setVisible(!text.isEmpty());
    // Feedback comes in the UI language, which may run the other way from the window.
    label_direction::follow_text_direction(m_feedback);
}

// The grade must be stored before retranslate, which writes the grade label from it. That label is
// shown even without a grade and then says so.
void AnswerPanel::show_result(const QString &feedback, Grade grade)
{
    stop_checking();
    show_feedback(feedback);
    m_grade_value = grade;
    m_grade->show();
    retranslate();
}

void AnswerPanel::show_error(const QString &message)
{
    stop_checking();
    m_error->setText(message);
    m_error->show();
}

// The attempts are kept so that retranslate can rebuild the whole text in a new language. With an
// empty list the label is hidden, though it still holds the heading.
void AnswerPanel::show_earlier(const QList<Earlier> &attempts)
{
    m_earlier_attempts = attempts;
    m_earlier->setVisible(!attempts.isEmpty());
    retranslate();
}

void AnswerPanel::offer_done()
{
    m_offer->show();
    m_offer_button->show();
}

void AnswerPanel::retranslate()
{
    m_offer->setText(ls::tr(strings::ANSWER_OFFER_DONE));
    QString earlier = ls::tr(strings::ANSWER_EARLIER);
    // Each attempt forms a block after a blank line: the time, with the grade behind a dot if
    // there is one, then the answer, then the feedback after a dash.
    for (const Earlier &attempt : m_earlier_attempts) {
        earlier += QStringLiteral("\n\n") + attempt.when;
        if (attempt.grade)
            earlier += QStringLiteral(" \u00b7 ") + ls::tr(grade_key(*attempt.grade));
        earlier += QStringLiteral("\n") + attempt.answer + QStringLiteral("\n\u2014 ") + attempt.feedback;
    }
    m_earlier->setText(earlier);
    m_offer_button->setText(ls::tr(strings::DIALOG_BTN_MARK_READ));
    m_editor->setPlaceholderText(ls::tr(strings::ANSWER_PLACEHOLDER));
    // The box has no label of its own: a screen reader reads the placeholder's words.
    m_editor->setAccessibleName(m_editor->placeholderText());
    m_check->setText(ls::tr(strings::ANSWER_CHECK));
    m_check->setToolTip(QKeySequence(Qt::CTRL | Qt::Key_Return).toString(QKeySequence::NativeText));
    m_cancel->setText(ls::tr(strings::DIALOG_BTN_CANCEL));
    if (m_grade_value)
        m_grade->setText(ls::tr(strings::ANSWER_GRADE, {{QStringLiteral("grade"), ls::tr(grade_key(*m_grade_value))}}));
    else
        m_grade->setText(ls::tr(strings::ANSWER_NO_GRADE));
}
