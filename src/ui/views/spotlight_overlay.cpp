/*
 * Lays a search palette over its parent: a dimmed layer with a card holding a field, a result list
 * or a message, and a key hint. Typing leads to refill, which runs the caller's search, rebuilds
 * the rows and resizes the card. The field keeps the keyboard throughout, and an event filter on
 * it turns arrows, Return and Escape into selection, activation and closing. m_entrance and m_exit
 * are non-null only while their animation runs, and the other methods read them to know who
 * controls the card's geometry. Choosing a result starts the exit and then emits a signal.
 */
#include "views/spotlight_overlay.h"

#include "locale_service.h"
#include "string_keys.h"
#include "theme/theme.h"
#include "topic.h"
#include "views/spotlight_row.h"
#include "widgets/labels.h"

#include <QApplication>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

namespace {

namespace ls = locale_service;

// Results of this kind are sent out as topic_activated, all others as item_activated.
constexpr char KIND_TOPIC[] = "topic";
constexpr char SEARCH_GLYPH[] = "🔍";

QLabel *plain_label(const QString &text, const char *object_name, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(object_name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

void set_pixel_font(QWidget *widget, int px, QFont::Weight weight = QFont::Normal)
{
    QFont f = widget->font();
    f.setPixelSize(px);
    f.setWeight(weight);
    widget->setFont(f);
}

// Whole-pixel scaling around the same centre: a 600 by 400 rectangle at 90 percent becomes 540 by
// 360, moved in by about 30 and 20 pixels on each side.
QRect scaled_about_centre(const QRect &rect, int percent)
{
    QRect out(0, 0, rect.width() * percent / 100, rect.height() * percent / 100);
    out.moveCenter(rect.center());
    return out;
}

// The property is driven by its Qt name, so the target must expose one under exactly that name.
// The parent passed in is the group, which deletes its animations along with itself.
QPropertyAnimation *animation(QObject *target, const char *property, const QVariant &from, const QVariant &to, int ms,
                              QEasingCurve::Type curve, QObject *parent)
{
    auto *a = new QPropertyAnimation(target, property, parent);
    a->setStartValue(from);
    a->setEndValue(to);
    a->setDuration(ms);
    a->setEasingCurve(curve);
    return a;
}

} // namespace

SpotlightOverlay::SpotlightOverlay(QWidget *parent, const SpotlightTiming &timing) : QWidget(parent), m_timing(timing)
{
    setObjectName(QStringLiteral("SpotlightOverlay"));
    hide();

    m_card = new QFrame(this);
    m_card->setObjectName(QStringLiteral("SpotlightCard"));
    auto *card_layout = new QVBoxLayout(m_card);
    card_layout->setContentsMargins(4, 4, 4, 0);
    card_layout->setSpacing(0);
    // The card is placed and animated by hand: its layout must not pin a minimum size,
    // or the shrunken start and end rectangles of the animations would be clamped.
    card_layout->setSizeConstraint(QLayout::SetNoConstraint);

    auto *input_row = new QHBoxLayout;
    input_row->setContentsMargins(16, 14, 16, 14);
    input_row->setSpacing(10);
    auto *glyph = plain_label(QString::fromUtf8(SEARCH_GLYPH), "SpotlightSearchGlyph", m_card);
    input_row->addWidget(glyph);
    m_field = new QLineEdit(m_card);
    m_field->setObjectName(QStringLiteral("SpotlightInput"));
    m_field->setFixedHeight(32);
    set_pixel_font(m_field, 20);
    input_row->addWidget(m_field, 1);
    card_layout->addLayout(input_row);

    m_divider = new QFrame(m_card);
    m_divider->setObjectName(QStringLiteral("SpotlightDivider"));
    m_divider->setFixedHeight(1);
    card_layout->addWidget(m_divider);

    m_list = new QListWidget(m_card);
    m_list->setObjectName(QStringLiteral("SpotlightList"));
    // Focus must stay in the field, so that typing goes on while the arrows move the selection.
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setFrameShape(QFrame::NoFrame);
    // Rows sit 2 px apart as slots of ROW_HEIGHT + ROW_SPACING with the row centred in
    // each (see make_row): the view's own spacing would also pad above the first row and
    // below the last, and a list of a few rows would then scroll by those pixels.
    m_list->setSpacing(0);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Holds because refill gives every item the same size hint; rows of differing heights would
    // need this turned off.
    m_list->setUniformItemSizes(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The list has no height of its own choosing: refill sets it from the number of results, and
    // show_message puts it back to 0.
    m_list->setFixedHeight(0);
    m_list->hide();
    card_layout->addWidget(m_list);

    m_message = plain_label(QString(), "SpotlightMessage", m_card);
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignCenter);
    card_layout->addWidget(m_message);

    auto *hint_row = new QHBoxLayout;
    hint_row->setContentsMargins(16, 8, 16, 10);
    hint_row->addStretch();
    m_hint = plain_label(QString(), "SpotlightHint", m_card);
    set_pixel_font(m_hint, theme::TS_LABEL_SMALL);
    hint_row->addWidget(m_hint);
    card_layout->addLayout(hint_row);

    connect(m_field, &QLineEdit::textChanged, this, [this] { refill(); });
    connect(m_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { activate_row(m_list->row(item)); });
    // The field would otherwise handle or pass on the palette's keys itself; eventFilter sees them
    // first.
    m_field->installEventFilter(this);
    watch_parent();

    show_message(strings::SPOTLIGHT_PROMPT);
    retranslate();
    // The new sheet may change the card's size.
    connect(theme::theme_changed(), &theme::ThemeChanged::changed, this, [this] {
        // During an animation the card's geometry is changing on each frame, so a new measurement
        // is not applied over it.
        if (!m_entrance && !m_exit)
            place_card();
    });
    connect(ls::locale_changed(), &ls::LocaleChanged::changed, this, [this] { retranslate(); });
}

SpotlightOverlay::~SpotlightOverlay() = default;

// Starts afresh each time, with an empty field and the given search. It may be called while the
// overlay is open or fading out; play_entrance then drops the running animation.
void SpotlightOverlay::show_spotlight(Search search)
{
    m_search = std::move(search);
    // Parent resizes are ignored while the overlay is hidden, so its size has to be caught up
    // here.
    if (QWidget *p = parentWidget())
        setGeometry(p->rect());

    {
        // Clearing would fire textChanged and refill once by itself, but only if there was text.
        // Blocking the signal and calling refill below gives exactly one refill in both cases.
        const QSignalBlocker block(m_field);
        m_field->clear();
    }
    refill();

    // Where the keyboard was before, to give it back when the overlay goes away.
    QWidget *focus = QApplication::focusWidget();
    // A focus widget inside the overlay is not recorded, so showing it again while open keeps the
    // place remembered the first time.
    if (focus && focus != m_field && !isAncestorOf(focus))
        m_return_focus = focus;

    // Must come before play_entrance, because place_card does nothing while the overlay is not
    // visible and the animation would start from an old size.
    show();
    raise();
    m_field->setFocus(Qt::PopupFocusReason);
    play_entrance();
}

void SpotlightOverlay::close_spotlight()
{
    // A second Escape or click during the exit is ignored, so the fade is not restarted and closed
    // is emitted once.
    if (isHidden() || m_exit)
        return;

    // Leave from wherever the entrance got to, so an early Escape does not flash the
    // card back to full opacity first.
    qreal opacity = 1.0;
    if (m_entrance) {
        if (auto *fade = qobject_cast<QGraphicsOpacityEffect *>(m_card->graphicsEffect()))
            opacity = fade->opacity();
        // Stopping midway does not emit finished, so the entrance's handler does not run and no
        // resting shadow is set on the leaving card.
        m_entrance->stop();
        m_entrance->deleteLater();
        m_entrance = nullptr;
    }

    const QRect from = m_card->geometry();
    auto *fade = new QGraphicsOpacityEffect(m_card);
    fade->setOpacity(opacity);
    // The card deletes the effect it had, which is why the opacity was read from the old one
    // first. If Escape comes with the fade at 0.4, the new one runs from 0.4 to 0.
    m_card->setGraphicsEffect(fade);

    const int ms = m_timing.exit_ms;
    m_exit = new QParallelAnimationGroup(this);
    m_exit->addAnimation(animation(fade, "opacity", opacity, 0.0, ms, QEasingCurve::InCubic, m_exit));
    m_exit->addAnimation(animation(this, "scrimAlpha", m_scrim_alpha, 0, ms, QEasingCurve::InCubic, m_exit));
    m_exit->addAnimation(
        animation(m_card, "geometry", from, scaled_about_centre(from, 94), ms, QEasingCurve::InCubic, m_exit));
    // m_exit is cleared before hiding so the overlay counts as idle again. Focus goes back before
    // closed is emitted, so a receiver that moves the focus has the last word.
    connect(m_exit, &QAbstractAnimation::finished, this, [this] {
        m_exit->deleteLater();
        m_exit = nullptr;
        hide();
        // The remembered widget may have been hidden in the meantime, for example by a page
        // change; focus is then left where it is.
        if (m_return_focus && m_return_focus->isVisible())
            m_return_focus->setFocus(Qt::PopupFocusReason);
        m_return_focus = nullptr;
        Q_EMIT closed();
    });
    m_exit->start();
}

// The animations call for this on each frame, so it also asks for a repaint. The clamp keeps the
// value within what QColor accepts as alpha.
void SpotlightOverlay::set_scrim_alpha(int alpha)
{
    m_scrim_alpha = qBound(0, alpha, 255);
    update();
}

void SpotlightOverlay::retranslate()
{
    m_field->setPlaceholderText(ls::tr(strings::SEARCH_PLACEHOLDER));
    const QString gap = QStringLiteral("    ");
    m_hint->setText(QStringLiteral("↑↓ ") + ls::tr(strings::SPOTLIGHT_HINT_NAVIGATE) + gap + QStringLiteral("↵ ") +
                    ls::tr(strings::SPOTLIGHT_HINT_SELECT) + gap + QStringLiteral("esc ") +
                    ls::tr(strings::SPOTLIGHT_HINT_CLOSE));
    // A hidden overlay is refilled when it is next shown; laying out its card now would
    // only slow the window's start.
    if (!isHidden())
        refill();
}

// Watches two objects: the field, for its keys, and the parent, for its size. Returning true ends
// the handling of an event there, so the field never sees a key the palette has used.
bool SpotlightOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field) {
        if (event->type() == QEvent::KeyPress && handle_field_key(static_cast<QKeyEvent *>(event)))
            return true;
        // Keep window shortcuts from taking the keys the palette answers itself.
        if (event->type() == QEvent::ShortcutOverride) {
            switch (static_cast<QKeyEvent *>(event)->key()) {
            case Qt::Key_Escape:
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // Accepting the override tells Qt to deliver the key as an ordinary key press
                // instead of triggering a shortcut; it then comes back through the branch above.
                event->accept();
                return true;
            default:
                break;
            }
        }
    } else if (watched == m_watched_parent && event->type() == QEvent::Resize && !isHidden()) {
        // Keeps the dimmed layer over the whole parent; the resizeEvent this causes recentres the
        // card.
        setGeometry(m_watched_parent->rect());
    }
    return QWidget::eventFilter(watched, event);
}

