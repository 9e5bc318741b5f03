/*
 * Shows today's minutes against each topic's budget next to a calendar grid of past activity.
 * PaceStrip keeps the last summary and rebuild() turns it into either the offer button or the two
 * cards, passing minutes and steps on to the grid. ActivityGrid maps dates to cells and back
 * through first_day(), so painting and tooltips agree on the layout. A locale change runs the
 * strip's texts and rows again, since numbers are formatted while the rows are built.
 */
#include "views/pace_cards.h"

#include "locale_service.h"
#include "string_keys.h"
#include "theme/theme.h"
#include "views/topic_list_widget.h"
#include "widgets/labels.h"
#include "widgets/toggles.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace ls = locale_service;

// ---------------------------------------------------------------- texts

namespace pace_text {

// Joins up to three parts: the status, the days left and the finish date. Without a budget the
// line is empty, whatever the other fields hold.
QString projection_line(const pace::Projection &projection)
{
    const auto days = [](int n) { return QVariantHash{{QStringLiteral("days"), n}}; };
    QStringList parts;
    switch (projection.status) {
    case pace::Status::NoBudget:
        return {};
    case pace::Status::OnTrack:
        parts.append(ls::tr(strings::PACE_ON_TRACK));
        break;
    case pace::Status::Behind:
        parts.append(ls::tr(strings::PACE_BEHIND, days(projection.days)));
        break;
    case pace::Status::Ahead:
        parts.append(ls::tr(strings::PACE_AHEAD, days(projection.days)));
        break;
    }
    // With zero days left neither the count nor the finish date is added, so only the status
    // remains.
    if (projection.days_left > 0) {
        parts.append(ls::tr(strings::PACE_DAYS_LEFT, days(projection.days_left)));
        parts.append(ls::tr(strings::PACE_FINISH, {{QStringLiteral("date"), ls::format_date(projection.finish)}}));
    }
    // The Arabic and Persian zeros are dots themselves: there a middle dot between two
    // numbers would read as one more digit, and the Arabic comma parts them instead.
    const QString zero = ls::current_qlocale().zeroDigit();
    const bool dot_zero = zero == QStringLiteral("\u0660") || zero == QStringLiteral("\u06F0");
    return parts.join(dot_zero ? QStringLiteral("\u060C ") : QStringLiteral(" · "));
}

} // namespace pace_text

// ---------------------------------------------------------------- ActivityGrid

ActivityGrid::ActivityGrid(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ActivityGrid"));
    setFixedSize(sizeHint());
}

ActivityGrid::~ActivityGrid() = default;

QSize ActivityGrid::sizeHint() const
{
    // Each row or column of n cells has n - 1 gaps, so the trailing gap is taken off. With a cell
    // of 10 and a gap of 3, for example, the height would be 7 * 13 - 3 = 88.
    return {WEEKS * (CELL + GAP) - GAP, 7 * (CELL + GAP) - GAP};
}

void ActivityGrid::set_data(const QDate &today, const QMap<QDate, int> &minutes, int daily_total)
{
    m_today = today;
    m_minutes = minutes;
    m_daily_total = daily_total;
    update();
}

void ActivityGrid::set_reviews(const QMap<QDate, int> &reviews)
{
    // Equal data returns early and saves a repaint.
    if (reviews == m_reviews)
        return;
    m_reviews = reviews;
    update();
}

// Days missing from the maps read as 0, so an idle day still gets a full first line. The line
// about reviews appears only when there were some.
QString ActivityGrid::tool_tip(const QDate &day) const
{
    QString text =
        ls::format_date(day) + QStringLiteral(": ") + ls::format_number(m_minutes.value(day)) +
        ls::tr(strings::DIALOG_ADD_ITEM_TIME_SUFFIX) + QStringLiteral(" · ") +
        ls::tr(strings::PACE_DAY_STEPS_DONE, {{QStringLiteral("count"), ls::format_number(m_steps_done.value(day))}});
    if (const int reviewed = m_reviews.value(day); reviewed > 0)
        text += QLatin1Char('\n') +
                ls::tr(strings::ACTIVITY_REVIEWS_DONE, {{QStringLiteral("count"), ls::format_number(reviewed)}});
    return text;
}

