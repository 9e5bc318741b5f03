#pragma once

#include "comprehension_task.h"
#include "roadmap_item.h"

#include <QFrame>

#include <optional>

class AppleCheckCircle;
class QLabel;
class QMenu;
class QPushButton;

// One roadmap item on the roadmap page: check circle, title, an optional collapsible
// task section, time and status chips, how many of its sub-steps are done ("2/5"), up/down buttons and a menu with Edit
// and Delete. The card only reports what the user asked for; it never changes data itself.
class ItemCard final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ItemCard)
public:
    explicit ItemCard(const RoadmapItem &item, bool is_first = false, bool is_last = false,
                      const std::optional<ComprehensionTask> &task = std::nullopt, QWidget *parent = nullptr);
    ~ItemCard() override;

    qint64 item_id() const { return m_item_id; }
    bool is_done() const;
    bool is_first() const { return m_is_first; }
    bool is_last() const { return m_is_last; }
    bool has_task() const { return m_task.has_value(); }
    // "2/5": the sub-steps done and in all; hidden for a step without sub-steps.
    QLabel *substeps_chip() const { return m_substeps_chip; }

    // Applies a done state decided elsewhere: no animation, no item_toggled.
    void set_done(bool done);
    // Shows the item's fields as they are now (title, minutes, sub-steps, done), in place.
    void set_item(const RoadmapItem &item);
    void set_position(bool is_first, bool is_last);

    void retranslate();

    // The menu while it is open (tests answer it through this); nullptr otherwise.
    QMenu *open_menu() const { return m_menu; }

Q_SIGNALS:
    void item_toggled(qint64 item_id, bool done);
    void open_requested(qint64 item_id);
    void edit_requested(qint64 item_id);
    void delete_requested(qint64 item_id);
    void move_up_requested(qint64 item_id);
    void move_down_requested(qint64 item_id);
    // A press moved past the platform's drag distance: the card is being dragged. The
    // page follows the pointer (`drag_moved`, in global coordinates) and takes the drop.
    void drag_started(qint64 item_id);
    void drag_moved(qint64 item_id, QPoint global_pos);
    void drag_finished(qint64 item_id, bool dropped);

protected:
    // A click (press and release without moving past the drag distance) opens the item;
    // a press that moves further drags the card; Escape while dragging puts it back.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // Space ticks, Return opens, F2 edits, Delete deletes, Alt+Up/Alt+Down move, the
    // menu key opens the ⋮ menu.
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void update_task_glyph();
    void on_check_toggled(bool checked);
    void on_task_toggle_clicked();
    void show_menu();
    void apply_done_state();
    void show_minutes();
    void show_substeps();
    void end_drag(bool dropped);

    qint64 m_item_id;
    bool m_is_first;
    bool m_is_last;
    std::optional<ComprehensionTask> m_task;
    int m_minutes;
    QString m_notes;

    AppleCheckCircle *m_check;
    QLabel *m_title;
    QPushButton *m_task_toggle = nullptr;
    QLabel *m_task_label = nullptr;
    QLabel *m_task_body = nullptr;
    QLabel *m_time_chip;
    QLabel *m_status_chip;
    QLabel *m_substeps_chip;
    QPushButton *m_up;
    QPushButton *m_down;
    QPushButton *m_kebab;
    QMenu *m_menu = nullptr;
    // Where the left button went down on the card's body, until it comes up.
    std::optional<QPoint> m_press_pos;
    bool m_dragging = false;
};
