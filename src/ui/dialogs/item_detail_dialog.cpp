/*
 * Shows one roadmap item from a copy held in m_item, which changes only when a sub-step is ticked
 * or follow_notes brings newer notes. User actions update the widgets first and then go out as
 * signals; for a generation, the caller answers through set_generated_task or
 * set_generation_error. The comprehension and practice sections share the same code, each with its
 * own TaskSection state, and are picked by task type. The dialog has a fixed height, so whatever
 * changes the content must call fit_to_screen afterwards, after fit_reading_area if the notes
 * changed.
 */
#include "dialogs/item_detail_dialog.h"

#include "dialogs/card_dialog.h"
#include "locale_service.h"
#include "string_keys.h"
#include "substeps.h"
#include "theme/form_styles.h"
#include "views/time_spent_section.h"
#include "widgets/answer_panel.h"
#include "widgets/busy_button.h"
#include "widgets/buttons.h"
#include "widgets/chips.h"
#include "widgets/dialog_title_bar.h"
#include "widgets/label_direction.h"
#include "widgets/labels.h"
#include "widgets/markdown_view.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

namespace ls = locale_service;

// A sub-step's title as text: its Markdown (emphasis, code, links) reduced to what it
// reads as, images left out.
QString plain_title(const QString &markdown)
{
    // The title is parsed as a small document and read back, so "Read **chapter 2**" becomes "Read
    // chapter 2".
    QTextDocument parsed;
    parsed.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
    QString text = parsed.toPlainText();
    // An image leaves one object replacement character in the plain text, which a label would draw
    // as an odd box or blank.
    text.remove(QChar::ObjectReplacementCharacter);
    // Line breaks and runs of spaces become single spaces, so the title stays one paragraph that
    // wraps in its label.
    text = text.simplified();
    // A title made only of an image has nothing left at this point; its raw Markdown is used so
    // that the row still has a text to click and an accessible name.
    return text.isEmpty() ? markdown.simplified() : text;
}

} // namespace

