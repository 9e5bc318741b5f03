/*
 * Shows the topics as a scrolling list of rows, with buttons for adding and importing above it and
 * an invitation in its place when there are none. A row knows only its topic's id and look, and
 * reports clicks, edits and deletions by signal. The list moves the highlight and passes the
 * requests on without changing any topic itself. set_topics() builds every row anew, and the
 * selection survives because it is kept as an id in m_active_id rather than as a row. New rows
 * start with their notification dot hidden, and rows_rebuilt tells when they can be given their
 * state again.
 */
#include "views/topic_list_widget.h"

#include "categories.h"
#include "locale_service.h"
#include "string_keys.h"
#include "widgets/focus_ring.h"
#include "widgets/labels.h"

#include <QColor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStyleOption>
#include <QVBoxLayout>

// ---------------------------------------------------------------- TopicRow

TopicRow::TopicRow(const Topic &topic, QWidget *parent)
    : QWidget(parent), m_topic_id(topic.id.value_or(-1)), m_color(safe_color(topic.color)),
      m_colors(theme::colors_for(theme::resolve_is_dark())), m_dot(new QLabel(QStringLiteral("●"), this)),
      m_name(new ElidedLabel(topic.name, this)), m_notif_dot(new QLabel(this))
{
    // A topic without an id would carry -1 here, but set_topics() makes no row for one.
    setObjectName(QStringLiteral("TopicRow"));
    setFixedHeight(HEIGHT);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the row when the pointer enters or leaves, which paintEvent() relies on
    // because it picks its background by underMouse().
    setAttribute(Qt::WA_Hover, true);
    // A Tab stop: Return or Space opens the topic, F2 edits, Delete deletes, the menu key
    // shows the row's menu.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(topic.name);
    // The request comes with a position inside the row, while a menu opens at a screen position,
    // hence the mapping.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { show_menu(mapToGlobal(pos)); });

    m_dot->setObjectName(QStringLiteral("TopicRowIcon"));
    m_dot->setFixedSize(20, 20);
    m_dot->setAlignment(Qt::AlignCenter);

    m_name->setObjectName(QStringLiteral("TopicRowName"));
    m_name->setTextFormat(Qt::PlainText);
    // With no minimum and an ignored size hint, a long name is elided within the row instead of
    // making it wider.
    m_name->setMinimumWidth(0);
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    m_notif_dot->setObjectName(QStringLiteral("NotifDot"));
    m_notif_dot->setFixedSize(8, 8);
    m_notif_dot->hide();

    if (topic.category && !topic.category->isEmpty())
        setToolTip(categories::category_label(topic.category));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 8, 12, 8);
    layout->setSpacing(12);
    layout->addWidget(m_dot);
    layout->addWidget(m_name, 1);
    layout->addWidget(m_notif_dot);

    // Gives the style sheet a definite value to match before the row is first selected.
    setProperty("active", false);
    style_dot();
    // The row keeps a copy of the theme's colours, so it has to fetch them again here; the dot's
    // style sheet has a colour written into it and must be rebuilt as well.
    connect(theme::theme_changed(), &theme::ThemeChanged::changed, this, [this](bool dark) {
        m_colors = theme::colors_for(dark);
        style_dot();
        update();
    });
}

TopicRow::~TopicRow() = default;

// The result is pasted into a style sheet, so whatever was stored is brought to the form #RRGGBB
// first: " #1e88e5 " gives "#1E88E5" and "red" gives "#FF0000". Any transparency is dropped, and
// text that is no colour gives the default.
QString TopicRow::safe_color(const QString &color)
{
    const QColor parsed = QColor::fromString(color.trimmed());
    if (!parsed.isValid())
        return QString::fromLatin1(Topic::DEFAULT_COLOR);
    return parsed.name(QColor::HexRgb).toUpper();
}

