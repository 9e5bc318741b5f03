#pragma once

#include "sync_status.h"

#include <QAbstractButton>
#include <QColor>
#include <QDateTime>

#include <functional>

class QTimer;

// The app bar's word on the user's changes: an icon and a short text ("All changes saved",
// "Changes waiting: 3", "Offline since 14:05", ...), the detail in its tool tip, and a
// click (or Space, Return) that asks to sync now. Its colours come from the application
// style sheet by the `state` property; the icon is painted in `iconColor`, which the
// sheet sets too. With little room it shrinks to the icon; the text stays its accessible
// name.
class SyncIndicator final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SyncIndicator)
    Q_PROPERTY(QColor iconColor READ icon_color WRITE set_icon_color)
public:
    static constexpr int HEIGHT = 36;
    static constexpr int ICON = 18;
    // The widest the text asks for; a longer translation is elided, whole in the tool tip.
    static constexpr int MAX_TEXT_WIDTH = 300;

    using Clock = std::function<QDateTime()>;

    explicit SyncIndicator(QWidget *parent = nullptr);
    ~SyncIndicator() override;

    void set_status(const SyncStatus &status);
    const SyncStatus &status() const { return m_status; }
    // Tests set "now" (today's times show without their date).
    void set_clock(Clock clock);

    // The state as the style sheet addresses it: "saved", "waiting", "offline", "refused",
    // "project-update", "sign-in".
    static QString state_name(SyncStatus::State state);

    QColor icon_color() const { return m_icon_color; }
    void set_icon_color(const QColor &color);

    // Where the icon and the text are drawn now (the text's empty when only the icon fits).
    QRect icon_rect() const;
    QRect text_rect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void sync_requested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh_texts();
    // Today's times read as times only until midnight; then they need their date.
    void schedule_midnight_refresh();

    SyncStatus m_status;
    QString m_twin_label; // the other of saved and waiting, measured with this one
    Clock m_clock;
    QColor m_icon_color;
    QTimer *m_midnight;
};
