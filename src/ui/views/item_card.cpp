/*
 * Builds one roadmap row and turns mouse, keyboard and menu input into signals that carry the
 * item's id. The done state is held by the check circle alone; the style property, the status chip
 * and the accessible description are derived from it in apply_done_state(). Two paths lead there:
 * a tick by the user goes through on_check_toggled() and is reported, while set_done() blocks the
 * circle's signal and stays silent. A left press is remembered in m_press_pos and becomes a click
 * or a drag depending on how far the pointer moves before release.
 */
#include "views/item_card.h"

#include "locale_service.h"
#include "string_keys.h"
#include "substeps.h"
#include "theme/theme.h"
#include "widgets/focus_ring.h"
#include "widgets/labels.h"
#include "widgets/toggles.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

namespace ls = locale_service;

// The arrows are UTF-8 bytes in narrow strings, so they have to pass through QString::fromUtf8()
// before they are shown.
constexpr char COLLAPSED_GLYPH[] = "▸";
constexpr char COLLAPSED_GLYPH_RTL[] = "◂";
constexpr char EXPANDED_GLYPH[] = "▾";

QPushButton *small_button(const char *glyph, const char *object_name, int size, QWidget *parent)
{
    auto *button = new QPushButton(QString::fromUtf8(glyph), parent);
    button->setObjectName(QLatin1String(object_name));
    button->setFixedSize(size, size);
    button->setCursor(Qt::PointingHandCursor);
    // Keeps the button out of the Tab chain, and a click on it leaves the focus on the card, where
    // the shortcut keys are handled.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QLabel *plain_label(const QString &text, const char *object_name, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(object_name));
    // QLabel guesses the format by default, so a title or task text that looks like markup would
    // be rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// An item without an id gets -1, and the card's signals then carry that value. The task is fixed
// for the life of the card: the toggle, its label and the body are created only when there is one,
// so their pointers stay null otherwise and have to be tested before use.
ItemCard::ItemCard(const RoadmapItem &item, bool is_first, bool is_last, const std::optional<ComprehensionTask> &task,
                   QWidget *parent)
    : QFrame(parent), m_item_id(item.id.value_or(-1)), m_is_first(is_first), m_is_last(is_last), m_task(task),
      m_minutes(item.estimated_minutes), m_notes(item.body)
{
    setObjectName(QStringLiteral("ItemCard"));
    setProperty("done", item.is_done); // read by the application style sheet
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    // One Tab stop per card; its keys tick, open, edit, delete and move it (keyPressEvent).
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(item.title);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 16, 12, 16);
    layout->setSpacing(14);

    m_check = new AppleCheckCircle(item.is_done, this);
    m_check->setObjectName(QStringLiteral("ItemCheck"));
    layout->addWidget(m_check, 0, Qt::AlignTop);

    auto *content = new QVBoxLayout;
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(4);
    m_title = plain_label(item.title, "ItemCardTitle", this);
    m_title->setWordWrap(true);
    set_label_font(m_title, theme::TS_TITLE_MEDIUM, QFont::DemiBold);
    content->addWidget(m_title);

    if (m_task) {
        auto *task_row = new QHBoxLayout;
        task_row->setContentsMargins(0, 2, 0, 0);
        task_row->setSpacing(4);
        m_task_toggle = small_button(COLLAPSED_GLYPH, "TaskToggle", 20, this);
        // m_task_body is still null at this point, which update_task_glyph() reads as closed. The
        // call matters for right-to-left layouts, where the arrow passed above points the wrong
        // way.
        update_task_glyph();
        m_task_label = plain_label(QString(), "TaskSectionLabel", this);
        set_label_font(m_task_label, theme::TS_LABEL_MEDIUM, QFont::Medium);
        task_row->addWidget(m_task_toggle);
        task_row->addWidget(m_task_label);
        task_row->addStretch();
        content->addLayout(task_row);

        m_task_body = plain_label(m_task->body, "TaskBody", this);
        m_task_body->setWordWrap(true);
        m_task_body->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_task_body->setCursor(Qt::IBeamCursor);
        // Hidden explicitly, because on_task_toggle_clicked() and update_task_glyph() read this
        // flag to tell an open section from a closed one.
        m_task_body->hide();
        content->addWidget(m_task_body);
        connect(m_task_toggle, &QPushButton::clicked, this, &ItemCard::on_task_toggle_clicked);
    }
    // The chips and buttons on the right are taller than a lone title: the title stays on
    // the check circle's line and the spare height goes below it.
    content->addStretch();
    layout->addLayout(content, 1);

    auto *right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(6);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    m_time_chip = plain_label(QString(), "TimeChip", this);
    m_status_chip = plain_label(QString(), "StatusChipLabel", this);
    set_label_font(m_time_chip, theme::TS_LABEL_MEDIUM, QFont::Medium);
    set_label_font(m_status_chip, theme::TS_LABEL_MEDIUM, QFont::Medium);
    m_substeps_chip = plain_label(QString(), "SubstepsChip", this);
    set_label_font(m_substeps_chip, theme::TS_LABEL_MEDIUM, QFont::Medium);
    chips->addWidget(m_substeps_chip);
    chips->addWidget(m_time_chip);
    chips->addWidget(m_status_chip);
    right->addLayout(chips);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(2);
    actions->addStretch();
    m_up = small_button("↑", "ReorderUp", 24, this);
    m_down = small_button("↓", "ReorderDown", 24, this);
    m_kebab = small_button("⋮", "KebabButton", 24, this);
    actions->addWidget(m_up);
    actions->addWidget(m_down);
    actions->addWidget(m_kebab);
    right->addLayout(actions);
    right->addStretch();
    layout->addLayout(right);
    layout->setAlignment(right, Qt::AlignTop | Qt::AlignRight);

    set_position(is_first, is_last);

    connect(m_check, &AppleCheckCircle::toggled, this, &ItemCard::on_check_toggled);
    connect(m_up, &QPushButton::clicked, this, [this] { Q_EMIT move_up_requested(m_item_id); });
    connect(m_down, &QPushButton::clicked, this, [this] { Q_EMIT move_down_requested(m_item_id); });
    connect(m_kebab, &QPushButton::clicked, this, &ItemCard::show_menu);

    // The chips were created empty and get their first text here. It has to come after all the
    // widgets exist, since it writes to nearly all of them.
    retranslate();
    connect(ls::locale_changed(), &ls::LocaleChanged::changed, this, [this] { retranslate(); });
}