QRectF TopicRow::pill_rect() const
{
    // Margins 4 on the leading side and 8 on the trailing one, mirrored right to left.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // In a row 240 wide the pill runs from x = 4 to 232 left to right, and from 8 to 236 right to
    // left.
    return QRectF(rect()).adjusted(rtl ? 8.0 : 4.0, 2.0, rtl ? -4.0 : -8.0, -2.0);
}

void TopicRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = pill_rect();
    // Qt's style sheets draw a corner radius larger than half the box square, so the pill
    // (radius 28 on a 52 px box) is painted here, as round as the box allows.
    const qreal radius = qMin<qreal>(28.0, pill.height() / 2.0);
    // Three backgrounds exclude one another: the active pill wins, then the progress fill, then
    // what the style sheet draws. An active or hovered row therefore shows no progress.
    if (m_active) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme::color(underMouse() ? m_colors.state_primary_hover_active : m_colors.primary_container));
        painter.drawRoundedRect(pill, radius, radius);
    } else if (!underMouse() && m_progress > 0.0) {
        // The resting fill: a flat tint in the topic's colour across the row, from the
        // leading edge (the right one, right to left) to the fraction done, with a hard
        // square edge, so that it reads as how far along the topic is at any fraction.
        QColor fill = QColor::fromString(m_color);
        fill.setAlpha(FILL_ALPHA);
        const QRectF row(rect());
        // At a quarter done, a row 240 wide is filled for 60 px: from 0 to 60 left to right, or
        // from 180 to 240 right to left.
        const qreal filled = row.width() * qBound(0.0, m_progress, 1.0);
        const qreal left = layoutDirection() == Qt::RightToLeft ? row.right() - filled : row.left();
        // Smoothing is off for the fill alone, since a fractional width would otherwise blur its
        // edge; the focus ring below needs it on again.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.fillRect(QRectF(left, row.top(), filled, row.height()), fill);
        painter.setRenderHint(QPainter::Antialiasing);
    } else {
        // A widget with its own paintEvent() gets no style sheet background unless it asks the
        // style for one, as here.
        QStyleOption option;
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    }
    // Drawn last, over whichever background was chosen. The ring is inset by 1 px and its radius
    // reduced by the same amount, so that its corners follow the pill's.
    if (hasFocus()) {
        QPen pen(theme::color(m_colors.primary));
        pen.setWidth(focus_ring::WIDTH);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(pill.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }
}

void TopicRow::keyPressEvent(QKeyEvent *event)
{
    // The keypad's Enter carries the keypad modifier, which is masked out so that it works like
    // Return. With Ctrl, Shift or Alt held, the key goes on to the base class.
    if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            Q_EMIT clicked(m_topic_id);
            return;
        case Qt::Key_F2:
            Q_EMIT edit_requested(m_topic_id);
            return;
        case Qt::Key_Delete:
            Q_EMIT delete_requested(m_topic_id);
            return;
        case Qt::Key_Menu:
            // A key press has no pointer position, so the menu opens at the middle of the row.
            show_menu(mapToGlobal(rect().center()));
            return;
        default:
            break;
        }
    }
    QWidget::keyPressEvent(event);
}

// The 10 px corner radius is half of the label's 20 px side, which turns the background into a
// circle.
void TopicRow::style_dot()
{
    // The dot wears the topic's own colour, which no shared rule knows. On the active
    // row's pill it sits on a disc of the surface colour, so a topic coloured like the
    // pill stays visible (in dark mode both can be close).
    if (m_active)
        m_dot->setStyleSheet(
            QStringLiteral("color: %1; background-color: %2; border-radius: 10px;").arg(m_color, m_colors.surface));
    else
        m_dot->setStyleSheet(QStringLiteral("color: %1;").arg(m_color));
}

// Changes the look only and emits nothing; the list decides which row is active and who is told.
void TopicRow::set_active(bool active)
{
    m_active = active;
    apply_style();
}

void TopicRow::set_pending(bool pending)
{
    m_pending = pending;
    m_notif_dot->setVisible(pending);
}

