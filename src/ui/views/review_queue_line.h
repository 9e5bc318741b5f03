#pragma once

#include <QFrame>

class QLabel;
class QPushButton;

// The home page's line of the steps that come back today: "N to review today" and the
// way into the review screen; hidden while none is due.
class ReviewQueueLine final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReviewQueueLine)
public:
    explicit ReviewQueueLine(QWidget *parent = nullptr);
    ~ReviewQueueLine() override;

    void set_count(int count);
    int count() const { return m_count; }
    QString text() const;
    QPushButton *start_button() const { return m_start; }

    void retranslate();

Q_SIGNALS:
    void review_requested();

private:
    int m_count = 0;
    QLabel *m_icon;
    QLabel *m_label;
    QPushButton *m_start;
};