bool SpotlightOverlay::event(QEvent *event)
{
    // The filter has to move along to the new parent, or resizes would still be followed on the
    // old one.
    if (event->type() == QEvent::ParentChange)
        watch_parent();
    return QWidget::event(event);
}

void SpotlightOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, m_scrim_alpha));
}

void SpotlightOverlay::mousePressEvent(QMouseEvent *event)
{
    // Stops the press from travelling on to the parent under the dimmed layer.
    event->accept();
    // Presses the card's children leave unhandled (its padding, the hint row) arrive
    // here too; only the dimmed area outside the card closes.
    if (!m_card->geometry().contains(event->position().toPoint()))
        close_spotlight();
}

void SpotlightOverlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!m_entrance && !m_exit)
        place_card();
}

// Rebuilds everything from the field's text, and ends in one of three states: the prompt for an
// empty query, the empty-state message, or rows. Row n of the list is always entry n of m_results,
// which activate_row relies on.
void SpotlightOverlay::refill()
{
    m_list->clear();
    m_results.clear();
    // A query of spaces only counts as empty and does not run the search.
    const QString query = m_field->text().trimmed();
    if (query.isEmpty()) {
        show_message(strings::SPOTLIGHT_PROMPT);
    } else {
        // An unset search is treated as one that found nothing. The cap limits how many row
        // widgets are built for each keystroke.
        m_results = m_search ? m_search(query).mid(0, MAX_RESULTS) : QList<SearchResult>();
        if (m_results.isEmpty())
            show_message(strings::SPOTLIGHT_EMPTY_STATE);
    }

    if (!m_results.isEmpty()) {
        m_message_key.clear();
        m_message->hide();
        // Tall enough for the results up to VISIBLE_ROWS; beyond that the height stays put and the
        // list scrolls.
        m_list->setFixedHeight(int(qMin<qsizetype>(m_results.size(), VISIBLE_ROWS)) * (ROW_HEIGHT + ROW_SPACING));
        for (const SearchResult &result : std::as_const(m_results)) {
            auto *item = new QListWidgetItem(m_list);
            item->setSizeHint(QSize(0, ROW_HEIGHT + ROW_SPACING));
            // The list takes ownership of the row widget and deletes it when it is cleared.
            m_list->setItemWidget(item, make_row(result));
        }
        // Preselects the first result so that Return works straight after typing.
        m_list->setCurrentRow(0);
        m_list->show();
    }
    // Swapping rows for a message, or changing their number, changes the card's height.
    place_card();
}

