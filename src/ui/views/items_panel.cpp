/*
 * Shows the items of one topic: a header with total time and progress, filter chips, a scrolling
 * list of cards or an empty state, and a floating add button. m_items holds the order and the done
 * flags, m_cards finds the card for an id, and update_header() and update_visible_cards() derive
 * the rest from them, so m_items has to be changed before either is called. set_items() and
 * refresh_items() replace all cards through rebuild_cards(), while update_item() and
 * on_card_toggled() change one entry in place. Adding, editing, deleting and moving are only
 * requested by signal; the list changes when the owner hands in new data.
 */
#include "views/items_panel.h"

#include "categories.h"
#include "locale_service.h"
#include "string_keys.h"
#include "views/card_drag_reorder.h"
#include "views/item_card.h"
#include "views/pace_cards.h"
#include "widgets/buttons.h"
#include "widgets/card_shadow_surface.h"
#include "widgets/gradient_header.h"
#include "widgets/labels.h"

#include <QAccessible>
#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QParallelAnimationGroup>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace {

namespace ls = locale_service;

struct FilterChip
{
    ItemsPanel::Filter filter;
    const char *key;
    const char *object_name;
};

// m_chips is filled in the order of this table, and the loops over the chips use one index for
// both, so the two must stay in step.
constexpr FilterChip FILTER_CHIPS[] = {
    {ItemsPanel::Filter::All, strings::FILTER_ALL, "FilterChipAll"},
    {ItemsPanel::Filter::ToDo, strings::FILTER_TODO, "FilterChipTodo"},
    {ItemsPanel::Filter::Done, strings::FILTER_DONE, "FilterChipDone"},
};

QLabel *plain_label(const char *object_name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(object_name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The one rule for what a filter lets through, shared by update_visible_cards() and shows(). The
// switch names each filter and has no default, so a compiler can warn when a new one is added
// without a case.
bool shown_under(ItemsPanel::Filter filter, bool done)
{
    switch (filter) {
    case ItemsPanel::Filter::ToDo:
        return !done;
    case ItemsPanel::Filter::Done:
        return done;
    case ItemsPanel::Filter::All:
        break;
    }
    return true;
}

} // namespace

ItemsPanel::ItemsPanel(QWidget *parent, const ItemsPanelTiming &timing)
    : QWidget(parent), m_timing(timing), m_colors(theme::colors_for(theme::resolve_is_dark()))
{
    setObjectName(QStringLiteral("ItemsPanel"));
    // A QWidget subclass does not paint a style sheet background by itself; this attribute makes
    // it do so.
    setAttribute(Qt::WA_StyledBackground, true);
    // Stands in until set_topic() brings a colour; restyle() keeps it in line with the theme as
    // long as there is no topic.
    m_topic_color = m_colors.primary;

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    build_header();
    layout->addWidget(m_header);
    build_body();
    layout->addWidget(m_body, 1);

    // The button is in no layout, since it floats over the list. place_fab() positions it and
    // raises it above its siblings.
    m_fab = new QPushButton(QStringLiteral("+"), this);
    m_fab->setObjectName(QStringLiteral("AddItemFAB"));
    m_fab->setFixedSize(FAB_SIZE, FAB_SIZE);
    m_fab->setCursor(Qt::PointingHandCursor);
    QFont fab_font = m_fab->font();
    fab_font.setPixelSize(24);
    fab_font.setWeight(QFont::Light);
    m_fab->setFont(fab_font);
    auto *fab_shadow = new QGraphicsDropShadowEffect(m_fab);
    fab_shadow->setBlurRadius(16);
    fab_shadow->setOffset(0, 4);
    fab_shadow->setColor(QColor(79, 114, 255, 80));
    m_fab->setGraphicsEffect(fab_shadow);
    m_fab->raise();
    connect(m_fab, &QPushButton::clicked, this, &ItemsPanel::add_item_requested);
    // Ctrl+N adds an item to the topic shown, wherever the focus is in the window.
    m_add_shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), this);
    m_add_shortcut->setObjectName(QStringLiteral("AddItemShortcut"));
    connect(m_add_shortcut, &QShortcut::activated, this, [this] {
        if (m_topic && isVisible())
            Q_EMIT add_item_requested();
    });
    // It animates the same geometry that place_fab() sets, so place_fab() has to stop it first and
    // needs it to exist by the first resize.
    m_fab_pop = new QPropertyAnimation(m_fab, "geometry", this);
    m_fab_pop->setDuration(m_timing.add_pop_ms);
    m_fab_pop->setEasingCurve(QEasingCurve::OutBack);

    // These calls write to widgets from both build steps and read the shortcut's key for the
    // tooltip, so they come after everything is created. With no items yet, update_visible_cards()
    // brings up the empty state.
    retranslate();
    restyle();
    update_header();
    update_visible_cards();
    connect(theme::theme_changed(), &theme::ThemeChanged::changed, this, [this](bool dark) { restyle(dark); });
    connect(ls::locale_changed(), &ls::LocaleChanged::changed, this, [this] { retranslate(); });
}