// The order matters here: the sections get their type and keys first, then the widgets are built
// from top to bottom, and retranslate comes last because it touches nearly all of them. Labels and
// buttons made from a key stay empty until then.
ItemDetailDialog::ItemDetailDialog(const RoadmapItem &item, const std::optional<ComprehensionTask> &task,
                                   const std::optional<ComprehensionTask> &practice_task, QWidget *parent)
    : QDialog(parent), m_item(item), m_done(item.is_done), m_has_reading(!item.body.trimmed().isEmpty())
{
    // Both sections must have their type before build_task_section, which names the label by it,
    // and their keys before retranslate, which looks them up.
    m_comprehension.task_type = QLatin1String(ComprehensionTask::COMPREHENSION);
    m_comprehension.placeholder_key = strings::DIALOG_ITEM_DETAIL_NO_EXERCISE;
    m_comprehension.button_key = strings::DIALOG_BTN_GENERATE_TASK;
    m_practice.task_type = QLatin1String(ComprehensionTask::PRACTICE_EXERCISE);
    m_practice.placeholder_key = strings::DIALOG_ITEM_DETAIL_NO_PRACTICE;
    m_practice.button_key = strings::DIALOG_BTN_GENERATE_PRACTICE;

    QFrame *card = card_dialog::make_card(this, DIALOG_WIDTH, QStringLiteral("ItemDetailCard"));
    setWindowTitle(item.title);

    const card_dialog::TitledColumn column = card_dialog::titled_column(this, card, item.title, 20);
    auto *card_layout = column.layout;
    // Kept so that fit_to_height can measure what surrounds the scrolling part.
    m_card_layout = card_layout;
    auto *title_bar = column.title_bar;

    // Everything between the title bar and the button row scrolls, so the dialog never
    // grows past the screen it is on (fit_to_screen) and Close stays reachable.
    m_scroll = new QScrollArea(card);
    m_scroll->setObjectName(QStringLiteral("ItemDetailScroll"));
    m_scroll->setAccessibleName(item.title);
    // The content takes the width of the viewport, so long texts wrap; with the horizontal bar
    // off, anything wider would be cut off.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent because setWidget below hands its ownership to the scroll area.
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("ItemDetailContent"));
    auto *content = new QVBoxLayout(m_content);
    content->setContentsMargins(24, 20, 24, 16);
    content->setSpacing(8);
    m_scroll->setWidget(m_content);
    m_scroll->viewport()->setAutoFillBackground(false);
    card_layout->addWidget(m_scroll, 1);

    content->addWidget(keyed_label(strings::DIALOG_ITEM_DETAIL_OVERVIEW, true, m_content));
    content->addSpacing(4);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    chips->addWidget(new TimeChip(item.estimated_minutes, m_content));
    // The same two variant names are used in on_mark_clicked; they have to stay in step.
    m_status = new StatusChip(m_done ? QStringLiteral("done") : QStringLiteral("to-do"), m_content);
    chips->addWidget(m_status);
    chips->addStretch();
    content->addLayout(chips);
    content->addSpacing(4);
    m_time_spent = new TimeSpentSection(m_content);
    content->addWidget(m_time_spent);
    content->addSpacing(8);

    content->addWidget(keyed_label(strings::DIALOG_ITEM_DETAIL_READING, false, m_content));
    m_reading_area = new QScrollArea(m_content);
    m_reading_area->setObjectName(QStringLiteral("ReadingArea"));
    m_reading_area->setAccessibleName(locale_service::tr(strings::DIALOG_ITEM_DETAIL_READING));
    m_reading_area->setWidgetResizable(true);
    m_reading_area->setFrameShape(QFrame::NoFrame);
    m_reading_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // This cap holds only until fit_reading_area sets a fixed height, which applies the same
    // limit.
    m_reading_area->setMaximumHeight(READING_MAX_HEIGHT);
    auto *reading_host = new QWidget;
    reading_host->setObjectName(QStringLiteral("ReadingHost"));
    // Must exist before build_notes, which appends the sub-step rows and the notes view to it.
    m_reading_layout = new QVBoxLayout(reading_host);
    m_reading = new QLabel(reading_host);
    m_reading->setObjectName(QStringLiteral("ReadingLabel"));
    m_reading->setTextFormat(Qt::PlainText);
    m_reading->setWordWrap(true);
    m_reading->setTextInteractionFlags(Qt::TextSelectableByMouse);
    set_label_font(m_reading, theme::TS_BODY_MEDIUM, QFont::Normal);
    m_reading->setProperty("placeholder", true);
    // The placeholder line is made even when there are notes, since follow_notes may receive empty
    // ones later and then only has to show it.
    m_reading->setVisible(!m_has_reading);
    m_reading_layout->addWidget(m_reading);
    build_notes(reading_host);
    // Keeps the rows together at the top if the area is taller than they are. This layout item has
    // no widget, which is why fit_reading_area checks for null.
    m_reading_layout->addStretch();
    m_reading_area->setWidget(reading_host);
    m_reading_area->viewport()->setAutoFillBackground(false);
    content->addWidget(m_reading_area);

    content->addSpacing(16);
    content->addWidget(form_styles::make_divider(m_content));
    content->addSpacing(16);
    content->addWidget(keyed_label(strings::DIALOG_ITEM_DETAIL_TASKS, true, m_content));
    content->addSpacing(8);
    content->addWidget(keyed_label(strings::DIALOG_ITEM_DETAIL_EXERCISE, false, m_content));
    // Creates the card and the error label but leaves placing them to the lines below. It also
    // sets has_content, which decides whether the answer panel starts out visible.
    build_task_section(m_comprehension, task, m_content);
    content->addWidget(m_comprehension.card);
    content->addWidget(m_comprehension.error);
    m_comprehension.answer = new AnswerPanel(m_content);
    m_comprehension.answer->setObjectName(QStringLiteral("ComprehensionAnswer"));
    // There is nothing to answer without a task; set_generated_task shows the panel once a text
    // arrives.
    m_comprehension.answer->setVisible(m_comprehension.has_content);
    content->addWidget(m_comprehension.answer);
    m_comprehension.button = new Md3TextButton(QString(), m_content);
    m_comprehension.button->setObjectName(QStringLiteral("GenerateTaskButton"));
    // Trailing means the right edge in a left-to-right layout and the left edge in a right-to-left
    // one.
    content->addWidget(m_comprehension.button, 0, Qt::AlignTrailing);
    content->addSpacing(4);
    content->addWidget(keyed_label(strings::DIALOG_ITEM_DETAIL_PRACTICE, false, m_content));
    build_task_section(m_practice, practice_task, m_content);
    content->addWidget(m_practice.card);
    content->addWidget(m_practice.error);
    m_practice.answer = new AnswerPanel(m_content);
    m_practice.answer->setObjectName(QStringLiteral("PracticeAnswer"));
    m_practice.answer->setVisible(m_practice.has_content);
    content->addWidget(m_practice.answer);
    m_practice.button = new Md3TextButton(QString(), m_content);
    m_practice.button->setObjectName(QStringLiteral("GeneratePracticeButton"));
    content->addWidget(m_practice.button, 0, Qt::AlignTrailing);
    content->addStretch(1);

    card_layout->addWidget(form_styles::make_divider(card));
    card_layout->addSpacing(16);
    // Each generate button sits under its own card, so the row keeps room for the two
    // buttons that end the dialog in every language.
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(24, 0, 24, 0);
    buttons->setSpacing(8);
    m_close = new Md3TextButton(QString(), card);
    m_close->setObjectName(QStringLiteral("CloseButton"));
    m_mark = new Md3FilledButton(QString(), card);
    m_mark->setObjectName(QStringLiteral("MarkButton"));
    // Push buttons in a QDialog are auto-default, so a focused one would take over the Return key.
    // Turning that off for these three leaves m_mark as the default. The casts give the list one
    // common pointer type.
    for (QPushButton *b : {static_cast<QPushButton *>(m_comprehension.button),
                           static_cast<QPushButton *>(m_practice.button), static_cast<QPushButton *>(m_close)})
        b->setAutoDefault(false);
    m_mark->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(m_close);
    buttons->addWidget(m_mark);
    card_layout->addLayout(buttons);

    // The lambdas pass the sections by reference, which is sound because both are members and the
    // connections end with the dialog.
    connect(m_comprehension.button, &QPushButton::clicked, this, [this] { start_generation(m_comprehension); });
    connect(m_practice.button, &QPushButton::clicked, this, [this] { start_generation(m_practice); });
    // Closing counts as accepting. There is nothing to confirm, as each change was already
    // reported when it was made.
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_mark, &QPushButton::clicked, this, &ItemDetailDialog::on_mark_clicked);

    retranslate();
    // The item's title is data without a translation key, so it is put back as it stands while
    // retranslate renews the keyed texts.
    connect(ls::locale_changed(), &ls::LocaleChanged::changed, this, [this, title_bar] {
        title_bar->_title_lbl->setText(m_item.title);
        retranslate();
    });
    m_mark->setFocus();
}

