#pragma once

#include "search_result.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QParallelAnimationGroup;

// How long the overlay takes to appear and to go away, in milliseconds.
struct SpotlightTiming
{
    int entrance_ms = 220;
    int exit_ms = 140;
};

// A keyboard-driven search palette over the main window: a dimmed scrim over the whole
// parent with a floating card holding the search field, the ranked results and key hints.
// It is a child of the window's central widget and keeps itself sized to that parent
// while visible, so the window only has to construct it. It keeps no data and fetches
// nothing: each query goes to the search its opener gave it.
class SpotlightOverlay final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SpotlightOverlay)
    Q_PROPERTY(int scrimAlpha READ scrim_alpha WRITE set_scrim_alpha)
public:
    static constexpr int CARD_WIDTH = 640;
    static constexpr int CARD_TOP_MARGIN = 120;
    static constexpr int ROW_HEIGHT = 56;
    static constexpr int ROW_SPACING = 2;
    static constexpr int VISIBLE_ROWS = 6;
    static constexpr int MAX_RESULTS = 30;
    static constexpr int SCRIM_ALPHA = 140;

    explicit SpotlightOverlay(QWidget *parent = nullptr, const SpotlightTiming &timing = {});
    ~SpotlightOverlay() override;

    // The ranked results for a query (not blank), best first.
    using Search = std::function<QList<SearchResult>(const QString &query)>;

    // Opens (or, while open, starts over) with an empty field, answering through `search`.
    void show_spotlight(Search search);
    // Plays the exit; ignored while hidden or already exiting. `closed` follows.
    void close_spotlight();

    int scrim_alpha() const { return m_scrim_alpha; }
    void set_scrim_alpha(int alpha);

    bool is_entering() const { return m_entrance != nullptr; }
    bool is_exiting() const { return m_exit != nullptr; }
    const QList<SearchResult> &results() const { return m_results; }
    // The translation key shown instead of the list; empty while the list shows.
    QString message_key() const { return m_message_key; }

    void retranslate();

Q_SIGNALS:
    void topic_activated(qint64 topic_id);
    void item_activated(qint64 item_id, qint64 topic_id);
    // The exit has finished and the overlay is hidden.
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refill();
    void show_message(const char *key);
    QWidget *make_row(const SearchResult &result);
    void place_card();
    QRect card_rect() const;
    void move_selection(int step);
    void activate_row(int row);
    void play_entrance();
    void settle_shadow();
    bool handle_field_key(QKeyEvent *event);
    void watch_parent();

    SpotlightTiming m_timing;
    Search m_search;
    QList<SearchResult> m_results;
    QString m_message_key;
    int m_scrim_alpha = 0;
    QPointer<QWidget> m_watched_parent;
    QPointer<QWidget> m_return_focus;

    QFrame *m_card;
    QLineEdit *m_field;
    QFrame *m_divider;
    QListWidget *m_list;
    QLabel *m_message;
    QLabel *m_hint;
    QParallelAnimationGroup *m_entrance = nullptr;
    QParallelAnimationGroup *m_exit = nullptr;
};