// The date in the grid's first cell, from which cell_rect() and day_at() both count. It is a null
// date until set_data() has supplied a valid today.
QDate ActivityGrid::first_day() const
{
    if (!m_today.isValid())
        return {};
    const int first_weekday = int(ls::current_qlocale().firstDayOfWeek());
    // Days since the week began, 0 to 6. For a Wednesday (3) in a locale whose week starts on
    // Sunday (7) this is (3 - 7 + 7) % 7 = 3. Adding 7 keeps the left side from going negative,
    // where % would give a negative remainder.
    const int into_week = (m_today.dayOfWeek() - first_weekday + 7) % 7;
    // Going back to the start of this week and then WEEKS - 1 whole weeks puts the current week in
    // the last column.
    return m_today.addDays(-into_week - 7 * (WEEKS - 1));
}

// Columns are weeks and rows are weekdays: a day 9 days after the first lands in column 1, row 2.
// Days outside the grid, future ones included, give a null rectangle.
QRect ActivityGrid::cell_rect(const QDate &day) const
{
    const QDate first = first_day();
    if (!first.isValid() || day < first || day > m_today)
        return {};
    const qint64 offset = first.daysTo(day);
    int column = int(offset / 7);
    // Right-to-left layouts mirror the columns, so the newest week is at the left; day_at() must
    // apply the same mirroring.
    if (layoutDirection() == Qt::RightToLeft)
        column = WEEKS - 1 - column;
    return {column * (CELL + GAP), int(offset % 7) * (CELL + GAP), CELL, CELL};
}

// The inverse of cell_rect(): a null date means that the point is on no drawn cell.
QDate ActivityGrid::day_at(const QPoint &pos) const
{
    const QDate first = first_day();
    // Negative coordinates must be refused before dividing, because integer division rounds toward
    // zero and would put -3 in column 0.
    if (!first.isValid() || pos.x() < 0 || pos.y() < 0)
        return {};
    int column = pos.x() / (CELL + GAP);
    const int row = pos.y() / (CELL + GAP);
    // A remainder of CELL or more lies in the gap after a cell, which belongs to no day.
    if (column >= WEEKS || row >= 7 || pos.x() % (CELL + GAP) >= CELL || pos.y() % (CELL + GAP) >= CELL)
        return {};
    if (layoutDirection() == Qt::RightToLeft)
        column = WEEKS - 1 - column;
    const QDate day = first.addDays(column * 7 + row);
    // The current week's column can reach past today, and those later days have no cell.
    return day <= m_today ? day : QDate();
}

void ActivityGrid::paintEvent(QPaintEvent *)
{
    const bool dark = theme::resolve_is_dark();
    const theme::Palette &c = theme::colors_for(dark);
    const QColor empty = theme::color(dark ? c.surface_container_highest : c.surface_container_high);
    const QColor full = theme::color(c.primary);
    // Dark mode starts its shades brighter, so the first level stands off the dark card.
    static constexpr double LIGHT_LEVELS[] = {0.0, 0.3, 0.5, 0.75, 1.0};
    static constexpr double DARK_LEVELS[] = {0.0, 0.4, 0.6, 0.8, 1.0};
    // Blends each channel linearly from the empty colour to the primary one. At level 2 in light
    // mode t is 0.5, so a channel going from 0.2 to 0.8 becomes 0.5. The level indexes a table of
    // five and must stay within 0 to 4.
    const auto shade = [&](int level) {
        const double t = (dark ? DARK_LEVELS : LIGHT_LEVELS)[level];
        return QColor::fromRgbF(float(empty.redF() + (full.redF() - empty.redF()) * t),
                                float(empty.greenF() + (full.greenF() - empty.greenF()) * t),
                                float(empty.blueF() + (full.blueF() - empty.blueF()) * t));
    };

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QDate first = first_day();
    if (!first.isValid())
        return;
    for (QDate day = first; day <= m_today; day = day.addDays(1)) {
        const int level = pace::shade(m_minutes.value(day), m_daily_total);
        // A day with reviews but no shade from its minutes is raised to level 1, so it doesn't
        // look idle. Reviews never deepen a day that already has a shade.
        painter.setBrush(shade(level == 0 && m_reviews.value(day) > 0 ? 1 : level));
        painter.drawRoundedRect(QRectF(cell_rect(day)), 2.5, 2.5);
    }
    if (m_today.isValid()) {
        // Today wears a ring, so the place of the streak's end is easy to find.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(theme::color(c.on_surface_variant), 1.0));
        // The pen is centred on the outline, so moving it in by half its 1 px width keeps the ring
        // inside the cell.
        painter.drawRoundedRect(QRectF(cell_rect(m_today)).adjusted(0.5, 0.5, -0.5, -0.5), 2.5, 2.5);
    }
}

