/*
 * Shows the unfinished topics as a grid of cards, below a tip banner, the pace strip, the review
 * line and the heading with its filter chips. set_data counts the items of each topic and stores
 * the results as entries; rebuild_grid turns the entries that pass the filter into new cards, so a
 * change of data, filter or language replaces the cards instead of updating them. Clicks on cards
 * and requests from the strips are passed on as signals. The scroll area and the empty state share
 * one place, and one of them is shown at a time after a rebuild.
 */
#include "views/home_view.h"

#include "locale_service.h"
#include "string_keys.h"
#include "views/pace_cards.h"
#include "views/review_queue_line.h"
#include "views/tip_banner.h"
#include "views/topic_list_widget.h"
#include "widgets/card_shadow_surface.h"
#include "widgets/circular_progress.h"
#include "widgets/flow_layout.h"
#include "widgets/focus_ring.h"
#include "widgets/labels.h"

#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

// ---------------------------------------------------------------- TopicCard

TopicCard::TopicCard(const Topic &topic, int done, int total, QWidget *parent)
    : QFrame(parent), m_topic_id(topic.id.value_or(-1)), m_color(TopicRow::safe_color(topic.color)),
      m_name(new ElidedLabel(topic.name, this)), m_dot(new QLabel(QStringLiteral("●"), this)),
      m_ring(new CircularProgressRing(RING_DIAMETER, RING_STROKE, true, m_color, this)), m_count(new QLabel(this))
{
    setObjectName(QStringLiteral("TopicCard"));
    // The size does not depend on the content, so a long name is elided instead of widening the
    // card.
    setFixedSize(WIDTH, HEIGHT);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover, true);
    // A Tab stop; Return or Space opens the topic.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(topic.name);

    // Its drop shadow (blur 14, 3 px down, black at alpha 22) is painted by the grid.

    m_dot->setObjectName(QStringLiteral("TopicCardDot"));
    m_name->setObjectName(QStringLiteral("TopicCardName"));
    m_name->setToolTip(plain_tool_tip(topic.name));
    m_count->setObjectName(QStringLiteral("TopicCardCount"));
    m_count->setTextFormat(Qt::PlainText);
    m_count->setAlignment(Qt::AlignCenter);
    // A topic without items shows the empty-state text instead of "0/0".
    m_count->setText(total > 0 ? QStringLiteral("%1/%2 %3")
                                     .arg(locale_service::format_number(done), locale_service::format_number(total),
                                          locale_service::tr(strings::STATUS_DONE))
                               : locale_service::tr(strings::ITEMS_PANEL_EMPTY_STATE));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(10);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(m_dot);
    header->addWidget(m_name, 1);
    layout->addLayout(header);
    layout->addStretch(1);
    auto *ring_row = new QHBoxLayout;
    ring_row->addStretch(1);
    ring_row->addWidget(m_ring);
    ring_row->addStretch(1);
    layout->addLayout(ring_row);
    layout->addStretch(1);
    layout->addWidget(m_count);

    // The dot wears the topic's own colour, which no shared rule knows.
    m_dot->setStyleSheet(QStringLiteral("color: %1;").arg(m_color));

    // The check on total avoids dividing by zero; 3 of 8 done sets the ring to 0.375.
    m_ring->set_progress(total > 0 ? double(done) / double(total) : 0.0, true);
    // Both texts are copied from the count label, so they must come after its setText. A new count
    // means a new card, so they do not drift apart.
    m_ring->setAccessibleName(m_count->text());
    setAccessibleDescription(m_count->text());
}

void TopicCard::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // The keypad's Enter carries KeypadModifier, which is masked out so that it counts as a plain
    // key. With Shift, Ctrl or Alt held the key goes to the base class.
    if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
        (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        Q_EMIT clicked(m_topic_id);
        return;
    }
    QFrame::keyPressEvent(event);
}