void SpotlightOverlay::show_message(const char *key)
{
    m_list->hide();
    m_list->setFixedHeight(0);
    m_message_key = QLatin1String(key);
    m_message->setText(ls::tr(key));
    m_message->show();
}

QWidget *SpotlightOverlay::make_row(const SearchResult &result)
{
    auto *slot = new QWidget;
    slot->setObjectName(QStringLiteral("SpotlightRowSlot"));
    auto *slot_layout = new QVBoxLayout(slot);
    const int half_gap = ROW_SPACING / 2;
    // Splits the gap above and below the row so that neighbours add up to ROW_SPACING: 2 gives 1
    // and 1, an odd 3 would give 1 and 2.
    slot_layout->setContentsMargins(ROW_SPACING, half_gap, ROW_SPACING, ROW_SPACING - half_gap);
    QWidget *row = spotlight_row::make(result, m_field->text(), ROW_HEIGHT);
    row->setParent(slot);
    slot_layout->addWidget(row);
    return slot;
}

// Measures how tall the card wants to be at its fixed width and centres it horizontally at a fixed
// distance from the top.
QRect SpotlightOverlay::card_rect() const
{
    QLayout *layout = m_card->layout();
    // Drops cached sizes, so that rows or messages changed a moment ago are measured as they are
    // now.
    layout->invalidate();
    const int height =
        layout->hasHeightForWidth() ? layout->totalHeightForWidth(CARD_WIDTH) : layout->totalSizeHint().height();
    // Rounds down even when the overlay is narrower than the card: a difference of -5 gives -3,
    // where integer division would give -2.
    const int left = int(std::floor((width() - CARD_WIDTH) / 2.0));
    return QRect(left, CARD_TOP_MARGIN, CARD_WIDTH, height);
}

