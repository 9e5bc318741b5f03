#pragma once

#include "roadmap_item.h"
#include "theme/theme.h"
#include "topic.h"

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

class CircularProgressRing;
class ElidedLabel;
class FlowLayout;
class PaceStrip;
struct PaceSummary;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class ReviewQueueLine;

// One topic on the home page: colour dot, name, a progress ring in the topic colour that
// runs up from 0 when the card is built, and the done count.
class TopicCard final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TopicCard)
public:
    static constexpr int WIDTH = 208;
    static constexpr int HEIGHT = 172;
    static constexpr int RING_DIAMETER = 68;
    static constexpr int RING_STROKE = 6;

    TopicCard(const Topic &topic, int done, int total, QWidget *parent = nullptr);
    ~TopicCard() override;

    qint64 topic_id() const { return m_topic_id; }
    CircularProgressRing *ring() const { return m_ring; }
    QString count_text() const;

Q_SIGNALS:
    void clicked(qint64 topic_id);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    qint64 m_topic_id;
    QString m_color;
    ElidedLabel *m_name;
    QLabel *m_dot;
    CircularProgressRing *m_ring;
    QLabel *m_count;
};

// The landing page: the topics still worth opening (finished ones are left out) as a
// wrapping grid of cards, with All / In Progress filter chips.
class HomeView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeView)
public:
    enum class Filter { All, InProgress };

    struct Entry
    {
        Topic topic;
        int done = 0;
        int total = 0;
    };

    explicit HomeView(QWidget *parent = nullptr);
    ~HomeView() override;

    // Recomputes the progress list from the topics (in their order) and every item, and
    // rebuilds the grid.
    void set_data(const QList<Topic> &topics, const QList<RoadmapItem> &items);

    // The first place of the page, above the heading, is kept for the tip banner. The
    // view takes ownership; a later banner replaces (and deletes) the earlier one, and
    // nullptr removes it.
    void set_tip_banner(QWidget *banner);
    QWidget *tip_banner() const { return m_tip_banner; }
    // The tips the user has dismissed, for the tip banner (hidden until it knows them).
    void set_dismissed_tip_ids(const QSet<QString> &ids);
    // Today's plan, the activity grid and the streak, above the topics.
    void set_pace(const PaceSummary &summary);
    PaceStrip *pace_strip() const { return m_pace; }
    // How many steps come back today (the line under the pace; hidden at none).
    void set_due_reviews(int count);
    ReviewQueueLine *review_line() const { return m_review; }

    void retranslate();

    // Read access for tests.
    Filter filter() const { return m_filter; }
    QList<Entry> entries() const { return m_entries; }
    QList<TopicCard *> cards() const;

Q_SIGNALS:
    void topic_selected(qint64 topic_id);
    // The user dismissed `tip_id` on the tip banner or in its tips dialog, to be stored.
    void tip_dismissed(const QString &tip_id);
    // A tick in today's plan.
    void today_item_toggled(qint64 item_id, bool done);
    // The offer to set a daily time budget was taken.
    void budget_requested();
    // The user asked to review the steps due today.
    void review_requested();

private:
    void choose_filter(Filter filter);
    void rebuild_grid();
    void label_chips();

    Filter m_filter = Filter::All;
    QList<Entry> m_entries;
    QPointer<QWidget> m_tip_banner;

    QVBoxLayout *m_root;
    PaceStrip *m_pace;
    ReviewQueueLine *m_review;
    QLabel *m_title;
    QPushButton *m_chip_all;
    QPushButton *m_chip_in_progress;
    QScrollArea *m_scroll;
    QWidget *m_grid;
    FlowLayout *m_flow;
    QWidget *m_empty;
    QLabel *m_empty_icon;
    QLabel *m_empty_text;
};