ItemsPanel::~ItemsPanel()
{
    // The entry animations belong to the cards, which the QWidget base destroys only after this
    // class's members are gone. Ending them here means none is still running by then.
    discard_entry_animations();
}

void ItemsPanel::build_header()
{
    m_header = new GradientHeader(this);
    auto *layout = new QVBoxLayout(m_header);
    layout->setContentsMargins(32, 24, 32, 20);
    layout->setSpacing(14);

    auto *title_row = new QHBoxLayout;
    title_row->setSpacing(12);
    m_name = new ElidedLabel(QString(), m_header);
    m_name->setObjectName(QStringLiteral("TopicNameLabel"));
    QFont name_font = m_name->font();
    name_font.setPixelSize(theme::TS_TITLE_LARGE);
    name_font.setBold(true);
    m_name->setFont(name_font);
    m_badge = plain_label("TotalTimeBadge", m_header);
    title_row->addWidget(m_name, 1);
    title_row->addWidget(m_badge);
    layout->addLayout(title_row);

    m_category = plain_label("TopicCategoryLabel", m_header);
    m_category->hide();
    layout->addWidget(m_category);

    m_pace = plain_label("TopicPaceLabel", m_header);
    m_pace->setWordWrap(true);
    m_pace->hide();
    layout->addWidget(m_pace);

    m_due_reviews = plain_label("TopicReviewLabel", m_header);
    m_due_reviews->hide();
    layout->addWidget(m_due_reviews);

    m_progress = new QProgressBar(m_header);
    m_progress->setObjectName(QStringLiteral("TopicProgressBar"));
    m_progress->setFixedHeight(6);
    m_progress->setTextVisible(false);
    // A range of 0 to 0 would turn the bar into a moving busy indicator, so an empty topic uses 0
    // to 1 with the value 0.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    layout->addWidget(m_progress);
    m_progress_anim = new QPropertyAnimation(m_progress, "value", this);
    m_progress_anim->setDuration(m_timing.progress_ms);
    m_progress_anim->setEasingCurve(QEasingCurve::OutCubic);
}

