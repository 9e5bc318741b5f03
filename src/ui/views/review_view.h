#pragma once

#include <QString>
#include <QWidget>

#include <array>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;

// The review screen: one finished step at a time, its title and topic and a recall
// prompt; Space (or "Show") reveals its notes and the four grades, each with the
// interval it would give; keys 1–4 grade, Ctrl+Z takes the last grade back, Escape
// closes. It shows what it is given and says what the user asked.
class ReviewView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReviewView)
public:
    struct Card
    {
        qint64 item_id = 0;
        QString title;
        QString topic;
        QString prompt; // the step's comprehension task, or the question of our own
        QString notes;
        std::array<QString, 4> intervals; // Again, Hard, Good, Easy: "10 min", "3 d", ...
    };

    explicit ReviewView(QWidget *parent = nullptr);
    ~ReviewView() override;

    // The card to recall, with `left` steps to go (this one included); nothing: the day's
    // reviews are done.
    void show_card(const std::optional<Card> &card, int left);
    // A better prompt arrived for the card shown (its task was read).
    void set_prompt(qint64 item_id, const QString &prompt);

    void retranslate();

    // Read access for tests and screenshots.
    bool revealed() const { return m_revealed; }
    std::optional<qint64> item_id() const;
    QString prompt_text() const;
    QString notes_text() const;
    QPushButton *grade_button(int grade) const { return m_grades[std::size_t(grade - 1)]; }
    QPushButton *show_button() const { return m_show; }

Q_SIGNALS:
    void graded(qint64 item_id, int grade); // 1 again … 4 easy
    void undo_requested();
    void close_requested();

private:
    void reveal();
    void grade(int grade);
    void label_grades();

    std::optional<Card> m_card;
    int m_left = 0;
    bool m_revealed = false;

    QLabel *m_heading;
    QLabel *m_left_label;
    QPushButton *m_close;
    QStackedWidget *m_pages;
    QLabel *m_topic;
    QLabel *m_title;
    QLabel *m_prompt;
    QWidget *m_answer;
    QLabel *m_notes_caption;
    QLabel *m_notes;
    QPushButton *m_show;
    QWidget *m_grade_row;
    std::array<QPushButton *, 4> m_grades{};
    QLabel *m_hint;
    QLabel *m_done;
};