ItemCard::~ItemCard() = default;

bool ItemCard::is_done() const
{
    return m_check->isChecked();
}

// For a state that comes from outside, such as set_item(), as opposed to a tick by the user.
void ItemCard::set_done(bool done)
{
    {
        // Without the blocker the circle's toggled signal would reach on_check_toggled() and be
        // reported as a user's tick. Blocking it also skips the restyling done there, hence the
        // direct call after the block.
        const QSignalBlocker block(m_check);
        m_check->setChecked(done, false);
    }
    apply_done_state();
}

// The id, the position and the task section stay as they were built; a changed task needs a new
// card.
void ItemCard::set_item(const RoadmapItem &item)
{
    m_title->setText(item.title);
    setAccessibleName(item.title);
    m_minutes = item.estimated_minutes;
    show_minutes();
    m_notes = item.body;
    show_substeps();
    set_done(item.is_done);
}

void ItemCard::show_minutes()
{
    // The catalogue's suffix carries its own spacing (" min"); whole minutes, never hours.
    m_time_chip->setText(QStringLiteral("⏱ ") + ls::format_number(m_minutes) +
                         ls::tr(strings::DIALOG_ADD_ITEM_TIME_SUFFIX));
}

void ItemCard::show_substeps()
{
    const substeps::Progress progress = substeps::progress(m_notes);
    // With no sub-steps the chip is hidden and its old text is left in place, which is harmless
    // because a later call with a total above 0 rewrites it.
    m_substeps_chip->setVisible(progress.total > 0);
    if (progress.total == 0)
        return;
    const QLocale locale = ls::current_qlocale();
    m_substeps_chip->setText(locale.toString(progress.done) + QLatin1Char('/') + locale.toString(progress.total));
    // The chip itself shows just "2/5"; this sentence says in words what is counted, for the
    // tooltip and for screen readers.
    const QString told =
        ls::tr(strings::ITEM_CARD_SUBSTEPS_DONE, {{QStringLiteral("done"), locale.toString(progress.done)},
                                                  {QStringLiteral("total"), locale.toString(progress.total)}});
    m_substeps_chip->setToolTip(plain_tool_tip(told));
    m_substeps_chip->setAccessibleName(told);
}