// Creates one row per sub-step, then a single view for the rest of the notes. A row's position is
// its sub-step's index in substeps::read, and the same index finds its entries in m_substep_boxes
// and m_substep_labels, so both lists must grow together and keep their order.
void ItemDetailDialog::build_notes(QWidget *host)
{
    const QList<substeps::SubStep> steps = substeps::read(m_item.body);
    for (int i = 0; i < steps.size(); ++i) {
        auto *row = new QWidget(host);
        row->setObjectName(QStringLiteral("SubstepRow"));
        auto *row_layout = new QHBoxLayout(row);
        row_layout->setContentsMargins(0, 0, 0, 0);
        row_layout->setSpacing(4);
        const QString title = plain_title(steps[i].title);
        auto *box = new QCheckBox(row);
        box->setObjectName(QStringLiteral("SubstepCheck"));
        box->setChecked(steps[i].done);
        // The box carries no text of its own, so without this a screen reader would announce a
        // nameless check box.
        box->setAccessibleName(title);
        auto *text = new QLabel(title, row);
        text->setObjectName(QStringLiteral("SubstepText"));
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setCursor(Qt::PointingHandCursor);
        // A QLabel has no clicked signal, so the dialog watches its mouse events and handles them
        // in eventFilter.
        text->installEventFilter(this);
        label_direction::follow_text_direction(text);
        row_layout->addWidget(box, 0, Qt::AlignTop);
        row_layout->addWidget(text, 1);
        // Connected after setChecked above, so the initial tick is not reported as a change. The
        // index is captured by value and stays right because rows are hidden, not removed.
        connect(box, &QCheckBox::toggled, this, [this, i](bool done) { on_substep_toggled(i, done); });
        m_substep_boxes.append(box);
        m_substep_labels.append(text);
        m_reading_layout->addWidget(row);
    }
    m_notes_view = new MarkdownView(host);
    m_notes_view->setObjectName(QStringLiteral("ReadingNotes"));
    m_notes_view->setAccessibleName(locale_service::tr(strings::DIALOG_ITEM_DETAIL_READING));
    m_notes_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_notes_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_notes_view->set_document_margin(0); // aligned with the sub-steps above
    // The view exists even when nothing follows the sub-steps, and is hidden then, so follow_notes
    // can fill it later.
    const QString rest = substeps::rest(m_item.body).trimmed();
    m_notes_view->set_markdown(rest);
    m_notes_view->setVisible(!rest.isEmpty());
    m_reading_layout->addWidget(m_notes_view);
}

