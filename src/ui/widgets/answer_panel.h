#pragma once

#include <QWidget>

#include <optional>

class Md3TextButton;
class QLabel;
class QPlainTextEdit;

// Where the learner answers a task or exercise and reads the AI's feedback on it: a plain
// text box, "Check my answer" (also Ctrl+Return in the box), Cancel while feedback is being
// written, the feedback as it arrives and the grade it suggests. It only shows and reports;
// keeping the draft and asking the AI are its owner's job.
class AnswerPanel final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AnswerPanel)
public:
    // The suggested grade, 1 (Again) to 4 (Easy) as on the review scale.
    using Grade = std::optional<int>;

    explicit AnswerPanel(QWidget *parent = nullptr);
    ~AnswerPanel() override;

    QPlainTextEdit *editor() const { return m_editor; }
    Md3TextButton *check_button() const { return m_check; }
    Md3TextButton *cancel_button() const { return m_cancel; }
    QLabel *feedback_label() const { return m_feedback; }
    QLabel *grade_label() const { return m_grade; }
    QLabel *error_label() const { return m_error; }
    bool is_checking() const { return m_checking; }
    Grade grade() const { return m_grade_value; }

    // A kept draft, shown without being reported as an edit.
    void set_draft(const QString &text);
    QString answer() const;

    // Feedback is on its way: the box stays editable, Cancel appears.
    void start_checking();
    // All the feedback shown so far (it replaces what was shown).
    void show_feedback_so_far(const QString &text);
    // The finished feedback and the grade read from it (none: feedback without a grade).
    void show_result(const QString &feedback, Grade grade);
    // What went wrong; what arrived before stays shown.
    void show_error(const QString &message);
    // Answers given before, latest first: when, the answer, the feedback and its grade.
    struct Earlier
    {
        QString when; // already formatted for the UI language
        QString answer;
        QString feedback;
        Grade grade;
    };
    void show_earlier(const QList<Earlier> &attempts);
    QLabel *earlier_label() const { return m_earlier; }

    // After a good grade on a step not yet done: offers to mark it done.
    void offer_done();
    QLabel *offer_label() const { return m_offer; }
    Md3TextButton *offer_button() const { return m_offer_button; }

Q_SIGNALS:
    void draft_edited(const QString &text);
    void check_requested(const QString &answer);
    void cancel_requested();
    void mark_done_requested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void request_check();
    void stop_checking();
    void retranslate();
    void show_feedback(const QString &text);

    QPlainTextEdit *m_editor;
    Md3TextButton *m_check;
    Md3TextButton *m_cancel;
    QLabel *m_feedback;
    QLabel *m_grade;
    QLabel *m_error;
    QLabel *m_offer;
    QLabel *m_earlier;
    QList<Earlier> m_earlier_attempts;
    Md3TextButton *m_offer_button;
    bool m_checking = false;
    bool m_filling = false;
    Grade m_grade_value;
};