void SpotlightOverlay::place_card()
{
    // Hidden, the card is placed when it next opens: measuring its layout on every
    // window resize and restyle costs the window's first show for nothing.
    if (m_exit || !isVisible())
        return;
    const QRect target = card_rect();
    // The card is still moving, so only the end of its geometry animation is changed; setting the
    // geometry directly would be overwritten on the next frame.
    if (m_entrance) {
        // Results changed while the card grows in: let it grow into the new size.
        for (int i = 0; i < m_entrance->animationCount(); ++i) {
            auto *a = qobject_cast<QPropertyAnimation *>(m_entrance->animationAt(i));
            if (a && a->targetObject() == m_card)
                a->setEndValue(target);
        }
        return;
    }
    m_card->setGeometry(target);
}

// Wraps around at both ends. With 5 rows, Up from row 0 gives (0 - 1 + 5) % 5 = 4 and Down from
// row 4 gives 0. Adding count first matters because the remainder of a negative number is negative
// in C++.
void SpotlightOverlay::move_selection(int step)
{
    const int count = m_list->count();
    if (count == 0)
        return;
    const int current = m_list->currentRow();
    int next;
    // With nothing selected, Down starts at the first row and Up at the last.
    if (current < 0)
        next = step > 0 ? 0 : count - 1;
    else
        next = (current + step + count) % count;
    m_list->setCurrentRow(next);
}

