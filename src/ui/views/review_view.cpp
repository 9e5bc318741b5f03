/*
 * Runs one recall card at a time through two states, question and then answer with grades, and
 * reports the user's choices as signals. show_card stores the card and resets the screen to the
 * question; reveal opens the answer, and only then does grade let a grade through. The view never
 * moves on by itself: after graded or undo_requested the same card stays up until the owner calls
 * show_card again. Buttons and keyboard shortcuts lead to the same methods, so the checks in
 * reveal and grade cover both.
 */
#include "views/review_view.h"

#include "locale_service.h"
#include "string_keys.h"
#include "widgets/buttons.h"
#include "widgets/label_direction.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

namespace loc = locale_service;

// Index i holds grade i + 1. This order must match GRADE_NAMES, m_grades and the intervals of a
// card, which are all read with the same index.
constexpr std::array<const char *, 4> GRADE_KEYS = {strings::REVIEW_GRADE_AGAIN, strings::REVIEW_GRADE_HARD,
                                                    strings::REVIEW_GRADE_GOOD, strings::REVIEW_GRADE_EASY};
constexpr std::array<const char *, 4> GRADE_NAMES = {"ReviewGradeAgain", "ReviewGradeHard", "ReviewGradeGood",
                                                     "ReviewGradeEasy"};