// The enabled state of the two buttons also decides whether Alt+Up and Alt+Down do anything in
// keyPressEvent(). The list calls this again when its filter changes, so first and last refer to
// the cards shown.
void ItemCard::set_position(bool is_first, bool is_last)
{
    m_is_first = is_first;
    m_is_last = is_last;
    m_up->setEnabled(!is_first);
    m_down->setEnabled(!is_last);
}

void ItemCard::retranslate()
{
    // Names for screen readers of the parts that show only a glyph.
    m_check->setAccessibleName(ls::tr(strings::DIALOG_BTN_MARK_READ));
    m_up->setAccessibleName(ls::tr(strings::ITEM_CARD_MOVE_UP));
    m_up->setToolTip(m_up->accessibleName());
    m_down->setAccessibleName(ls::tr(strings::ITEM_CARD_MOVE_DOWN));
    m_down->setToolTip(m_down->accessibleName());
    m_kebab->setAccessibleName(ls::tr(strings::ITEM_CARD_MORE));
    m_kebab->setToolTip(m_kebab->accessibleName());
    if (m_task_toggle)
        m_task_toggle->setAccessibleName(ls::tr(strings::ITEM_CARD_TASK_LABEL));
    show_minutes();
    show_substeps();
    if (m_task_label)
        m_task_label->setText(ls::tr(strings::ITEM_CARD_TASK_LABEL));
    m_status_chip->setText(ls::tr(is_done() ? strings::FILTER_DONE : strings::FILTER_TODO));
    setAccessibleDescription(m_status_chip->text());
}

void ItemCard::apply_done_state()
{
    // The application style sheet draws a done card, its title and its status chip
    // differently; the chip also says so.
    setProperty("done", is_done());
    // Qt does not look at style rules again when a dynamic property changes, so the new value
    // shows only after a repolish. The property sits on the card, but the title and the chip each
    // need their own pass.
    theme::repolish(this);
    theme::repolish(m_title);
    theme::repolish(m_status_chip);
    m_status_chip->setText(ls::tr(is_done() ? strings::FILTER_DONE : strings::FILTER_TODO));
    setAccessibleDescription(m_status_chip->text());
}

void ItemCard::on_check_toggled(bool checked)
{
    // Done before the signal, because a receiver may rebuild the list and hide this card while the
    // signal is being delivered.
    apply_done_state();
    Q_EMIT item_toggled(m_item_id, checked);
}

void ItemCard::on_task_toggle_clicked()
{
    // isHidden() is the body's own flag; isVisible() would also be false whenever a parent is
    // hidden.
    m_task_body->setVisible(m_task_body->isHidden());
    update_task_glyph();
}

// Needs m_task_toggle, so it may be called only on a card with a task.
void ItemCard::update_task_glyph()
{
    // The closed section's arrow points along the reading direction.
    const char *closed = layoutDirection() == Qt::RightToLeft ? COLLAPSED_GLYPH_RTL : COLLAPSED_GLYPH;
    const bool open = m_task_body && !m_task_body->isHidden();
    m_task_toggle->setText(QString::fromUtf8(open ? EXPANDED_GLYPH : closed));
}

void ItemCard::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange && m_task_toggle)
        update_task_glyph();
}

void ItemCard::keyPressEvent(QKeyEvent *event)
{
    // The drag grabbed the keyboard, so Escape arrives here whichever widget has the focus.
    if (m_dragging && event->key() == Qt::Key_Escape) {
        end_drag(false);
        return;
    }
    // Keys on the numeric pad carry an extra modifier. Dropping it lets the pad's Enter pass the
    // no-modifier test below and open the item like Return.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    if (mods == Qt::AltModifier && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        if (key == Qt::Key_Up && m_up->isEnabled())
            Q_EMIT move_up_requested(m_item_id);
        else if (key == Qt::Key_Down && m_down->isEnabled())
            Q_EMIT move_down_requested(m_item_id);
        // The key counts as handled even at the end of the list: Alt+Up on the first card does
        // nothing and is not passed on to the parent.
        return;
    }
    if (mods == Qt::NoModifier) {
        switch (key) {
        case Qt::Key_Space:
            m_check->setChecked(!is_done()); // ticks as a click on the circle does
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            Q_EMIT open_requested(m_item_id);
            return;
        case Qt::Key_F2:
            Q_EMIT edit_requested(m_item_id);
            return;
        case Qt::Key_Delete:
            Q_EMIT delete_requested(m_item_id);
            return;
        case Qt::Key_Menu:
            show_menu();
            return;
        default:
            break;
        }
    }
    QFrame::keyPressEvent(event);
}