void TopicCard::paintEvent(QPaintEvent *event)
{
    // The frame is painted first, so the focus ring lies on top of it.
    QFrame::paintEvent(event);
    QPainter painter(this);
    focus_ring::paint(this, painter, 16.0); // theme::SHAPE_LARGE, the card's corners
}

TopicCard::~TopicCard() = default;

QString TopicCard::count_text() const
{
    return m_count->text();
}

void TopicCard::mousePressEvent(QMouseEvent *event)
{
    // The card is still used after the signal, so a slot must not delete it directly. rebuild_grid
    // meets this by calling deleteLater.
    if (event->button() == Qt::LeftButton)
        Q_EMIT clicked(m_topic_id);
    QFrame::mousePressEvent(event);
}

// ---------------------------------------------------------------- HomeView

HomeView::HomeView(QWidget *parent)
    : QWidget(parent), m_root(new QVBoxLayout(this)), m_pace(new PaceStrip(this)), m_review(new ReviewQueueLine(this)),
      m_title(new QLabel(this)), m_chip_all(new QPushButton(this)), m_chip_in_progress(new QPushButton(this)),
      m_scroll(new QScrollArea(this)),
      // The cards' corners are theme::SHAPE_LARGE (16 px).
      m_grid(
          new CardShadowSurface({.blur_radius = 14, .offset_y = 3, .color = QColor(0, 0, 0, 22), .corner_radius = 16})),
      m_flow(new FlowLayout(m_grid, 16, 16)), m_empty(new QWidget(this)),
      m_empty_icon(new QLabel(QStringLiteral("🎉"), m_empty)), m_empty_text(new QLabel(m_empty))
{
    setObjectName(QStringLiteral("HomeView"));
    setAttribute(Qt::WA_StyledBackground, true);

    m_root->setContentsMargins(32, 28, 32, 24);
    m_root->setSpacing(16);

    m_root->addWidget(m_pace);
    m_pace->hide(); // until the session's pace is known
    connect(m_pace, &PaceStrip::item_toggled, this, &HomeView::today_item_toggled);
    connect(m_pace, &PaceStrip::budget_requested, this, &HomeView::budget_requested);
    m_root->addWidget(m_review); // hidden until a step is due
    connect(m_review, &ReviewQueueLine::review_requested, this, &HomeView::review_requested);

    auto *heading = new QHBoxLayout;
    m_title->setObjectName(QStringLiteral("HomeTitle"));
    m_title->setTextFormat(Qt::PlainText);
    heading->addWidget(m_title);
    heading->addStretch(1);
    m_chip_all->setObjectName(QStringLiteral("FilterAllChip"));
    m_chip_in_progress->setObjectName(QStringLiteral("FilterInProgressChip"));
    for (QPushButton *chip : {m_chip_all, m_chip_in_progress}) {
        chip->setCheckable(true);
        chip->setFixedHeight(32);
        chip->setCursor(Qt::PointingHandCursor);
        heading->addWidget(chip);
    }
    heading->setSpacing(8);
    // All is the starting choice. The other chip stays hidden until set_data finds a listed topic
    // with something done.
    m_chip_all->setChecked(true);
    m_chip_in_progress->hide();
    // A checkable button has already flipped itself when clicked arrives; choose_filter then sets
    // both chips, so a press on the chosen one leaves it checked.
    connect(m_chip_all, &QPushButton::clicked, this, [this] { choose_filter(Filter::All); });
    connect(m_chip_in_progress, &QPushButton::clicked, this, [this] { choose_filter(Filter::InProgress); });
    m_root->addLayout(heading);

    m_scroll->setObjectName(QStringLiteral("HomeGridScroll"));
    m_scroll->setFocusPolicy(Qt::NoFocus); // the cards are the Tab stops; the grid scrolls to each
    // The grid takes the viewport's width, which the flow layout wraps its cards to, so there is
    // no need for sideways scrolling.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_grid->setObjectName(QStringLiteral("HomeGrid"));
    // Room for the cards' shadows, which a scroll area would otherwise clip.
    m_flow->setContentsMargins(2, 2, 4, 6);
    // The grid was made without a parent; the scroll area takes ownership of it here.
    m_scroll->setWidget(m_grid);
    m_root->addWidget(m_scroll, 1);

    m_empty->setObjectName(QStringLiteral("HomeEmptyState"));
    auto *empty_layout = new QVBoxLayout(m_empty);
    empty_layout->setAlignment(Qt::AlignCenter);
    empty_layout->setSpacing(12);
    m_empty_icon->setObjectName(QStringLiteral("HomeEmptyIcon"));
    m_empty_icon->setAlignment(Qt::AlignCenter);
    m_empty_text->setObjectName(QStringLiteral("HomeEmptyText"));
    m_empty_text->setTextFormat(Qt::PlainText);
    m_empty_text->setAlignment(Qt::AlignCenter);
    m_empty_text->setWordWrap(true);
    empty_layout->addWidget(m_empty_icon, 0, Qt::AlignHCenter);
    empty_layout->addWidget(m_empty_text, 0, Qt::AlignHCenter);
    m_empty->hide();
    // Has the same stretch as the scroll area and takes over its room when there are no cards.
    m_root->addWidget(m_empty, 1);

    set_tip_banner(new TipBanner);

    retranslate();
    // Cards fix their translated text and formatted numbers when they are built, so a language
    // change needs new ones.
    connect(locale_service::locale_changed(), &locale_service::LocaleChanged::changed, this, [this] {
        retranslate();
        rebuild_grid();
    });
}

