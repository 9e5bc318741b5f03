#pragma once

#include "comprehension_task.h"
#include "roadmap_item.h"
#include "theme/theme.h"

#include <QDialog>

#include <optional>

class Md3FilledButton;
class Md3TextButton;
class QFrame;
class QLabel;
class QScrollArea;
class StatusChip;

// The reader view of one roadmap item: time, status, notes, its comprehension task and
// practice exercise, AI generation of either in the background (the generated text is
// stored as a task row even when the dialog is closed before it arrives), and marking
// the item done or not done (reported, never written here).
class ItemDetailDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ItemDetailDialog)
public:
    static constexpr int DIALOG_WIDTH = 560;
    static constexpr int READING_MAX_HEIGHT = 180;

    ItemDetailDialog(const RoadmapItem &item, const std::optional<ComprehensionTask> &task,
                     const std::optional<ComprehensionTask> &practice_task, QWidget *parent = nullptr);
    ~ItemDetailDialog() override;

    bool is_done() const { return m_done; }
    QLabel *reading_label() const { return m_reading; }
    QScrollArea *reading_area() const { return m_reading_area; }
    QLabel *task_label(const QString &task_type) const;
    QFrame *task_card(const QString &task_type) const;
    QLabel *task_error_label(const QString &task_type) const;
    bool task_has_content(const QString &task_type) const;
    Md3TextButton *generate_button(const QString &task_type) const;
    Md3FilledButton *mark_button() const { return m_mark; }
    StatusChip *status_chip() const { return m_status; }
    // Whether a generation of this kind runs.
    bool is_generating(const QString &task_type) const;

Q_SIGNALS:
    void read_toggled(bool done);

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
        const char *button_key = nullptr;
        bool generating = false;
    };

    void build_task_section(TaskSection &section, const std::optional<ComprehensionTask> &task, QWidget *card);
    void style_task_card(TaskSection &section);
    void start_generation(TaskSection &section);
    void on_generation_succeeded(TaskSection &section, const QString &text);
    void on_generation_failed(TaskSection &section, const QString &text);
    void set_generating(TaskSection &section, bool generating);
    void on_mark_clicked();
    void retranslate();
    QLabel *keyed_label(const char *key, bool section_label, QWidget *parent);
    const TaskSection *section_for(const QString &task_type) const;

    RoadmapItem m_item;
    bool m_done;
    bool m_has_reading;
    theme::Palette m_colors;
    QList<QPair<QLabel *, const char *>> m_keyed_labels;

    QLabel *m_reading;
    QScrollArea *m_reading_area;
    StatusChip *m_status;
    TaskSection m_comprehension;
    TaskSection m_practice;
    Md3TextButton *m_close;
    Md3FilledButton *m_mark;
};