void ItemsPanel::build_body()
{
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("ItemsPanelBody"));
    m_body->setAttribute(Qt::WA_StyledBackground, true);
    auto *layout = new QVBoxLayout(m_body);
    layout->setContentsMargins(32, 16, 32, 24);
    layout->setSpacing(0);

    auto *filters = new QHBoxLayout;
    filters->setContentsMargins(0, 0, 0, 0);
    filters->setSpacing(8);
    for (const FilterChip &chip : FILTER_CHIPS) {
        auto *button = new QPushButton(m_body);
        button->setObjectName(QLatin1String(chip.object_name));
        button->setCheckable(true);
        button->setChecked(chip.filter == Filter::All);
        button->setFixedHeight(32);
        button->setCursor(Qt::PointingHandCursor);
        QFont f = button->font();
        f.setPixelSize(theme::TS_LABEL_LARGE);
        f.setWeight(QFont::Medium);
        button->setFont(f);
        const Filter value = chip.filter;
        // A click on the active chip has just unchecked it. set_filter() sets the checked state of
        // all chips anew, so that chip comes back on and there is always exactly one chosen.
        connect(button, &QPushButton::clicked, this, [this, value] { set_filter(value); });
        filters->addWidget(button);
        m_chips.append(button);
    }
    filters->addStretch();
    layout->addWidget(build_drafting_strip(m_body));
    layout->addLayout(filters);
    layout->addSpacing(16);

    m_scroll = new QScrollArea(m_body);
    m_scroll->setObjectName(QStringLiteral("ItemsScrollArea"));
    m_scroll->setFocusPolicy(Qt::NoFocus); // the cards are the Tab stops; the list scrolls to each
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->viewport()->setAutoFillBackground(false);
    // The cards' shadows are painted by the list, once their entry has settled.
    m_card_container = new CardShadowSurface({.blur_radius = CARD_SHADOW_BLUR,
                                              .offset_y = CARD_SHADOW_OFFSET,
                                              .color = QColor(0, 0, 0, CARD_SHADOW_ALPHA),
                                              .corner_radius = CARD_CORNER_RADIUS});
    m_card_container->setObjectName(QStringLiteral("ItemsCardList"));
    m_card_layout = new QVBoxLayout(m_card_container);
    place_list_margins();
    m_card_layout->setSpacing(10);
    // The stretch takes the spare height and keeps a short list at the top. rebuild_cards()
    // removes it with the cards and adds it again after them.
    m_card_layout->addStretch(1);
    m_scroll->setWidget(m_card_container);
    m_drag = new CardDragReorder(m_scroll, m_card_container, this);
    // Carries the spoken result of a move. It has no size and is in no layout, so nothing shows on
    // the page, yet it is not hidden, which would take it away from screen readers.
    m_announcer = plain_label("ReorderAnnouncement", m_body);
    m_announcer->setFixedSize(0, 0);
    layout->addWidget(m_scroll, 1);

    m_empty = new QWidget(m_body);
    m_empty->setObjectName(QStringLiteral("EmptyStateContainer"));
    auto *empty_layout = new QVBoxLayout(m_empty);
    empty_layout->setAlignment(Qt::AlignCenter);
    empty_layout->setSpacing(16);
    m_empty_icon = plain_label("EmptyStateIcon", m_empty);
    m_empty_icon->setText(QStringLiteral("📋"));
    m_empty_icon->setAlignment(Qt::AlignCenter);
    m_empty_text = plain_label("EmptyStateText", m_empty);
    m_empty_text->setAlignment(Qt::AlignCenter);
    QFont text_font = m_empty_text->font();
    text_font.setPixelSize(theme::TS_BODY_MEDIUM);
    text_font.setWeight(QFont::Medium);
    m_empty_text->setFont(text_font);
    m_empty_sub = plain_label("EmptyStateSubText", m_empty);
    m_empty_sub->setAlignment(Qt::AlignCenter);
    m_empty_sub->setWordWrap(true);
    m_empty_button = new Md3FilledTonalButton(QString(), m_empty);
    m_empty_button->setObjectName(QStringLiteral("EmptyStateAddButton"));
    connect(m_empty_button, &QPushButton::clicked, this, &ItemsPanel::add_item_requested);
    empty_layout->addWidget(m_empty_icon);
    empty_layout->addWidget(m_empty_text);
    empty_layout->addWidget(m_empty_sub);
    empty_layout->addWidget(m_empty_button, 0, Qt::AlignHCenter);
    m_empty->hide();
    // The list and the empty state have the same stretch and take turns in this space;
    // update_visible_cards() shows one and hides the other.
    layout->addWidget(m_empty, 1);
}

// Changes the topic's name, category and colour, but leaves the cards, the total time and the
// progress value to set_items().
void ItemsPanel::set_topic(const Topic &topic)
{
    m_topic = topic;
    m_name->setText(topic.name);
    m_topic_color = topic.color;
    const QString category = categories::category_label(topic.category);
    m_category->setText(category);
    m_category->setVisible(!category.isEmpty());
    restyle_progress();
}

// Loads a list from a fresh start: the filter goes back to All and the cards come in with their
// entry animation. refresh_items() is the quiet counterpart that keeps the filter and the scroll
// position.
void ItemsPanel::set_items(const QList<RoadmapItem> &items,
                           const std::optional<QHash<qint64, ComprehensionTask>> &tasks)
{
    m_filter = Filter::All;
    // The chips are set directly, because set_filter() would also go through the old cards, which
    // are about to be removed.
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setChecked(FILTER_CHIPS[i].filter == Filter::All);
    update_chip_texts();

    rebuild_cards(items, tasks.value_or(QHash<qint64, ComprehensionTask>()));
    // Lets the add button pop once more at the next resize event.
    m_fab_popped = false;
    QList<ItemCard *> created;
    // Going by the items gives the cards in list order, so the staggered entry runs from top to
    // bottom.
    for (const RoadmapItem &item : items) {
        if (ItemCard *card = item.id ? m_cards.value(*item.id) : nullptr)
            created.append(card);
    }
    if (!created.isEmpty())
        run_entry_animation(created);
}