// Plain text keeps markup in the user's titles, prompts and notes from being rendered: a note with
// <b> in it shows those characters.
QLabel *plain_label(const char *object_name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(object_name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

// The widgets set to null here need a parent that is created in the body, so they are filled in
// there, before retranslate and show_card use them.
ReviewView::ReviewView(QWidget *parent)
    : QWidget(parent), m_heading(plain_label("ReviewHeading", this)), m_left_label(plain_label("ReviewLeft", this)),
      m_close(new Md3TextButton(QString(), this)), m_pages(new QStackedWidget(this)), m_topic(nullptr),
      m_title(nullptr), m_prompt(nullptr), m_answer(nullptr), m_notes_caption(nullptr), m_notes(nullptr),
      m_show(nullptr), m_grade_row(nullptr), m_hint(plain_label("ReviewKeysHint", this)), m_done(nullptr)
{
    setObjectName(QStringLiteral("ReviewView"));
    setAttribute(Qt::WA_StyledBackground, true);
    setMinimumSize(560, 460);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(32, 24, 32, 20);
    root->setSpacing(16);

    auto *header = new QHBoxLayout;
    m_heading->setWordWrap(false);
    m_left_label->setWordWrap(false);
    m_close->setObjectName(QStringLiteral("ReviewClose"));
    header->addWidget(m_heading);
    header->addSpacing(12);
    header->addWidget(m_left_label);
    header->addStretch(1);
    header->addWidget(m_close);
    root->addLayout(header);

    // The card being recalled.
    auto *card = new QFrame(m_pages);
    card->setObjectName(QStringLiteral("ReviewCard"));
    auto *card_layout = new QVBoxLayout(card);
    card_layout->setContentsMargins(24, 20, 24, 20);
    card_layout->setSpacing(10);
    m_topic = plain_label("ReviewTopic", card);
    m_title = plain_label("ReviewStepTitle", card);
    m_prompt = plain_label("ReviewPrompt", card);
    m_prompt->setTextInteractionFlags(Qt::TextSelectableByMouse);
    card_layout->addWidget(m_topic);
    card_layout->addWidget(m_title);
    card_layout->addSpacing(6);
    card_layout->addWidget(m_prompt);

    m_answer = new QWidget(card);
    m_answer->setObjectName(QStringLiteral("ReviewAnswer"));
    auto *answer_layout = new QVBoxLayout(m_answer);
    answer_layout->setContentsMargins(0, 10, 0, 0);
    answer_layout->setSpacing(6);
    m_notes_caption = plain_label("ReviewNotesCaption", m_answer);
    m_notes = plain_label("ReviewNotes", m_answer);
    m_notes->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // AlignLeading follows the label's layout direction, so notes start at the right in a
    // right-to-left layout.
    m_notes->setAlignment(Qt::AlignTop | Qt::AlignLeading);
    auto *notes_scroll = new QScrollArea(m_answer);
    notes_scroll->setObjectName(QStringLiteral("ReviewNotesScroll"));
    // The label takes the width of the viewport and wraps to it, so long notes scroll only
    // vertically and the horizontal bar can stay off.
    notes_scroll->setWidgetResizable(true);
    notes_scroll->setFrameShape(QFrame::NoFrame);
    notes_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    notes_scroll->setFocusPolicy(Qt::NoFocus);
    // The scroll area takes ownership of the label and becomes the way it is laid out; m_notes
    // stays as a plain pointer to it.
    notes_scroll->setWidget(m_notes);
    answer_layout->addWidget(m_notes_caption);
    answer_layout->addWidget(notes_scroll, 1);
    card_layout->addWidget(m_answer, 1);
    // Takes up the spare height while the answer is hidden, so the title and prompt stay at the
    // top.
    card_layout->addStretch(0);
    // Page 0 is the card and page 1 the closing message; show_card selects them by these numbers,
    // so the order of the two addWidget calls matters.
    m_pages->addWidget(card);

    // The day's reviews are done.
    m_done = plain_label("ReviewDone", m_pages);
    m_done->setAlignment(Qt::AlignCenter);
    m_pages->addWidget(m_done);
    root->addWidget(m_pages, 1);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(12);
    m_show = new Md3FilledButton(QString(), this);
    m_show->setObjectName(QStringLiteral("ReviewShow"));
    actions->addStretch(1);
    actions->addWidget(m_show);
    m_grade_row = new QWidget(this);
    m_grade_row->setObjectName(QStringLiteral("ReviewGrades"));
    auto *grades = new QHBoxLayout(m_grade_row);
    grades->setContentsMargins(0, 0, 0, 0);
    grades->setSpacing(12);
    for (int i = 0; i < 4; ++i) {
        auto *button = new QPushButton(m_grade_row);
        button->setObjectName(QLatin1String(GRADE_NAMES[std::size_t(i)]));
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumSize(112, 56);
        // The loop index is captured by value, giving the four buttons grades 1 to 4.
        connect(button, &QPushButton::clicked, this, [this, i] { grade(i + 1); });
        m_grades[std::size_t(i)] = button;
        grades->addWidget(button);
    }
    actions->addWidget(m_grade_row);
    actions->addStretch(1);
    root->addLayout(actions);
    m_hint->setAlignment(Qt::AlignCenter);
    root->addWidget(m_hint);

    connect(m_show, &QPushButton::clicked, this, &ReviewView::reveal);
    connect(m_close, &QPushButton::clicked, this, &ReviewView::close_requested);

    // The keys work wherever the focus is inside the screen.
    const auto shortcut = [this](const QKeySequence &keys, auto slot) {
        auto *shortcut = new QShortcut(keys, this);
        // Limits the keys to when the focus is in this widget or a child of it, so digits and
        // Space typed elsewhere in the window are left alone.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, slot);
    };
    // reveal ignores a second press, so Space does nothing more once the answer is open.
    shortcut(QKeySequence(Qt::Key_Space), [this] { reveal(); });
    for (int i = 0; i < 4; ++i)
        shortcut(QKeySequence(Qt::Key_1 + i), [this, i] { grade(i + 1); });
    // Not tied to a card being shown: after the last grade, undo can still be asked for from the
    // closing page.
    shortcut(QKeySequence::Undo, [this] { Q_EMIT undo_requested(); });
    shortcut(QKeySequence(Qt::Key_Escape), [this] { Q_EMIT close_requested(); });

    retranslate();
    // Starts on the closing page, with no card, until the owner supplies one.
    show_card(std::nullopt, 0);
    connect(loc::locale_changed(), &loc::LocaleChanged::changed, this, &ReviewView::retranslate);
}

ReviewView::~ReviewView() = default;

// Every card starts from the question, even when the same one is shown again, for instance after
// an undo. The view keeps its own copy of the card, and left only feeds the counter in the header.
void ReviewView::show_card(const std::optional<Card> &card, int left)
{
    m_card = card;
    m_left = left;
    m_revealed = false;
    if (card) {
        m_topic->setText(card->topic);
        m_title->setText(card->title);
        m_prompt->setText(card->prompt);
        // Notes of nothing but spaces or line breaks count as missing and get the placeholder
        // text; other notes are shown untrimmed.
        m_notes->setText(card->notes.trimmed().isEmpty() ? loc::tr(strings::REVIEW_NO_NOTES) : card->notes);
        // The user's own paragraphs read in their own direction, whatever the window's.
        label_direction::follow_text_direction(m_prompt);
        label_direction::follow_text_direction(m_notes);
        m_pages->setCurrentIndex(0);
    } else {
        m_pages->setCurrentIndex(1);
    }
    // Hides what reveal opened for the card before. The Show button, the counter and the key hint
    // make sense only with a card, so they go on the closing page.
    m_answer->setVisible(false);
    m_grade_row->setVisible(false);
    m_show->setVisible(card.has_value());
    m_left_label->setVisible(card.has_value());
    m_hint->setVisible(card.has_value());
    // Needed after m_card and m_left are set: it writes the counter and, through label_grades, the
    // intervals of this card.
    retranslate();
    if (card)
        m_show->setFocus();
    else
        m_close->setFocus();
}

// May be called at any time: a prompt that arrives after its card has been replaced, or on the
// closing page, is dropped because the ids differ or there is no card. The answer stays open or
// closed as it was.
void ReviewView::set_prompt(qint64 item_id, const QString &prompt)
{
    if (!m_card || m_card->item_id != item_id)
        return;
    m_card->prompt = prompt;
    m_prompt->setText(prompt);
    label_direction::follow_text_direction(m_prompt);
}

std::optional<qint64> ReviewView::item_id() const
{
    if (!m_card)
        return std::nullopt;
    return m_card->item_id;
}

QString ReviewView::prompt_text() const
{
    return m_prompt->text();
}

QString ReviewView::notes_text() const
{
    return m_notes->text();
}

void ReviewView::reveal()
{
    // Without this check Space on the closing page would bring up grades for no card.
    if (!m_card || m_revealed)
        return;
    m_revealed = true;
    m_answer->setVisible(true);
    m_show->setVisible(false);
    m_grade_row->setVisible(true);
    // Good is what most recalls earn: Return takes it.
    m_grades[2]->setFocus();
}

// Takes 1 to 4, from a button or a digit key. The keys work even while the grade buttons are
// hidden, so the check on m_revealed is what stops a grade before the answer was seen.
void ReviewView::grade(int grade)
{
    // A grade is given to what was recalled and then seen.
    if (!m_card || !m_revealed)
        return;
    Q_EMIT graded(m_card->item_id, grade);
}

// With the name Good and the interval 3 d, the third button reads Good above 3 d, is announced as
// "Good, 3 d" and has the tool tip "Good (3)". Without a card, or with an empty interval, the name
// stands alone.
void ReviewView::label_grades()
{
    for (std::size_t i = 0; i < m_grades.size(); ++i) {
        const QString name = loc::tr(GRADE_KEYS[i]);
        const QString interval = m_card ? m_card->intervals[i] : QString();
        m_grades[i]->setText(interval.isEmpty() ? name : name + QLatin1Char('\n') + interval);
        m_grades[i]->setAccessibleName(interval.isEmpty() ? name : name + QStringLiteral(", ") + interval);
        // The key is the same on every keyboard: its digit is not the language's.
        m_grades[i]->setToolTip(QStringLiteral("%1 (%2)").arg(name, QString::number(int(i) + 1)));
    }
}

// Covers the fixed wording and the counter; the card's own texts are set by show_card and
// set_prompt. It runs for each new card as well as on a language change.
void ReviewView::retranslate()
{
    m_heading->setText(loc::tr(strings::REVIEW_TITLE));
    m_left_label->setText(loc::tr(strings::REVIEW_LEFT, {{QStringLiteral("count"), loc::format_number(m_left)}}));
    m_close->setText(loc::tr(strings::DIALOG_BTN_CLOSE));
    m_notes_caption->setText(loc::tr(strings::DIALOG_ITEM_NOTES_LABEL));
    m_show->setText(loc::tr(strings::REVIEW_SHOW));
    m_done->setText(loc::tr(strings::REVIEW_ALL_DONE));
    m_hint->setText(loc::tr(strings::REVIEW_KEYS_HINT));
    setWindowTitle(loc::tr(strings::REVIEW_TITLE));
    label_grades();
}