void TopicRow::update_counts(int done, int total)
{
    // 3 of 4 gives 0.75. A topic with no items counts as 0 rather than dividing by zero, and a
    // count above the total is held at 1.
    m_progress = total > 0 ? qBound(0.0, double(done) / double(total), 1.0) : 0.0;
    update();
}

void TopicRow::apply_style()
{
    style_dot();
    // Style sheet rules that depend on a property are not applied again when it changes, so the
    // property is set first and the row then repolished. The name is repolished too, since a rule
    // may reach it through its row.
    setProperty("active", m_active);
    theme::repolish(this);
    theme::repolish(m_name);
}

void TopicRow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        Q_EMIT clicked(m_topic_id);
    QWidget::mousePressEvent(event);
}

// The menu only asks: the chosen action becomes the same signal that F2 or Delete sends. Closing
// it without a choice gives a null action and emits nothing.
void TopicRow::show_menu(const QPoint &global_pos)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("TopicRowMenu"));
    QAction *edit = menu.addAction(locale_service::tr(strings::ITEM_CARD_MENU_EDIT));
    edit->setObjectName(QStringLiteral("EditAction"));
    menu.addSeparator();
    QAction *del = menu.addAction(locale_service::tr(strings::DIALOG_BTN_DELETE));
    del->setObjectName(QStringLiteral("DeleteAction"));
    // The row may be rebuilt away while the menu runs; only the id is needed afterwards.
    const qint64 id = m_topic_id;
    QPointer<TopicRow> self(this);
    QAction *chosen = menu.exec(global_pos);
    if (!self || !chosen)
        return;
    if (chosen == edit)
        Q_EMIT edit_requested(id);
    else if (chosen == del)
        Q_EMIT delete_requested(id);
}

// ---------------------------------------------------------------- TopicListWidget

