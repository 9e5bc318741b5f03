#pragma once

#include "theme/theme.h"
#include "topic.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QWidget>

#include <optional>

class ElidedLabel;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// One topic in the sidebar: colour dot, name, a tinted fill showing how much of the
// topic is done, a pill while it is the active topic and a red dot while a reminder
// about it is pending. Right-click offers Edit and Delete.
class TopicRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TopicRow)
public:
    static constexpr int HEIGHT = 56;
    // Alpha (0-255) of the topic colour painted as the progress fill.
    static constexpr int FILL_ALPHA = 40;

    explicit TopicRow(const Topic &topic, QWidget *parent = nullptr);
    ~TopicRow() override;

    qint64 topic_id() const { return m_topic_id; }
    QString topic_color() const { return m_color; }
    bool is_active() const { return m_active; }
    bool is_pending() const { return m_pending; }
    double progress() const { return m_progress; }

    void set_active(bool active);
    void set_pending(bool pending);
    // done / total (0 when total is 0); an active row keeps its pill and shows the fill
    // once it is deactivated.
    void update_counts(int done, int total);

    // A colour text that is safe to put into a style sheet: #RRGGBB for anything Qt can
    // read, the default topic colour otherwise (names come from the backend).
    static QString safe_color(const QString &color);

Q_SIGNALS:
    void clicked(qint64 topic_id);
    void edit_requested(qint64 topic_id);
    void delete_requested(qint64 topic_id);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void apply_style();
    void style_dot();
    QRectF pill_rect() const;
    void show_menu(const QPoint &global_pos);

    qint64 m_topic_id;
    QString m_color;
    bool m_active = false;
    bool m_pending = false;
    double m_progress = 0.0;
    theme::Palette m_colors;
    QLabel *m_dot;
    ElidedLabel *m_name; // long names end in "…" rather than being cut
    QLabel *m_notif_dot;
};

// The topic list in the navigation drawer: a new-topic button, a heading, one row per
// topic and an empty state. It keeps no data beyond its rows: the topic controller
// feeds it topics and counts, the scheduler controller the notification dots.
class TopicListWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TopicListWidget)
public:
    explicit TopicListWidget(QWidget *parent = nullptr);
    ~TopicListWidget() override;

    // Rebuilds every row. The active topic stays active (without a signal) while it is
    // still listed; fills and dots start empty until pushed again.
    void set_topics(const QList<Topic> &topics);
    void update_topic_counts(qint64 topic_id, int done, int total);
    // Activates the row as if clicked (emitting topic_selected); nothing when the id has
    // no row or is already active.
    void select_topic(qint64 topic_id);
    // Deactivates the active row; emits nothing.
    void clear_selection();
    // The topic got another id (the backend's): it stays active when it was, with the
    // next set_topics.
    void follow_topic(qint64 from, qint64 to);
    void refresh_notification_dots_by_topic(const QSet<qint64> &topic_ids);
    // The import button is disabled while an import runs.
    void set_import_busy(bool busy);

    void retranslate();

    // Read access for the controllers and tests.
    std::optional<qint64> active_id() const { return m_active_id; }
    TopicRow *row(qint64 topic_id) const { return m_rows.value(topic_id); }
    QList<qint64> row_ids() const { return m_order; }

Q_SIGNALS:
    void topic_selected(qint64 topic_id);
    void add_topic_requested();
    // The import button beside the new-topic button.
    void import_checklist_requested();
    void edit_topic_requested(qint64 topic_id);
    void delete_topic_requested(qint64 topic_id);
    // set_topics built new rows (without notification dots).
    void rows_rebuilt();

private:
    void on_row_clicked(qint64 topic_id);

    QMap<qint64, TopicRow *> m_rows;
    QList<qint64> m_order; // row ids in the order they were added
    std::optional<qint64> m_active_id;

    QWidget *m_fab_container;
    QPushButton *m_new_topic;
    QPushButton *m_import;
    QLabel *m_heading;
    QScrollArea *m_scroll;
    QWidget *m_list_container;
    QVBoxLayout *m_list_layout;
    QWidget *m_empty;
    QLabel *m_empty_icon;
    QLabel *m_empty_text;
    QPushButton *m_empty_link;
};