// For the same list after a change. rebuild_cards() does not touch m_filter, so the chosen filter
// still applies to the new cards.
void ItemsPanel::refresh_items(const QList<RoadmapItem> &items, const QHash<qint64, ComprehensionTask> &tasks)
{
    const int scrolled = m_scroll->verticalScrollBar()->value();
    rebuild_cards(items, tasks);
    m_scroll->verticalScrollBar()->setValue(scrolled);
}

void ItemsPanel::rebuild_cards(const QList<RoadmapItem> &items, const QHash<qint64, ComprehensionTask> &tasks)
{
    // Both the animations and the drag work on the old cards, so they have to end before those
    // cards are taken away.
    discard_entry_animations();
    m_drag->cancel();
    // A card worked by keyboard (ticked, moved) keeps the focus across the rebuild.
    std::optional<qint64> focused;
    // The focus may be on a child of a card, so the search climbs to the nearest card. The
    // comparison with m_cards accepts only a card of the current list, not one that was replaced
    // and still waits for deletion.
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (auto *c = qobject_cast<ItemCard *>(w)) {
            if (m_cards.value(c->item_id()) == c)
                focused = c->item_id();
            break;
        }
    }

    while (QLayoutItem *entry = m_card_layout->takeAt(0)) {
        if (QWidget *w = entry->widget()) {
            // This may run inside a signal sent by the very card being removed, for example when a
            // tick makes the owner refresh the list. Deleting it directly would pull the object
            // away from under its own handler, so it disappears now and is deleted later.
            w->hide();
            w->deleteLater();
        }
        // takeAt() hands the layout entry over to the caller, and deleting the entry does not
        // delete its widget.
        delete entry;
    }
    m_cards.clear();
    m_items = items;

    const qsizetype n = items.size();
    for (qsizetype i = 0; i < n; ++i) {
        const RoadmapItem &item = items[i];
        // An item without an id gets no card, as nothing could refer to it, but it stays in
        // m_items and counts in the header's time and progress.
        if (!item.id)
            continue;
        std::optional<ComprehensionTask> task;
        if (tasks.contains(*item.id))
            task = tasks.value(*item.id);
        // The end flags here go by the full list; update_visible_cards() below sets them again for
        // the cards the filter shows.
        auto *card = new ItemCard(item, i == 0, i == n - 1, task, m_card_container);
        connect(card, &ItemCard::item_toggled, this, &ItemsPanel::on_card_toggled);
        connect(card, &ItemCard::open_requested, this, &ItemsPanel::open_item_requested);
        connect(card, &ItemCard::edit_requested, this, &ItemsPanel::edit_item_requested);
        connect(card, &ItemCard::delete_requested, this, &ItemsPanel::delete_item_requested);
        connect(card, &ItemCard::move_up_requested, this, [this](qint64 id) { Q_EMIT reorder_item_requested(id, -1); });
        connect(card, &ItemCard::move_down_requested, this,
                [this](qint64 id) { Q_EMIT reorder_item_requested(id, +1); });
        // The drag gets only the cards shown, so the number of places it reports is counted within
        // the filtered list, like the single steps of the two arrow buttons.
        connect(card, &ItemCard::drag_started, this, [this, card] { m_drag->start(card, shown_cards()); });
        connect(card, &ItemCard::drag_moved, m_drag, [this](qint64, QPoint pos) { m_drag->follow(pos); });
        connect(card, &ItemCard::drag_finished, this, &ItemsPanel::on_card_drag_finished);
        m_card_layout->addWidget(card);
        m_cards.insert(*item.id, card);
    }
    m_card_layout->addStretch(1);

    update_header();
    update_visible_cards();
    if (focused) {
        // The filter may have hidden the card, for example after a tick under To Do, and then the
        // focus is not restored. isHidden() is asked because the whole panel may be off screen
        // while the card itself is not hidden.
        if (ItemCard *c = m_cards.value(*focused); c && !c->isHidden())
            c->setFocus(Qt::OtherFocusReason);
    }
}