void SpotlightOverlay::activate_row(int row)
{
    if (row < 0 || row >= m_results.size())
        return;
    // A copy, because a receiver of the signals below could reopen the overlay, and refill would
    // then clear m_results.
    const SearchResult result = m_results.at(row);
    // The exit starts first: a receiver that opens a modal dialog runs its own event
    // loop, and the overlay should be gone behind it rather than wait for it to close.
    close_spotlight();
    if (result.kind == QLatin1String(KIND_TOPIC))
        Q_EMIT topic_activated(result.id);
    else
        Q_EMIT item_activated(result.id, result.topic_id);
}

// Needs the overlay to be visible already. An exit still in progress is cut short without its
// finished handler, so the overlay is not hidden under the new entrance and closed is not emitted
// for it.
void SpotlightOverlay::play_entrance()
{
    if (m_exit) {
        m_exit->stop();
        m_exit->deleteLater();
        m_exit = nullptr;
    }
    if (m_entrance) {
        m_entrance->stop();
        m_entrance->deleteLater();
        m_entrance = nullptr;
    }

    // Only after both animations are cleared does this set the geometry directly, and the next
    // line reads it back as the final rectangle.
    place_card();
    const QRect end = m_card->geometry();
    const QRect start = scaled_about_centre(end, 90);

    auto *fade = new QGraphicsOpacityEffect(m_card);
    fade->setOpacity(0.0);
    m_card->setGraphicsEffect(fade);
    // The first frame must already show the small, transparent card over an undimmed window, or it
    // would flash at full size.
    m_card->setGeometry(start);
    set_scrim_alpha(0);

    const int ms = m_timing.entrance_ms;
    m_entrance = new QParallelAnimationGroup(this);
    m_entrance->addAnimation(animation(fade, "opacity", 0.0, 1.0, ms, QEasingCurve::Linear, m_entrance));
    m_entrance->addAnimation(animation(this, "scrimAlpha", 0, SCRIM_ALPHA, ms, QEasingCurve::Linear, m_entrance));
    // OutBack runs slightly past the final size and settles back, which gives the card its bounce;
    // the fades are linear because they must not overshoot.
    m_entrance->addAnimation(animation(m_card, "geometry", start, end, ms, QEasingCurve::OutBack, m_entrance));
    connect(m_entrance, &QAbstractAnimation::finished, this, [this] {
        m_entrance->deleteLater();
        // From here on place_card sets the geometry itself again.
        m_entrance = nullptr;
        settle_shadow();
    });
    m_entrance->start();
}

// Called when the entrance has finished and the fade stands at full opacity, so removing it causes
// no visible jump. A widget holds a single graphics effect, and setting the shadow deletes the
// fade.
void SpotlightOverlay::settle_shadow()
{
    // One effect at a time on the card: the fade gives way to the resting shadow.
    auto *shadow = new QGraphicsDropShadowEffect(m_card);
    shadow->setBlurRadius(56);
    shadow->setOffset(0, 18);
    shadow->setColor(QColor(0, 0, 0, 110));
    m_card->setGraphicsEffect(shadow);
}

// Returns true for keys the palette uses up; the rest, such as letters and the left and right
// arrows, go on to the field for editing.
bool SpotlightOverlay::handle_field_key(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        close_spotlight();
        return true;
    case Qt::Key_Down:
        move_selection(1);
        return true;
    case Qt::Key_Up:
        move_selection(-1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_list->count() > 0) {
            // Falls back to the first row if the selection is empty.
            const QList<QListWidgetItem *> selected = m_list->selectedItems();
            activate_row(selected.isEmpty() ? 0 : m_list->row(selected.first()));
        }
        // Used up even without results, so Return does not reach anything behind the palette.
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // The field keeps the keyboard while the palette is open.
        return true;
    default:
        return false;
    }
}

// Safe to repeat: the filter is taken off the old parent before it is put on the current one, and
// without a parent nothing is watched.
void SpotlightOverlay::watch_parent()
{
    if (m_watched_parent)
        m_watched_parent->removeEventFilter(this);
    m_watched_parent = parentWidget();
    if (m_watched_parent)
        m_watched_parent->installEventFilter(this);
}