bool ItemDetailDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Acts on the release of the left button only; other buttons and event types go on to the base
    // class.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        // An object that is not a QLabel casts to null, which is not in the list, so the index is
        // -1 and the event passes through.
        const qsizetype at = m_substep_labels.indexOf(qobject_cast<QLabel *>(watched));
        if (at >= 0) {
            // Toggling the box emits its toggled signal, so a click on the text takes the same
            // path through on_substep_toggled as a click on the box.
            m_substep_boxes.at(at)->toggle();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ItemDetailDialog::follow_notes(const QString &notes)
{
    // A tick made here is already in m_item.body, so getting the same text back from the caller
    // costs no rendering or resizing. Notes without the tick do differ, and the loop below then
    // restores the box.
    if (notes == m_item.body)
        return;
    // Stored before the widgets change, because on_substep_toggled edits this text and must start
    // from the newest notes.
    m_item.body = notes;
    // The boxes stay where they are; only as many as the notes still hold show.
    const QList<substeps::SubStep> steps = substeps::read(notes);
    // With five boxes and notes that now hold three sub-steps, rows 0 to 2 are updated and rows 3
    // and 4 are hidden. A hidden row comes back if later notes reach its index again.
    for (qsizetype i = 0; i < m_substep_boxes.size(); ++i) {
        QCheckBox *box = m_substep_boxes.at(i);
        box->parentWidget()->setVisible(i < steps.size());
        if (i >= steps.size())
            continue;
        // Without the blocker, setChecked would emit toggled and this update would be sent out
        // again as if the user had ticked the box.
        const QSignalBlocker quiet(box);
        box->setChecked(steps.at(i).done);
        const QString title = plain_title(steps.at(i).title);
        box->setAccessibleName(title);
        m_substep_labels.at(i)->setText(title);
    }
    const QString rest = substeps::rest(notes).trimmed();
    m_notes_view->set_markdown(rest);
    m_notes_view->setVisible(!rest.isEmpty());
    m_reading->setVisible(notes.trimmed().isEmpty());
    // The reading area is sized first because fit_to_screen measures the content that contains it.
    fit_reading_area();
    fit_to_screen();
}

// The stored notes change before the signal goes out, so a listener that calls follow_notes
// straight away is compared with the text that already has the tick.
void ItemDetailDialog::on_substep_toggled(int index, bool done)
{
    m_item.body = substeps::set_done(m_item.body, index, done);
    Q_EMIT substep_toggled(index, done);
}

// Adds up the heights at the width the text really gets: 560 less two content margins of 24 and
// the gap of 8 leaves 504 pixels. The margins must be set before this runs, as they are part of
// the sum.
void ItemDetailDialog::fit_reading_area()
{
    // The notes do not scroll on their own: the reading area around them does. A scroll
    // area only asks for a token height, so it gets its content's own height, up to the
    // cap: short notes show whole, long ones scroll inside READING_MAX_HEIGHT.
    const int text_width = DIALOG_WIDTH - 2 * 24 - READING_GAP;
    const int notes_height = m_notes_view->height_for_width(text_width);
    m_notes_view->setFixedHeight(notes_height);
    const QMargins margins = m_reading_layout->contentsMargins();
    int height = margins.top() + margins.bottom();
    int shown = 0;
    for (int i = 0; i < m_reading_layout->count(); ++i) {
        QWidget *widget = m_reading_layout->itemAt(i)->widget();
        // isHidden tells whether the widget itself was hidden. isVisible would be false for all of
        // them while the dialog is not yet on screen, and this also runs from the constructor.
        if (!widget || widget->isHidden())
            continue;
        if (widget == m_notes_view)
            height += notes_height;
        else
            height += widget->hasHeightForWidth() ? widget->heightForWidth(text_width) : widget->sizeHint().height();
        // Only shown widgets are counted, since hidden ones take no spacing: three shown widgets
        // have two gaps between them, and with none qMax keeps the number from going below zero.
        ++shown;
    }
    height += qMax(0, shown - 1) * m_reading_layout->spacing();
    // Content of 120 pixels gives an area of 122, while content of 400 is held at 180 and scrolls.
    m_reading_area->setFixedHeight(qMin(READING_MAX_HEIGHT, height + 2));
}

void ItemDetailDialog::fit_to_screen()
{
    QScreen *on = screen();
    // The available geometry leaves out space reserved by the desktop, such as a task bar. Without
    // a screen the limit is Qt's largest widget size, which in practice means no limit.
    fit_to_height(on ? on->availableGeometry().height() : QWIDGETSIZE_MAX);
}

void ItemDetailDialog::fit_to_height(int available)
{
    // The whole content when it fits; otherwise as much as the screen leaves beside the
    // title bar and the button row, the rest scrolling.
    QLayout *content = m_content->layout();
    // Brings the layout up to date after texts or visibility changed, so the heights read next are
    // current.
    content->activate();
    // Wrapped labels get taller as they get narrower, so the height is asked for at the dialog's
    // width; a plain size hint could assume another width.
    const int content_height =
        content->hasHeightForWidth() ? content->totalHeightForWidth(DIALOG_WIDTH) : content->sizeHint().height();
    const QMargins margins = m_card_layout->contentsMargins();
    // Collects the height of everything in the card except the scroll area: margins, title bar,
    // divider, spacings and button row.
    int chrome = margins.top() + margins.bottom();
    for (int i = 0; i < m_card_layout->count(); ++i) {
        QLayoutItem *item = m_card_layout->itemAt(i);
        if (item->widget() != m_scroll)
            chrome += item->sizeHint().height();
    }
    // With 700 pixels of content, 140 around it and 800 available, 660 are shown and the dialog is
    // 800 tall; with 400 of content it is 540. If the surroundings alone exceed the limit, the
    // scroll area shrinks to zero, not below.
    const int shown = qMax(0, qMin(content_height, available - chrome));
    m_scroll->setFixedHeight(shown);
    // A fixed height means the dialog does not grow by itself when a label gets longer or an error
    // appears.
    setFixedHeight(chrome + shown);
}

void ItemDetailDialog::showEvent(QShowEvent *event)
{
    // The screen is known for sure once the dialog is placed on it.
    fit_to_screen();
    QDialog::showEvent(event);
}

ItemDetailDialog::~ItemDetailDialog() = default;

// Creates the label without text and records it for retranslate. Only the key's pointer is stored,
// so it must stay valid as long as the dialog, as a string constant does.
QLabel *ItemDetailDialog::keyed_label(const char *key, bool section_label, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(section_label ? QStringLiteral("SectionLabel") : QStringLiteral("DetailFieldLabel"));
    label->setTextFormat(Qt::PlainText);
    const int px = section_label ? theme::TS_TITLE_MEDIUM : theme::TS_BODY_SMALL;
    set_label_font(label, px, QFont::Medium);
    m_keyed_labels.append({label, key});
    return label;
}

// Fills in the card, label, error label and has_content. The last parameter is only the parent of
// the new widgets; the section's button and answer panel are made by the constructor.
void ItemDetailDialog::build_task_section(TaskSection &section, const std::optional<ComprehensionTask> &task,
                                          QWidget *card)
{
    section.card = new QFrame(card);
    section.card->setObjectName(QStringLiteral("TaskCard"));
    auto *layout = new QVBoxLayout(section.card);
    layout->setContentsMargins(16, 14, 16, 14);
    section.label = new QLabel(section.card);
    section.label->setObjectName(section.task_type == QLatin1String(ComprehensionTask::PRACTICE_EXERCISE)
                                     ? QStringLiteral("PracticeTaskText")
                                     : QStringLiteral("ComprehensionTaskText"));
    section.label->setTextFormat(Qt::PlainText);
    section.label->setWordWrap(true);
    section.label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    set_label_font(section.label, theme::TS_BODY_MEDIUM, QFont::Normal);
    layout->addWidget(section.label);

    // A stored task of nothing but white space counts as none, so the section gets its placeholder
    // and the answer panel stays hidden.
    const QString body = task ? task->body.trimmed() : QString();
    section.has_content = !body.isEmpty();
    if (section.has_content)
        section.label->setText(body);

    // A failed generation is told here, under its card, without a blocking box.
    section.error = new QLabel(card);
    section.error->setObjectName(QStringLiteral("TaskErrorLabel"));
    section.error->setTextFormat(Qt::PlainText);
    section.error->setWordWrap(true);
    section.error->hide();
    style_task_card(section);
}

void ItemDetailDialog::style_task_card(TaskSection &section)
{
    // The card and its text take their look from the application sheet by this property.
    for (QWidget *w : {static_cast<QWidget *>(section.card), static_cast<QWidget *>(section.label)}) {
        w->setProperty("filled", section.has_content);
        // Qt does not apply style sheet rules again when a dynamic property changes, so the widget
        // has to be repolished or it would keep its old look.
        theme::repolish(w);
    }
}

// Each section has its own generating flag, so a second request of the same kind is ignored while
// the other kind can still start.
void ItemDetailDialog::start_generation(TaskSection &section)
{
    if (section.generating)
        return;
    section.error->hide();
    // Set before the signal, because a listener may answer at once: marking the button busy
    // afterwards would undo that answer and leave it busy.
    set_generating(section, true);
    Q_EMIT task_generation_requested(section.task_type);
}

// The flag and the button's look change together here; retranslate relies on the flag to restore
// the busy look.
void ItemDetailDialog::set_generating(TaskSection &section, bool generating)
{
    section.generating = generating;
    if (generating)
        busy_button::set_busy(section.button, ls::tr(strings::DIALOG_GENERATING));
    else
        busy_button::set_idle(section.button);
}

void ItemDetailDialog::set_generated_task(const QString &task_type, const QString &text)
{
    TaskSection &section = section_for(task_type);
    set_generating(section, false);
    // From now on retranslate leaves the label alone; otherwise the next language change would
    // replace the task with the placeholder.
    section.has_content = true;
    section.label->setText(text);
    section.error->hide();
    section.answer->show();
    // The new text may be in another language than the interface, so its direction is worked out
    // again.
    label_direction::follow_text_direction(section.label);
    style_task_card(section);
    fit_to_screen();
}

// Leaves the label and has_content untouched, so a task that was there before the failed attempt
// stays readable above the error.
void ItemDetailDialog::set_generation_error(const QString &task_type, const QString &error)
{
    TaskSection &section = section_for(task_type);
    set_generating(section, false);
    section.error->setText(error);
    section.error->show();
    fit_to_screen();
}

void ItemDetailDialog::on_mark_clicked()
{
    // The new state is in place before read_toggled is emitted, so a listener that asks is_done()
    // gets the same value as the signal's argument. The dialog stays open.
    m_done = !m_done;
    m_status->set_variant(m_done ? QStringLiteral("done") : QStringLiteral("to-do"));
    m_mark->setText(ls::tr(m_done ? strings::DIALOG_BTN_MARK_UNREAD : strings::DIALOG_BTN_MARK_READ));
    Q_EMIT read_toggled(m_done);
}

// Serves both the end of construction and later language changes. Texts that came from the item or
// from a generation are kept; only keyed ones are replaced.
void ItemDetailDialog::retranslate()
{
    for (const auto &[label, key] : std::as_const(m_keyed_labels))
        label->setText(ls::tr(key));
    m_reading->setText(ls::tr(strings::DIALOG_ITEM_DETAIL_NO_READING));
    // The placeholder reads in the interface's direction; the notes' paragraphs each in
    // their own (English notes start at the left in Arabic too). The gap keeps the text
    // off the scroll bar, which sits on the trailing side.
    label_direction::follow_text_direction(m_reading);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The order is left, top, right, bottom: 0, 0, 8, 0 from left to right and 8, 0, 0, 0 from
    // right to left.
    m_reading_layout->setContentsMargins(rtl ? READING_GAP : 0, 0, rtl ? 0 : READING_GAP, 0);
    fit_reading_area();
    for (TaskSection *section : {&m_comprehension, &m_practice}) {
        if (!section->has_content)
            section->label->setText(ls::tr(section->placeholder_key));
        label_direction::follow_text_direction(section->label);
        // A busy button keeps its spinner; its text comes back in the new language.
        section->button->set_loading(false);
        section->button->setText(ls::tr(section->button_key));
        if (section->generating)
            set_generating(*section, true);
    }
    m_close->setText(ls::tr(strings::DIALOG_BTN_CLOSE));
    m_mark->setText(ls::tr(m_done ? strings::DIALOG_BTN_MARK_UNREAD : strings::DIALOG_BTN_MARK_READ));
    // Translations differ in length and may wrap onto more lines, so the height is worked out
    // anew.
    fit_to_screen();
}

AnswerPanel *ItemDetailDialog::answer_panel(const QString &task_type) const
{
    return section_for(task_type)->answer;
}

QString ItemDetailDialog::task_text(const QString &task_type) const
{
    // While the section is empty its label shows the placeholder, which must not be passed off as
    // a task; hence the check on has_content.
    const TaskSection *section = section_for(task_type);
    return section->has_content ? section->label->text() : QString();
}

// Any type other than the practice one gives the comprehension section, so the result is never
// null. The overload below makes the same choice for callers that change the section, and the two
// must agree.
const ItemDetailDialog::TaskSection *ItemDetailDialog::section_for(const QString &task_type) const
{
    return task_type == QLatin1String(ComprehensionTask::PRACTICE_EXERCISE) ? &m_practice : &m_comprehension;
}

ItemDetailDialog::TaskSection &ItemDetailDialog::section_for(const QString &task_type)
{
    return task_type == QLatin1String(ComprehensionTask::PRACTICE_EXERCISE) ? m_practice : m_comprehension;
}

QLabel *ItemDetailDialog::task_label(const QString &task_type) const
{
    return section_for(task_type)->label;
}

QFrame *ItemDetailDialog::task_card(const QString &task_type) const
{
    return section_for(task_type)->card;
}

QLabel *ItemDetailDialog::task_error_label(const QString &task_type) const
{
    return section_for(task_type)->error;
}

bool ItemDetailDialog::task_has_content(const QString &task_type) const
{
    return section_for(task_type)->has_content;
}

Md3TextButton *ItemDetailDialog::generate_button(const QString &task_type) const
{
    return section_for(task_type)->button;
}

bool ItemDetailDialog::is_generating(const QString &task_type) const
{
    return section_for(task_type)->generating;
}