HomeView::~HomeView() = default;

void HomeView::set_due_reviews(int count)
{
    m_review->set_count(count);
}

// Puts the banner at the top of the page and disposes of the one before it; null just removes the
// old one. A widget that is not a TipBanner is shown too, but has no signals connected.
void HomeView::set_tip_banner(QWidget *banner)
{
    // Setting the same banner again must not delete it or connect its signals twice.
    if (m_tip_banner == banner)
        return;
    if (m_tip_banner) {
        m_root->removeWidget(m_tip_banner);
        // Deferred, since the call may come from one of the old banner's own signals.
        m_tip_banner->deleteLater();
    }
    m_tip_banner = banner;
    if (banner)
        m_root->insertWidget(0, banner);
    if (auto *tips = qobject_cast<TipBanner *>(banner)) {
        connect(tips, &TipBanner::tip_dismissed, this, &HomeView::tip_dismissed);
        // The budget tip leads to where a budget is set.
        connect(tips, &TipBanner::tip_action_requested, this, &HomeView::budget_requested);
    }
}

// The ids are passed on and not kept here, so a banner installed later has to be given them again.
// Without a TipBanner the call does nothing.
void HomeView::set_dismissed_tip_ids(const QSet<QString> &ids)
{
    if (auto *banner = qobject_cast<TipBanner *>(m_tip_banner.data()))
        banner->set_dismissed_tip_ids(ids);
}

void HomeView::set_pace(const PaceSummary &summary)
{
    m_pace->set_summary(summary);
    // The strip shows when there is something for today or a budget to offer; with neither it
    // takes no room.
    m_pace->setVisible(!summary.today.isEmpty() || summary.offer_budget);
}

void HomeView::retranslate()
{
    m_title->setText(locale_service::tr(strings::TOPICS_HEADING));
    m_empty_text->setText(locale_service::tr(strings::HOME_EMPTY_STATE));
    label_chips();
}

// Reads the checked states, so it must run after a change to them, as well as after a change of
// language.
void HomeView::label_chips()
{
    // The chosen chip's look comes from the style sheet (:checked); its text carries a tick.
    const struct
    {
        QPushButton *chip;
        const char *key;
    } chips[] = {{m_chip_all, strings::FILTER_ALL}, {m_chip_in_progress, strings::FILTER_IN_PROGRESS}};
    for (const auto &[chip, key] : chips) {
        const QString label = locale_service::tr(key);
        chip->setText(chip->isChecked() ? QStringLiteral("✓ ") + label : label);
    }
}

