#pragma once

#include "comprehension_task.h"
#include "pace.h"
#include "roadmap_item.h"
#include "theme/theme.h"
#include "topic.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class CardDragReorder;
class ElidedLabel;
class GradientHeader;
class ItemCard;
class Md3FilledTonalButton;
class QLabel;
class QParallelAnimationGroup;
class QProgressBar;
class QPropertyAnimation;
class QPushButton;
class QScrollArea;
class QShortcut;
class QVBoxLayout;

// Animation lengths of the roadmap page, in milliseconds. Tests pass shorter ones.
struct ItemsPanelTiming
{
    int card_entry_ms = 260;  // each card's fade and unfold
    int card_stagger_ms = 45; // between the starts of consecutive cards
    int progress_ms = 500;    // the header's progress bar running to the done count
    int add_pop_ms = 220;     // the floating add button's pop after a rebuild
};

// The roadmap page: one topic's items as cards under a gradient header (name, total
// time, category, progress), filter chips, an empty state and a floating add button.
// It shows what it is given and tells what the user asked for; a tick on a card updates
// the header and the filter at once. It never talks to the backend.
class ItemsPanel final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ItemsPanel)
public:
    enum class Filter { All, ToDo, Done };

    static constexpr int CARD_SHADOW_BLUR = 12;
    static constexpr int CARD_SHADOW_OFFSET = 2;
    static constexpr int CARD_SHADOW_ALPHA = 20;
    static constexpr int CARD_CORNER_RADIUS = 12; // theme::SHAPE_MEDIUM
    static constexpr int WIDGET_SIZE_MAX = 16777215;
    static constexpr int FAB_SIZE = 56;
    static constexpr int FAB_MARGIN = 20;
    static constexpr int SCROLLBAR_GAP = 8;
    // Empty room below the last card, so the add button never covers a card's buttons.
    static constexpr int LIST_END_ROOM = FAB_SIZE + FAB_MARGIN;

    explicit ItemsPanel(QWidget *parent = nullptr, const ItemsPanelTiming &timing = {});
    ~ItemsPanel() override;

    void set_topic(const Topic &topic);
    void set_items(const QList<RoadmapItem> &items,
                   const std::optional<QHash<qint64, ComprehensionTask>> &tasks = std::nullopt);
    // The same topic's items again, as a background refresh found them: the cards are
    // rebuilt without their entry animation, keeping the filter and the scroll position.
    void refresh_items(const QList<RoadmapItem> &items, const QHash<qint64, ComprehensionTask> &tasks);
    // Shows or hides the strip saying that the AI drafts this topic's steps, with its
    // Cancel button (drafting_cancel_requested).
    void set_drafting(bool drafting);
    bool is_drafting() const;
    // One item shown on the page changed in its place (done, title, minutes): its card,
    // the header and the filter follow, without emitting item_toggled. Nothing for an
    // item the page does not show.
    void update_item(const RoadmapItem &item);
    // Where the topic stands against its daily budget, under its name; nothing is shown
    // for a topic without one.
    void set_projection(const pace::Projection &projection);
    // How many of the topic's steps come back for review today (a line in the header,
    // hidden at none).
    void set_due_reviews(int count);
    QLabel *due_reviews_label() const { return m_due_reviews; }
    QString projection_text() const;

    // The application style sheet draws the page; only the progress bar, in the topic's
    // colour, follows the theme here.
    void restyle(std::optional<bool> is_dark = std::nullopt);
    void retranslate();

    // Read access for the controllers and tests.
    Filter filter() const { return m_filter; }
    void set_filter(Filter filter);
    QList<RoadmapItem> items() const { return m_items; }
    // Whether the current filter shows the item.
    bool shows(const RoadmapItem &item) const;
    QScrollArea *scroll_area() const { return m_scroll; }
    QPushButton *drafting_cancel_button() const { return m_drafting_cancel; }
    ItemCard *card(qint64 item_id) const { return m_cards.value(item_id); }
    std::optional<Topic> current_topic() const { return m_topic; }
    QList<QParallelAnimationGroup *> entry_animations() const;
    QProgressBar *progress_bar() const { return m_progress; }
    QPropertyAnimation *progress_animation() const { return m_progress_anim; }
    QPushButton *add_button() const { return m_fab; }
    CardDragReorder *card_drag() const { return m_drag; }
    // What screen readers were last told of a move by dragging.
    QString reorder_announcement() const;

    // "2h 5m" / "1h" / "59 min" for a total of minutes, in the current language.
    static QString format_total_time(int minutes);

Q_SIGNALS:
    void item_toggled(qint64 item_id, bool done);
    void open_item_requested(qint64 item_id);
    void add_item_requested();
    void edit_item_requested(qint64 item_id);
    void delete_item_requested(qint64 item_id);
    // Move the item by `direction` places among the cards shown (-1 and +1 from the
    // arrows and Alt+Up/Down; any number from a drag).
    void reorder_item_requested(qint64 item_id, int direction);
    void drafting_cancel_requested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void build_header();
    void build_body();
    QWidget *build_drafting_strip(QWidget *parent);
    void rebuild_cards(const QList<RoadmapItem> &items, const QHash<qint64, ComprehensionTask> &tasks);
    void on_card_toggled(qint64 item_id, bool done);
    QList<ItemCard *> shown_cards() const;
    void on_card_drag_finished(qint64 item_id, bool dropped);
    void announce(const QString &text);
    void update_header();
    void update_visible_cards();
    void update_chip_texts();
    void restyle_progress();
    void discard_entry_animations();
    void run_entry_animation(const QList<ItemCard *> &cards);
    void place_fab();
    void place_list_margins();
    QString topic_color() const;

    ItemsPanelTiming m_timing;
    theme::Palette m_colors;
    QList<RoadmapItem> m_items;
    QHash<qint64, ItemCard *> m_cards;
    Filter m_filter = Filter::All;
    QString m_topic_color;
    std::optional<Topic> m_topic;
    QList<QPointer<QParallelAnimationGroup>> m_entry_groups;
    bool m_fab_popped = false;

    GradientHeader *m_header;
    ElidedLabel *m_name;
    QLabel *m_badge;
    QLabel *m_category;
    QLabel *m_pace;
    QLabel *m_due_reviews;
    int m_due_review_count = 0;
    pace::Projection m_projection;
    QProgressBar *m_progress;
    QPropertyAnimation *m_progress_anim;
    QWidget *m_body;
    QList<QPushButton *> m_chips;
    QScrollArea *m_scroll;
    QWidget *m_card_container;
    QVBoxLayout *m_card_layout;
    QWidget *m_empty;
    QLabel *m_empty_icon;
    QLabel *m_empty_text;
    QLabel *m_empty_sub;
    Md3FilledTonalButton *m_empty_button;
    QPushButton *m_fab;
    QShortcut *m_add_shortcut;
    QWidget *m_drafting = nullptr;
    QLabel *m_drafting_text = nullptr;
    QPushButton *m_drafting_cancel = nullptr;
    QPropertyAnimation *m_fab_pop;
    CardDragReorder *m_drag;
    // Not drawn: it carries what screen readers are told after a card was dragged.
    QLabel *m_announcer;
};