QWidget *ItemsPanel::build_drafting_strip(QWidget *parent)
{
    m_drafting = new QWidget(parent);
    m_drafting->setObjectName(QStringLiteral("DraftingStrip"));
    auto *row = new QHBoxLayout(m_drafting);
    row->setContentsMargins(0, 0, 0, 12);
    row->setSpacing(12);
    m_drafting_text = plain_label("DraftingLabel", m_drafting);
    m_drafting_cancel = new QPushButton(m_drafting);
    m_drafting_cancel->setObjectName(QStringLiteral("DraftingCancelButton"));
    m_drafting_cancel->setCursor(Qt::PointingHandCursor);
    m_drafting_cancel->setFlat(true);
    connect(m_drafting_cancel, &QPushButton::clicked, this, &ItemsPanel::drafting_cancel_requested);
    row->addWidget(m_drafting_text, 1);
    row->addWidget(m_drafting_cancel);
    // Hidden explicitly, since is_drafting() reads this flag and has no other state to go by.
    m_drafting->hide();
    return m_drafting;
}

void ItemsPanel::set_drafting(bool drafting)
{
    m_drafting->setVisible(drafting);
}

bool ItemsPanel::is_drafting() const
{
    // isHidden() reports what set_drafting() chose, even while the panel itself is not on screen;
    // isVisible() would then say false.
    return !m_drafting->isHidden();
}

// Updates one card without a rebuild, so focus, scroll position and an open task section survive.
// An item without an id or without a card is ignored.
void ItemsPanel::update_item(const RoadmapItem &item)
{
    ItemCard *card = item.id ? m_cards.value(*item.id) : nullptr;
    if (!card)
        return;
    // The stored copy has to be current before the two updates below, which read minutes and the
    // done flag from it. A changed done flag can make the card appear or vanish under the filter.
    for (RoadmapItem &shown : m_items) {
        if (shown.id == item.id)
            shown = item;
    }
    card->set_item(item);
    update_header();
    update_visible_cards();
}

void ItemsPanel::set_due_reviews(int count)
{
    // Kept so that retranslate() can call this function again and build the sentence in the new
    // language; m_projection serves the same purpose.
    m_due_review_count = count;
    m_due_reviews->setVisible(count > 0);
    m_due_reviews->setText(
        count > 0 ? ls::tr(strings::REVIEW_DUE_TODAY, {{QStringLiteral("count"), ls::format_number(count)}})
                  : QString());
}

void ItemsPanel::set_projection(const pace::Projection &projection)
{
    m_projection = projection;
    const QString text = pace_text::projection_line(projection);
    m_pace->setText(text);
    // An empty line is hidden so that it takes no room in the header.
    m_pace->setVisible(!text.isEmpty());
}

QString ItemsPanel::projection_text() const
{
    return m_pace->text();
}

void ItemsPanel::on_card_toggled(qint64 item_id, bool done)
{
    // The flag is stored before anything is derived from it, so under To Do a ticked card leaves
    // the list at once. The signal goes out last, when the panel is consistent again, because the
    // owner may answer it with new data and a rebuild.
    for (RoadmapItem &item : m_items) {
        if (item.id == item_id)
            item.is_done = done;
    }
    update_header();
    update_visible_cards();
    Q_EMIT item_toggled(item_id, done);
}

// In list order, whatever the filter leaves; isHidden() reflects the choice made in
// update_visible_cards().
QList<ItemCard *> ItemsPanel::shown_cards() const
{
    QList<ItemCard *> shown;
    for (const RoadmapItem &item : m_items) {
        ItemCard *card = item.id ? m_cards.value(*item.id) : nullptr;
        if (card && !card->isHidden())
            shown.append(card);
    }
    return shown;
}