TopicListWidget::TopicListWidget(QWidget *parent)
    : QWidget(parent), m_fab_container(new QWidget(this)), m_new_topic(new QPushButton(m_fab_container)),
      m_import(new QPushButton(m_fab_container)), m_heading(new QLabel(this)), m_scroll(new QScrollArea(this)),
      m_list_container(new QWidget), m_list_layout(new QVBoxLayout(m_list_container)), m_empty(new QWidget(this)),
      m_empty_icon(new QLabel(QStringLiteral("📂"), m_empty)), m_empty_text(new QLabel(m_empty)),
      m_empty_link(new QPushButton(m_empty))
{
    setObjectName(QStringLiteral("TopicListWidget"));
    // Lets the style sheet paint this widget's background, which a plain QWidget subclass does not
    // do by itself.
    setAttribute(Qt::WA_StyledBackground, true);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 12, 0, 0);
    root->setSpacing(0);

    m_fab_container->setObjectName(QStringLiteral("FabContainer"));
    auto *fab_layout = new QHBoxLayout(m_fab_container);
    fab_layout->setContentsMargins(16, 0, 16, 0);
    fab_layout->setSpacing(8);
    m_new_topic->setObjectName(QStringLiteral("NewTopicFab"));
    m_new_topic->setFixedHeight(56);
    m_new_topic->setCursor(Qt::PointingHandCursor);
    connect(m_new_topic, &QPushButton::clicked, this, &TopicListWidget::add_topic_requested);
    // Ctrl+Shift+N starts a new topic from anywhere in the window.
    auto *new_topic_key = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N), this);
    new_topic_key->setObjectName(QStringLiteral("NewTopicShortcut"));
    connect(new_topic_key, &QShortcut::activated, this, [this] {
        // The key does nothing while the list is hidden.
        if (isVisible())
            Q_EMIT add_topic_requested();
    });
    fab_layout->addWidget(m_new_topic, 1);
    m_import->setObjectName(QStringLiteral("ImportChecklistFab"));
    m_import->setFixedSize(56, 56);
    m_import->setCursor(Qt::PointingHandCursor);
    m_import->setText(QStringLiteral("\u2193")); // a downward arrow: bring a file in
    connect(m_import, &QPushButton::clicked, this, &TopicListWidget::import_checklist_requested);
    fab_layout->addWidget(m_import);
    root->addWidget(m_fab_container);
    root->addSpacing(16);

    m_heading->setObjectName(QStringLiteral("TopicsHeading"));
    m_heading->setTextFormat(Qt::PlainText);
    root->addWidget(m_heading);

    m_scroll->setObjectName(QStringLiteral("TopicListScroll"));
    m_scroll->setFocusPolicy(Qt::NoFocus); // the rows are the Tab stops; the list scrolls to each
    // The rows take the width of the view, and as there is no horizontal scroll bar, long names
    // are elided rather than scrolled to.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_list_container->setObjectName(QStringLiteral("TopicListContainer"));
    m_list_layout->setContentsMargins(0, 0, 0, 0);
    m_list_layout->setSpacing(2);
    // The stretch takes up the spare height, keeping a few rows together at the top.
    m_list_layout->addStretch(1);
    // The container was created without a parent; the scroll area takes ownership of it here.
    m_scroll->setWidget(m_list_container);
    root->addWidget(m_scroll, 1);

    m_empty->setObjectName(QStringLiteral("EmptyStateWidget"));
    auto *empty_layout = new QVBoxLayout(m_empty);
    empty_layout->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    empty_layout->setContentsMargins(16, 32, 16, 16);
    empty_layout->setSpacing(8);
    m_empty_icon->setObjectName(QStringLiteral("EmptyStateIcon"));
    m_empty_icon->setAlignment(Qt::AlignCenter);
    m_empty_text->setObjectName(QStringLiteral("EmptyStateText"));
    m_empty_text->setTextFormat(Qt::PlainText);
    m_empty_text->setAlignment(Qt::AlignCenter);
    m_empty_text->setWordWrap(true);
    m_empty_link->setObjectName(QStringLiteral("EmptyStateLink"));
    m_empty_link->setFlat(true);
    m_empty_link->setCursor(Qt::PointingHandCursor);
    connect(m_empty_link, &QPushButton::clicked, this, &TopicListWidget::add_topic_requested);
    empty_layout->addWidget(m_empty_icon, 0, Qt::AlignHCenter);
    empty_layout->addWidget(m_empty_text, 0, Qt::AlignHCenter);
    empty_layout->addWidget(m_empty_link, 0, Qt::AlignHCenter);
    // The list and the empty state share the same space in the layout, and set_topics() shows one
    // or the other.
    m_empty->hide();
    root->addWidget(m_empty, 1);

    // Qt's style sheets have no letter spacing; the font carries it.
    QFont heading_font = m_heading->font();
    heading_font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    m_heading->setFont(heading_font);

    retranslate();
    connect(locale_service::locale_changed(), &locale_service::LocaleChanged::changed, this, [this] { retranslate(); });
}

TopicListWidget::~TopicListWidget() = default;

// Sets the list's own texts, at construction and at each language change. The import button shows
// only an arrow, so its tool tip also serves as its name for screen readers.
void TopicListWidget::retranslate()
{
    m_new_topic->setText(QStringLiteral("+ ") + locale_service::tr(strings::SIDEBAR_NEW_TOPIC_BUTTON));
    m_import->setToolTip(locale_service::tr(strings::DATA_IMPORT_CHECKLIST));
    m_import->setAccessibleName(m_import->toolTip());
    m_heading->setText(locale_service::tr(strings::TOPICS_HEADING));
    m_empty_text->setText(locale_service::tr(strings::SIDEBAR_EMPTY_STATE));
    m_empty_link->setText(locale_service::tr(strings::SIDEBAR_EMPTY_STATE_CTA));
}

// Disables only the import button; topics can still be chosen or added meanwhile.
void TopicListWidget::set_import_busy(bool busy)
{
    m_import->setEnabled(!busy);
}