void ItemCard::paintEvent(QPaintEvent *event)
{
    // The frame is drawn first so that the focus ring lies on top of it.
    QFrame::paintEvent(event);
    QPainter painter(this);
    focus_ring::paint(this, painter, 12.0); // theme::SHAPE_MEDIUM
}

void ItemCard::show_menu()
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("ItemCardMenu"));
    QAction *edit = menu.addAction(ls::tr(strings::ITEM_CARD_MENU_EDIT));
    menu.addSeparator();
    QAction *remove = menu.addAction(ls::tr(strings::DIALOG_BTN_DELETE));
    connect(edit, &QAction::triggered, this, [this] { Q_EMIT edit_requested(m_item_id); });
    connect(remove, &QAction::triggered, this, [this] { Q_EMIT delete_requested(m_item_id); });
    // The menu is a local object and exec() runs its own event loop until it closes, so this
    // pointer is valid just for that time and has to be cleared right after. Edit and delete
    // requests are emitted from inside that loop.
    m_menu = &menu;
    menu.exec(m_kebab->mapToGlobal(m_kebab->rect().bottomLeft()));
    m_menu = nullptr;
}

void ItemCard::mousePressEvent(QMouseEvent *event)
{
    // Ticking an item off is its own gesture: a press that came up from the check circle
    // does not also open the item's detail dialog on top of the saved tick. The circle's
    // geometry is asked rather than childAt(): the tick may already have rebuilt the page
    // and hidden this card, and a hidden card has no child at any point.
    if (event->button() == Qt::LeftButton && !m_check->geometry().contains(event->position().toPoint()))
        m_press_pos = event->position().toPoint();
    QFrame::mousePressEvent(event);
}

void ItemCard::mouseMoveEvent(QMouseEvent *event)
{
    // Mouse tracking is on, so moves also arrive with no button held; only those that follow a
    // press on the card's body count.
    if (m_press_pos && (event->buttons() & Qt::LeftButton)) {
        // The distance is the sum of both axes. With a platform distance of 10, a press at (20,
        // 20) and a move to (26, 23) gives 9 and is still a click; (26, 25) gives 11 and starts
        // the drag.
        if (!m_dragging &&
            (event->position().toPoint() - *m_press_pos).manhattanLength() >= QApplication::startDragDistance()) {
            m_dragging = true;
            setCursor(Qt::ClosedHandCursor);
            grabKeyboard(); // Escape puts the card back
            Q_EMIT drag_started(m_item_id);
        }
        // The move that starts the drag also falls in here, so drag_started is always followed at
        // once by a first position.
        if (m_dragging) {
            Q_EMIT drag_moved(m_item_id, event->globalPosition().toPoint());
            event->accept();
            return;
        }
    }
    QFrame::mouseMoveEvent(event);
}

void ItemCard::mouseReleaseEvent(QMouseEvent *event)
{
    // After Escape m_press_pos is already empty, so the release of the button that follows neither
    // drops the card nor opens the item.
    if (event->button() == Qt::LeftButton && m_press_pos) {
        const bool dragged = m_dragging;
        m_press_pos.reset();
        // Not dragged: the pointer stayed within the drag distance, so this was a click.
        if (dragged)
            end_drag(true);
        else
            Q_EMIT open_requested(m_item_id);
        event->accept();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

// Ends a drag for both a drop and Escape. The state, the keyboard grab and the cursor are all
// restored before the signal, since its receiver may rebuild the list. Clearing m_press_pos makes
// further moves with the button still down count for nothing, and a grab left in place would keep
// sending the application's keys to this card.
void ItemCard::end_drag(bool dropped)
{
    m_press_pos.reset();
    m_dragging = false;
    releaseKeyboard();
    setCursor(Qt::PointingHandCursor);
    Q_EMIT drag_finished(m_item_id, dropped);
}