// Turns a finished drag into a request to move by a number of places, negative for up. The order
// in m_items is left alone here; the owner is expected to act on the signal.
void ItemsPanel::on_card_drag_finished(qint64 item_id, bool dropped)
{
    const QList<ItemCard *> shown = shown_cards();
    const int from = int(shown.indexOf(m_cards.value(item_id)));
    const int places = m_drag->finish(dropped);
    // Nothing is announced or requested when the card ended where it began, or when it is not
    // among the cards shown.
    if (places == 0 || from < 0)
        return;
    QString title;
    for (const RoadmapItem &item : std::as_const(m_items)) {
        if (item.id == item_id)
            title = item.title;
    }
    // The position is spoken from 1, while `from` counts from 0: a card at index 1 of 5 that moves
    // 2 places down is announced as 1 + 2 + 1 = 4 of 5.
    announce(ls::tr(strings::ITEM_CARD_MOVED_TO, {{QStringLiteral("title"), title},
                                                  {QStringLiteral("position"), from + places + 1},
                                                  {QStringLiteral("count"), int(shown.size())}}));
    Q_EMIT reorder_item_requested(item_id, places);
}

// The label never gets the focus, so a screen reader has no reason of its own to read it. The text
// is set first, then the name change is reported, and the alert asks for it to be read out.
void ItemsPanel::announce(const QString &text)
{
    m_announcer->setText(text);
    m_announcer->setAccessibleName(text);
    QAccessibleEvent changed(m_announcer, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
    QAccessibleEvent alert(m_announcer, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

QString ItemsPanel::reorder_announcement() const
{
    return m_announcer->accessibleName();
}

void ItemsPanel::set_filter(Filter filter)
{
    m_filter = filter;
    // setChecked() does not emit clicked, so this does not lead back into set_filter(). The chip
    // texts come next because their tick depends on the checked state.
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setChecked(FILTER_CHIPS[i].filter == filter);
    update_chip_texts();
    update_visible_cards();
}

// Below an hour the minutes stand alone; from 60 on they are split. 135 gives 135 / 60 = 2 hours
// and 135 % 60 = 15 minutes, and 120 shows the hours only, as the rest is 0.
QString ItemsPanel::format_total_time(int minutes)
{
    if (minutes < 60)
        return ls::format_number(minutes) + ls::tr(strings::DIALOG_ADD_ITEM_TIME_SUFFIX);
    const int h = minutes / 60;
    const int m = minutes % 60;
    QString text = ls::format_number(h) + ls::tr(strings::TIME_UNIT_HOUR_SHORT);
    if (m != 0)
        text += QLatin1Char(' ') + ls::format_number(m) + ls::tr(strings::TIME_UNIT_MINUTE_SHORT);
    return text;
}

void ItemsPanel::update_header()
{
    // A running animation would go on writing its old values over the ones set below.
    m_progress_anim->stop();
    if (m_items.isEmpty()) {
        m_badge->clear();
        m_badge->hide();
        m_progress->setRange(0, 1);
        m_progress->setValue(0);
        return;
    }
    // The badge adds up the minutes of all items, done or not, while the bar counts items: 2 done
    // of 5 fills it to 40 percent whatever their minutes.
    int total = 0;
    int done = 0;
    for (const RoadmapItem &item : std::as_const(m_items)) {
        total += item.estimated_minutes;
        done += item.is_done ? 1 : 0;
    }
    m_badge->setText(QStringLiteral("⏱ ") + format_total_time(total));
    m_badge->show();
    m_progress->setRange(0, int(m_items.size()));
    // Starts from what the bar shows now, after the new range is set, so a tick moves it on from
    // there and not from 0.
    m_progress_anim->setStartValue(m_progress->value());
    m_progress_anim->setEndValue(done);
    m_progress_anim->start();
}

// Goes by the done flags in m_items, not by the cards' own circles, so a caller has to store a
// change there first.
void ItemsPanel::update_visible_cards()
{
    QList<ItemCard *> shown;
    for (const RoadmapItem &item : std::as_const(m_items)) {
        if (!item.id)
            continue;
        ItemCard *c = m_cards.value(*item.id);
        if (!c)
            continue;
        const bool show = shown_under(m_filter, item.is_done);
        c->setVisible(show);
        if (show)
            shown.append(c);
    }
    // Up and down move among the cards shown, so the ends of the filtered list are its
    // first and last.
    for (qsizetype k = 0; k < shown.size(); ++k)
        shown[k]->set_position(k == 0, k == shown.size() - 1);
    // The empty state therefore also appears when the topic has items but the filter lets none
    // through.
    m_scroll->setVisible(!shown.isEmpty());
    m_empty->setVisible(shown.isEmpty());
}

bool ItemsPanel::shows(const RoadmapItem &item) const
{
    return shown_under(m_filter, item.is_done);
}

// A group that was deleted along with its card leaves a null pointer here and is skipped. A
// stopped entry leaves its card partly faded and with a limited height, so this is meant for cards
// that are about to go, as in both callers.
void ItemsPanel::discard_entry_animations()
{
    for (const QPointer<QParallelAnimationGroup> &group : std::as_const(m_entry_groups)) {
        if (group) {
            group->stop();
            delete group.data();
        }
    }
    m_entry_groups.clear();
}

QList<QParallelAnimationGroup *> ItemsPanel::entry_animations() const
{
    QList<QParallelAnimationGroup *> out;
    for (const QPointer<QParallelAnimationGroup> &group : m_entry_groups) {
        if (group)
            out.append(group.data());
    }
    return out;
}

void ItemsPanel::run_entry_animation(const QList<ItemCard *> &cards)
{
    m_entry_groups.clear();
    for (qsizetype k = 0; k < cards.size(); ++k) {
        ItemCard *card = cards[k];
        // The card is made transparent and flat right away, not when its group starts: the later
        // cards wait for their turn and would otherwise be seen at full size until then.
        auto *effect = new QGraphicsOpacityEffect(card);
        effect->setOpacity(0.0);
        card->setGraphicsEffect(effect);
        const int target = card->sizeHint().height();
        card->setMaximumHeight(0);

        // The group belongs to the card, so deleting the card ends its entry too.
        auto *group = new QParallelAnimationGroup(card);
        auto *fade = new QPropertyAnimation(effect, "opacity", group);
        fade->setDuration(m_timing.card_entry_ms);
        fade->setEasingCurve(QEasingCurve::OutCubic);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        auto *grow = new QPropertyAnimation(card, "maximumHeight", group);
        grow->setDuration(m_timing.card_entry_ms);
        grow->setEasingCurve(QEasingCurve::OutCubic);
        grow->setStartValue(0);
        grow->setEndValue(target);
        group->addAnimation(fade);
        group->addAnimation(grow);
        m_entry_groups.append(group);

        // The height limit was fixed when the entry began. It has to be lifted afterwards, or the
        // card could not grow when its task section opens or its title wraps onto more lines.
        connect(group, &QParallelAnimationGroup::finished, card, [this, card] {
            card->setMaximumHeight(WIDGET_SIZE_MAX);
            card->setGraphicsEffect(nullptr); // deletes the opacity effect: the list paints its shadow now
            m_card_container->update();
        });
        // Each card starts a little after the one above: with a stagger of 40 ms the fourth card
        // (k = 3) waits 120 ms. The group is the timer's context, so a group deleted in the
        // meantime is not started.
        QTimer::singleShot(int(k) * m_timing.card_stagger_ms, group, [group] { group->start(); });
    }
}

void ItemsPanel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The list margins and the button's place are given as plain left and right values, so they
    // have to be worked out again when the reading direction changes.
    if (event->type() == QEvent::LayoutDirectionChange) {
        place_list_margins();
        place_fab();
    }
}

void ItemsPanel::place_list_margins()
{
    // Room for the scroll bar on the trailing side, and below the last card for the add
    // button, which floats over the list's end.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    m_card_layout->setContentsMargins(rtl ? SCROLLBAR_GAP : 0, 0, rtl ? 0 : SCROLLBAR_GAP, LIST_END_ROOM);
}

void ItemsPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place_fab();
    // The pop plays once for each set_items(). The flag is set before the check for interface
    // effects, so switching effects on later does not bring up a pop that was left out.
    if (m_fab_popped)
        return;
    m_fab_popped = true;
    if (!QApplication::isEffectEnabled(Qt::UI_General))
        return;
    // place_fab() has just put the button at its final place. The pop starts 5 pixels in on each
    // side, 10 less in width and height, and its OutBack curve goes slightly past the full size
    // before settling.
    const QRect full = m_fab->geometry();
    m_fab_pop->stop();
    m_fab_pop->setStartValue(full.adjusted(5, 5, -5, -5));
    m_fab_pop->setEndValue(full);
    m_fab_pop->start();
}

void ItemsPanel::place_fab()
{
    // The animation holds start and end places from before the resize and would move the button
    // back there.
    if (m_fab_pop->state() == QAbstractAnimation::Running)
        m_fab_pop->stop();
    // At the trailing corner: bottom left in a right-to-left language, away from the
    // cards' tick circles there.
    const int x = layoutDirection() == Qt::RightToLeft ? FAB_MARGIN : qMax(0, width() - FAB_SIZE - FAB_MARGIN);
    // The lower bound of 0 keeps the button's top left corner inside a panel smaller than the
    // button and its margin.
    m_fab->setGeometry(x, qMax(0, height() - FAB_SIZE - FAB_MARGIN), FAB_SIZE, FAB_SIZE);
    m_fab->raise();
}

QString ItemsPanel::topic_color() const
{
    // The colour goes into a style sheet: only a colour Qt can read is used there.
    const QColor parsed = theme::color(m_topic_color);
    // name() writes the colour anew as #rrggbb, so it is never the topic's own text that ends up
    // in the style sheet.
    return parsed.isValid() ? parsed.name() : m_colors.primary;
}

// Without an argument the theme is asked for the current mode. A topic's own colour survives a
// theme change; only the default follows the new palette, and it has to be read after m_colors is
// replaced.
void ItemsPanel::restyle(std::optional<bool> is_dark)
{
    const bool had_default_color = !m_topic;
    m_colors = theme::colors_for(is_dark.value_or(theme::resolve_is_dark()));
    if (had_default_color)
        m_topic_color = m_colors.primary;
    restyle_progress();
}

void ItemsPanel::restyle_progress()
{
    // The fill differs from topic to topic, so the bar carries its own style sheet, which is
    // written again when the topic or the theme changes.
    m_progress->setStyleSheet(QStringLiteral("QProgressBar#TopicProgressBar { background-color: %1; border: none; "
                                             "border-radius: 3px; }\n"
                                             "QProgressBar#TopicProgressBar::chunk { background-color: %2; "
                                             "border-radius: 3px; }")
                                  .arg(m_colors.surface_container_highest, topic_color()));
}

void ItemsPanel::update_chip_texts()
{
    // The application style sheet draws the chosen chip filled; its text gains a tick.
    for (int i = 0; i < m_chips.size(); ++i) {
        const QString label = ls::tr(FILTER_CHIPS[i].key);
        m_chips[i]->setText(m_chips[i]->isChecked() ? QStringLiteral("✓ ") + label : label);
    }
}

void ItemsPanel::retranslate()
{
    // These two build their sentences again from the stored values. A topic's name is data and
    // stays as it is; only the placeholder shown without a topic is translated.
    set_projection(m_projection);
    set_due_reviews(m_due_review_count);
    if (!m_topic) {
        m_name->setText(ls::tr(strings::ITEMS_PANEL_SELECT_TOPIC_PLACEHOLDER));
    } else {
        const QString category = categories::category_label(m_topic->category);
        m_category->setText(category);
        m_category->setVisible(!category.isEmpty());
    }
    m_empty_text->setText(ls::tr(strings::ITEMS_PANEL_EMPTY_STATE));
    m_empty_sub->setText(ls::tr(strings::ITEMS_PANEL_EMPTY_STATE_CTA));
    m_empty_button->setText(QStringLiteral("+ ") + ls::tr(strings::ITEMS_PANEL_ADD_ITEM_CTA));
    m_fab->setAccessibleName(ls::tr(strings::ITEMS_PANEL_ADD_ITEM_CTA));
    m_fab->setToolTip(m_fab->accessibleName() + QStringLiteral(" (") +
                      m_add_shortcut->key().toString(QKeySequence::NativeText) + QLatin1Char(')'));
    m_drafting_text->setText(ls::tr(strings::ITEMS_PANEL_DRAFTING));
    m_drafting_cancel->setText(ls::tr(strings::DIALOG_BTN_CANCEL));
    update_chip_texts();
    // update_header() would set the same text, but it would also restart the progress animation,
    // so the total is added up here. Without items the badge stays hidden and needs no text.
    if (!m_items.isEmpty())
        m_badge->setText(QStringLiteral("⏱ ") + format_total_time([this] {
                             int total = 0;
                             for (const RoadmapItem &item : std::as_const(m_items))
                                 total += item.estimated_minutes;
                             return total;
                         }()));
}
