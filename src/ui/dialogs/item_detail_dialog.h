#pragma once

#include "comprehension_task.h"
#include "roadmap_item.h"
#include "theme/theme.h"

#include <QDialog>

#include <optional>

class AnswerPanel;
class MarkdownView;
class Md3FilledButton;
class Md3TextButton;
class QCheckBox;
class QFrame;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class StatusChip;

// The reader view of one roadmap item: time, status, notes (rendered as Markdown, its
// sub-steps as check boxes), its comprehension task and practice exercise, and marking the
// item done or not done and ticking sub-steps (both reported, never written here). Generating a task or exercise is
// asked for through task_generation_requested; the button stays busy until the dialog is told the text or the error,
// and the other kind can be generated meanwhile.
class TimeSpentSection;

class ItemDetailDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ItemDetailDialog)
public:
    static constexpr int DIALOG_WIDTH = 560;
    static constexpr int READING_MAX_HEIGHT = 180;
    static constexpr int READING_GAP = 8; // between the notes and their scroll bar

    ItemDetailDialog(const RoadmapItem &item, const std::optional<ComprehensionTask> &task,
                     const std::optional<ComprehensionTask> &practice_task, QWidget *parent = nullptr);
    ~ItemDetailDialog() override;

    bool is_done() const { return m_done; }
    // The line shown in place of notes when there are none.
    QLabel *reading_label() const { return m_reading; }
    // The notes after their sub-steps, as Markdown.
    MarkdownView *notes_view() const { return m_notes_view; }
    // One box per sub-step; its title is the text beside it, wrapping (and the box's
    // accessible name).
    QList<QCheckBox *> substep_boxes() const { return m_substep_boxes; }
    QList<QLabel *> substep_labels() const { return m_substep_labels; }
    QScrollArea *reading_area() const { return m_reading_area; }
    // The part between title bar and button row, scrolling when the screen is too short.
    QScrollArea *content_area() const { return m_scroll; }
    Md3TextButton *close_button() const { return m_close; }
    QLabel *task_label(const QString &task_type) const;
    QFrame *task_card(const QString &task_type) const;
    QLabel *task_error_label(const QString &task_type) const;
    bool task_has_content(const QString &task_type) const;
    Md3TextButton *generate_button(const QString &task_type) const;
    // Where the learner answers the task or exercise; shown once the section has one.
    AnswerPanel *answer_panel(const QString &task_type) const;
    // The task's text, empty while the section has none.
    QString task_text(const QString &task_type) const;
    Md3FilledButton *mark_button() const { return m_mark; }
    // The step's time spent, its sessions and the focus timer's buttons (the controller fills it).
    TimeSpentSection *time_spent() const { return m_time_spent; }
    StatusChip *status_chip() const { return m_status; }
    // Whether a generation of this kind runs.
    bool is_generating(const QString &task_type) const;

    // The item's notes as they are now (a refused tick put back, another device's edit):
    // the sub-steps' ticks and titles and the notes below them follow.
    void follow_notes(const QString &notes);

    // The outcome of a generation asked for by task_generation_requested.
    void set_generated_task(const QString &task_type, const QString &text);
    void set_generation_error(const QString &task_type, const QString &error);

    // At most as tall as the available height of the screen the dialog is on (or of
    // `available` pixels).
    void fit_to_screen();
    void fit_to_height(int available);

Q_SIGNALS:
    void read_toggled(bool done);
    // Sub-step `index` was ticked or unticked (shown so here at once).
    void substep_toggled(int index, bool done);
    // `task_type` is ComprehensionTask::COMPREHENSION or PRACTICE_EXERCISE.
    void task_generation_requested(const QString &task_type);

protected:
    void showEvent(QShowEvent *event) override;
    // A click on a sub-step's text ticks it, as on its box.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // One of the two task sections (comprehension task, practice exercise).
    struct TaskSection
    {
        QString task_type;
        const char *placeholder_key;
        bool has_content = false;
        QFrame *card = nullptr;
        QLabel *label = nullptr;
        QLabel *error = nullptr;
        Md3TextButton *button = nullptr;
        AnswerPanel *answer = nullptr;
        const char *button_key = nullptr;
        bool generating = false;
    };

    void build_task_section(TaskSection &section, const std::optional<ComprehensionTask> &task, QWidget *card);
    void style_task_card(TaskSection &section);
    void start_generation(TaskSection &section);
    void set_generating(TaskSection &section, bool generating);
    void on_mark_clicked();
    void build_notes(QWidget *host);
    void on_substep_toggled(int index, bool done);
    void fit_reading_area();
    void retranslate();
    QLabel *keyed_label(const char *key, bool section_label, QWidget *parent);
    const TaskSection *section_for(const QString &task_type) const;
    TaskSection &section_for(const QString &task_type);

    RoadmapItem m_item;
    bool m_done;
    bool m_has_reading;
    QList<QPair<QLabel *, const char *>> m_keyed_labels;

    QVBoxLayout *m_card_layout;
    QScrollArea *m_scroll;
    QWidget *m_content;
    QLabel *m_reading;
    MarkdownView *m_notes_view;
    QList<QCheckBox *> m_substep_boxes;
    QList<QLabel *> m_substep_labels;
    QVBoxLayout *m_reading_layout;
    QScrollArea *m_reading_area;
    StatusChip *m_status;
    TaskSection m_comprehension;
    TaskSection m_practice;
    Md3TextButton *m_close;
    Md3FilledButton *m_mark;
    TimeSpentSection *m_time_spent = nullptr;
};