void HomeView::set_data(const QList<Topic> &topics, const QList<RoadmapItem> &items)
{
    // Counting in one pass over the items avoids searching them again for each topic. A topic id
    // seen for the first time starts at (0, 0); items of a topic that is not listed are counted
    // but never looked up.
    QHash<qint64, QPair<int, int>> counts; // topic id → (done, total)
    for (const RoadmapItem &item : items) {
        auto &count = counts[item.topic_id];
        count.second += 1;
        if (item.is_done)
            count.first += 1;
    }

    m_entries.clear();
    bool any_started = false;
    for (const Topic &topic : topics) {
        // A topic without an id has no items to match and nothing to report when clicked.
        if (!topic.id)
            continue;
        // A topic without items gets 0 of 0 and stays listed, because the test for finished asks
        // for a total above 0; 3 of 3 is dropped.
        const auto [done, total] = counts.value(*topic.id, qMakePair(0, 0));
        if (total > 0 && done == total)
            continue; // finished: nothing left to open it for
        m_entries.append({topic, done, total});
        // Only listed topics count: with one at 3 of 3 and one at 0 of 4 nothing is started, and
        // the chip stays hidden.
        any_started = any_started || done > 0;
    }

    m_chip_in_progress->setVisible(any_started);
    // With nothing started, the in-progress filter would show an empty grid while its chip is
    // hidden, so the choice falls back to All. These are the steps of choose_filter without its
    // rebuild, which follows below in either case.
    if (!any_started && m_filter == Filter::InProgress) {
        m_filter = Filter::All;
        m_chip_all->setChecked(true);
        m_chip_in_progress->setChecked(false);
        label_chips();
    }
    rebuild_grid();
}

// Reads the layout rather than the grid's children, so replaced cards that still await deletion
// are not listed. The pointers hold only until the next rebuild.
QList<TopicCard *> HomeView::cards() const
{
    QList<TopicCard *> out;
    for (int i = 0; i < m_flow->count(); ++i) {
        if (auto *card = qobject_cast<TopicCard *>(m_flow->itemAt(i)->widget()))
            out.append(card);
    }
    return out;
}

void HomeView::choose_filter(Filter filter)
{
    m_filter = filter;
    // setChecked does not emit clicked, so setting the chips here does not call this method again.
    m_chip_all->setChecked(filter == Filter::All);
    m_chip_in_progress->setChecked(filter == Filter::InProgress);
    label_chips();
    rebuild_grid();
}

// Replaces the cards with new ones for the entries that pass the filter, in the order of the
// topics given to set_data.
void HomeView::rebuild_grid()
{
    while (QLayoutItem *item = m_flow->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // deleteLater works only once control is back in the event loop; until then an old
            // card would stay visible among the new ones.
            w->hide();
            w->deleteLater();
        }
        // takeAt gives up ownership of the layout item, and deleting the item does not delete its
        // widget.
        delete item;
    }

    int added = 0;
    for (const Entry &entry : std::as_const(m_entries)) {
        if (m_filter == Filter::InProgress && entry.done <= 0)
            continue;
        auto *card = new TopicCard(entry.topic, entry.done, entry.total, m_grid);
        connect(card, &TopicCard::clicked, this, &HomeView::topic_selected);
        m_flow->addWidget(card);
        // A child added to a parent that is already visible stays hidden until it is shown.
        card->show();
        ++added;
    }
    // Lays the cards out now instead of at the next event-loop pass, so their positions are right
    // when this returns.
    m_flow->invalidate();
    m_flow->activate();

    m_scroll->setVisible(added > 0);
    // Covers both a list with no topics and one where they are all finished.
    m_empty->setVisible(added == 0);
}
