#pragma once

#include "study_session.h"

#include <QFrame>
#include <QList>

class QLabel;
class QPushButton;
class QVBoxLayout;

// A step's time: "Time spent: 1 h 20 min — sessions: 3" against its estimate, the focus
// timer's buttons for this step, and one row per session whose minutes can be changed
// or which can be deleted. It shows what it is given and asks through its signals.
class TimeSpentSection final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TimeSpentSection)
public:
    enum class Timer {
        None,    // no timer, or one on another step: "Start focus"
        Running, // on this step: "Pause" and "Stop and log"
        Paused,  // on this step: "Resume" and "Stop and log"
    };

    explicit TimeSpentSection(QWidget *parent = nullptr);
    ~TimeSpentSection() override;

    void set_sessions(const QList<StudySession> &sessions, int estimated_minutes);
    void set_timer(Timer timer);

    // "1 h 20 min", "45 min", in the language's digits.
    static QString duration_text(int minutes);
    QLabel *summary_label() const { return m_summary; }
    QPushButton *focus_button() const { return m_focus; }
    QPushButton *stop_button() const { return m_stop; }
    // One per session shown, in order: its minutes box, its delete button.
    QList<QWidget *> session_rows() const { return m_rows; }

Q_SIGNALS:
    void focus_start_requested();
    void focus_pause_requested();
    void focus_resume_requested();
    void focus_stop_requested();
    void session_minutes_changed(qint64 session_id, int minutes);
    void session_delete_requested(qint64 session_id);

private:
    void retranslate();

    QLabel *m_summary;
    QPushButton *m_focus;
    QPushButton *m_stop;
    QVBoxLayout *m_list;
    QList<QWidget *> m_rows;
    QList<StudySession> m_sessions;
    int m_estimate = 0;
    Timer m_timer = Timer::None;
};