bool ActivityGrid::event(QEvent *event)
{
    // The tip depends on the cell under the pointer, so it is made on request instead of being set
    // once on the widget.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QDate day = day_at(help->pos());
        if (day.isValid()) {
            // Passing the cell's rectangle makes the tip vanish once the pointer leaves that day.
            QToolTip::showText(help->globalPos(), plain_tool_tip(tool_tip(day)), this, cell_rect(day));
        } else {
            QToolTip::hideText();
            // Ignoring the event lets Qt offer the tooltip request to the parent widget.
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

// ---------------------------------------------------------------- PaceStrip

namespace {

QLabel *plain(const char *name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

QString minutes_text(int minutes)
{
    return ls::format_number(minutes) + ls::tr(strings::DIALOG_ADD_ITEM_TIME_SUFFIX);
}

} // namespace

// Members are initialised in declaration order, and later ones use m_cards and the two card frames
// as parents, so those must stay declared before their children. m_today_rows starts without a
// parent and gets one when it is added to the today card's layout.
PaceStrip::PaceStrip(QWidget *parent)
    : QWidget(parent), m_offer(new QPushButton(this)), m_cards(new QWidget(this)), m_today_card(new QFrame(m_cards)),
      m_today_title(plain("TodayTitle", m_today_card)), m_today_rows(new QVBoxLayout),
      m_activity_card(new QFrame(m_cards)), m_activity_title(plain("ActivityTitle", m_activity_card)),
      m_grid(new ActivityGrid(m_activity_card)), m_streak(plain("StreakLabel", m_activity_card))
{
    setObjectName(QStringLiteral("PaceStrip"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    m_offer->setObjectName(QStringLiteral("TodaySetBudget"));
    m_offer->setFlat(true);
    m_offer->setCursor(Qt::PointingHandCursor);
    connect(m_offer, &QPushButton::clicked, this, &PaceStrip::budget_requested);
    root->addWidget(m_offer, 0, Qt::AlignLeading);

    auto *cards = new QHBoxLayout(m_cards);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(16);
    root->addWidget(m_cards);

    m_today_card->setObjectName(QStringLiteral("TodayCard"));
    auto *today = new QVBoxLayout(m_today_card);
    today->setContentsMargins(18, 14, 18, 14);
    today->setSpacing(8);
    today->addWidget(m_today_title);
    m_today_rows->setSpacing(10);
    today->addLayout(m_today_rows);
    today->addStretch(1);
    // Stretch 1 here against 0 for the activity card gives all spare width to the today card, as
    // the grid has a fixed size.
    cards->addWidget(m_today_card, 1);

    m_activity_card->setObjectName(QStringLiteral("ActivityCard"));
    auto *activity = new QVBoxLayout(m_activity_card);
    activity->setContentsMargins(18, 14, 18, 14);
    activity->setSpacing(8);
    activity->addWidget(m_activity_title);
    activity->addWidget(m_grid);
    activity->addWidget(m_streak);
    activity->addStretch(1);
    cards->addWidget(m_activity_card, 0);

    retranslate();
    rebuild();
    connect(ls::locale_changed(), &ls::LocaleChanged::changed, this, [this] {
        retranslate();
        rebuild();
    });
}

PaceStrip::~PaceStrip() = default;

void PaceStrip::retranslate()
{
    m_offer->setText(QStringLiteral("⏱ ") + ls::tr(strings::TIP_DAILY_TIME_BUDGET_TITLE));
    m_today_title->setText(ls::tr(strings::HOME_TODAY_TITLE));
    m_activity_title->setText(ls::tr(strings::HOME_ACTIVITY_TITLE));
}

void PaceStrip::set_summary(const PaceSummary &summary)
{
    m_summary = summary;
    rebuild();
}

// Recreates the rows from m_summary on every call instead of updating them in place, so no pointer
// to a row's widgets may be kept across calls.
void PaceStrip::rebuild()
{
    while (QLayoutItem *row = m_today_rows->takeAt(0)) {
        if (QWidget *w = row->widget()) {
            // deleteLater() waits for the event loop, so the old row is hidden at once. Deleting
            // directly would be dangerous when a slot of item_toggled leads back here while the
            // tick is still emitting.
            w->hide();
            w->deleteLater();
        }
        // takeAt() hands over the layout item, and deleting that doesn't delete its widget.
        delete row;
    }
    const bool budgeted = !m_summary.today.isEmpty();
    // The offer and the cards are never shown together; with no topics and no offer, both are
    // hidden.
    m_offer->setVisible(!budgeted && m_summary.offer_budget);
    m_cards->setVisible(budgeted);
    // The grid and the streak keep their former values here, unseen because their parent is
    // hidden.
    if (!budgeted)
        return;

    for (const PaceSummary::TodayTopic &entry : std::as_const(m_summary.today)) {
        auto *block = new QWidget(m_today_card);
        block->setObjectName(QStringLiteral("TodayTopic"));
        auto *rows = new QVBoxLayout(block);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(4);

        auto *head = new QHBoxLayout;
        head->setSpacing(8);
        QLabel *dot = plain("TodayTopicDot", block);
        dot->setText(QStringLiteral("●"));
        // The topic's own colour, which no shared rule knows.
        dot->setStyleSheet(QStringLiteral("color: %1;").arg(TopicRow::safe_color(entry.topic.color)));
        auto *name = new ElidedLabel(entry.topic.name, block);
        name->setObjectName(QStringLiteral("TodayTopicName"));
        QLabel *amount = plain("TodayTopicMinutes", block);
        // The text gives the real minutes even above the budget, while the bar below stops at
        // full.
        amount->setText(ls::format_number(entry.done_today) + QStringLiteral(" / ") + minutes_text(entry.budget));
        head->addWidget(dot);
        head->addWidget(name, 1);
        head->addWidget(amount);
        rows->addLayout(head);

        auto *bar = new QProgressBar(block);
        bar->setObjectName(QStringLiteral("TodayBar"));
        bar->setTextVisible(false);
        bar->setFixedHeight(4);
        // A range of 0 to 0 would turn the bar into a busy indicator, so the maximum is at least
        // 1. A budget of 0 then shows an empty bar.
        bar->setRange(0, qMax(1, entry.budget));
        // QProgressBar ignores a value outside its range, so 50 minutes done of 30 must be cut to
        // 30 to show as full.
        bar->setValue(qMin(entry.done_today, entry.budget));
        rows->addWidget(bar);

        for (const RoadmapItem &item : entry.items) {
            auto *line = new QHBoxLayout;
            line->setSpacing(10);
            // The state is given to the constructor, before toggled is connected, so building a
            // row emits no item_toggled.
            auto *tick = new AppleCheckCircle(item.is_done, block);
            tick->setObjectName(QStringLiteral("TodayItemTick"));
            tick->setAccessibleName(item.title);
            // An item without an id is reported as -1. The id is captured by value, because
            // m_summary may be replaced while the tick still exists.
            const qint64 id = item.id.value_or(-1);
            connect(tick, &AppleCheckCircle::toggled, this, [this, id](bool done) { Q_EMIT item_toggled(id, done); });
            auto *title = new ElidedLabel(item.title, block);
            title->setObjectName(QStringLiteral("TodayItemTitle"));
            // A dynamic property that style sheet selectors can match, set before the label is
            // first shown.
            title->setProperty("done", item.is_done);
            QLabel *minutes = plain("TodayItemMinutes", block);
            minutes->setText(minutes_text(item.estimated_minutes));
            line->addWidget(tick);
            line->addWidget(title, 1);
            line->addWidget(minutes);
            rows->addLayout(line);
        }
        m_today_rows->addWidget(block);
    }

    m_grid->set_steps_done(m_summary.steps_done);
    m_grid->set_data(m_summary.today_date, m_summary.minutes, m_summary.daily_total);
    m_streak->setText(ls::tr(strings::HOME_STREAK, {{QStringLiteral("days"), m_summary.streak}}));
}
