#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// A calm bar below the app bar while the backend cannot be reached: the window shows the
// data saved at the last visit, and "Try again" asks the backend at once instead of at
// the next automatic attempt.
class OfflineBanner final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OfflineBanner)
public:
    static constexpr int HEIGHT = 40;

    explicit OfflineBanner(QWidget *parent = nullptr);
    ~OfflineBanner() override;

    QPushButton *retry_button() const { return m_retry; }
    QLabel *message_label() const { return m_message; }

Q_SIGNALS:
    void retry_requested();

private:
    void retranslate();

    QLabel *m_message;
    QPushButton *m_retry;
};