void TopicListWidget::set_topics(const QList<Topic> &topics)
{
    // Empties the layout completely, the trailing stretch included, which is why one is added
    // again after the new rows.
    while (QLayoutItem *item = m_list_layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // A rebuild may be set off by a signal from one of these rows, whose code is then
            // still running, so deletion waits for the event loop. Hiding them keeps the old rows
            // from showing until then.
            w->hide();
            w->deleteLater();
        }
        // takeAt() hands the layout item to the caller; deleting it does not delete the widget it
        // held.
        delete item;
    }
    m_rows.clear();
    m_order.clear();

    for (const Topic &topic : topics) {
        // Rows are found by id, so each id may have just one: topics with ids 5, 7 and 5 give two
        // rows, and the first 5 is kept.
        if (!topic.id || m_rows.contains(*topic.id))
            continue;
        auto *row = new TopicRow(topic, m_list_container);
        connect(row, &TopicRow::clicked, this, &TopicListWidget::on_row_clicked);
        connect(row, &TopicRow::edit_requested, this, &TopicListWidget::edit_topic_requested);
        connect(row, &TopicRow::delete_requested, this, &TopicListWidget::delete_topic_requested);
        m_list_layout->addWidget(row);
        m_rows.insert(*topic.id, row);
        m_order.append(*topic.id);
    }
    m_list_layout->addStretch(1);

    // The highlight returns without topic_selected, as the selection has not changed. If the topic
    // is gone the selection is dropped, also without a signal.
    if (m_active_id && m_rows.contains(*m_active_id))
        m_rows.value(*m_active_id)->set_active(true);
    else
        m_active_id.reset();

    const bool any = !m_rows.isEmpty();
    m_scroll->setVisible(any);
    m_empty->setVisible(!any);
    // Emitted last, when the rows, the order and the selection are complete and a listener can use
    // them.
    Q_EMIT rows_rebuilt();
}

void TopicListWidget::update_topic_counts(qint64 topic_id, int done, int total)
{
    // An id with no row is ignored.
    if (TopicRow *row = m_rows.value(topic_id))
        row->update_counts(done, total);
}

void TopicListWidget::select_topic(qint64 topic_id)
{
    // Choosing the topic already active does nothing here, whereas a click on its row emits
    // topic_selected again.
    if (!m_rows.contains(topic_id) || m_active_id == topic_id)
        return;
    on_row_clicked(topic_id);
}

void TopicListWidget::follow_topic(qint64 from, qint64 to)
{
    // For a topic whose id changes, say from 12 to 30. Only the remembered id moves; the highlight
    // follows at the next set_topics(). It has to be called before that rebuild, which would find
    // no row 12 and drop the selection.
    if (m_active_id == from)
        m_active_id = to;
}

// Nothing is emitted, so a caller that needs others to know must tell them itself.
void TopicListWidget::clear_selection()
{
    if (m_active_id) {
        if (TopicRow *row = m_rows.value(*m_active_id))
            row->set_active(false);
    }
    m_active_id.reset();
}

void TopicListWidget::refresh_notification_dots_by_topic(const QSet<qint64> &topic_ids)
{
    // The set is the whole truth: a row whose id is not in it loses its dot, and an empty set
    // clears them all.
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
        it.value()->set_pending(topic_ids.contains(it.key()));
}

void TopicListWidget::on_row_clicked(qint64 topic_id)
{
    // A second click on the active row skips this step, so its highlight is not taken off and put
    // back.
    if (m_active_id && *m_active_id != topic_id) {
        if (TopicRow *previous = m_rows.value(*m_active_id))
            previous->set_active(false);
    }
    m_active_id = topic_id;
    if (TopicRow *row = m_rows.value(topic_id))
        row->set_active(true);
    // The new id is stored before this signal, so a listener that calls set_topics() in response
    // gets the new topic's row highlighted.
    Q_EMIT topic_selected(topic_id);
}
