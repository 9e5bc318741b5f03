#pragma once

#include "sync_status.h"

#include <QLineEdit>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QMenu;
class QToolButton;
class QWindow;
class FocusTimerIndicator;
struct FocusDisplay;
class SyncIndicator;
class WindowControls;

// The logo and the application name; a left press anywhere on it asks for home.
class BrandButton final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BrandButton)
public:
    explicit BrandButton(QWidget *parent = nullptr);
    ~BrandButton() override;

    QLabel *title_label() const { return m_title; }

Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QLabel *m_title;
};

// A search field that never takes text: a left press (or Return, Enter, Space or Down
// while it has the keyboard focus) only reports `activated`, which opens the spotlight.
class SearchTriggerField final : public QLineEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SearchTriggerField)
public:
    explicit SearchTriggerField(QWidget *parent = nullptr);
    ~SearchTriggerField() override;

Q_SIGNALS:
    void activated();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

// The 64 px bar across the top of the frameless main window. It is also the window's
// title bar: window lights, dragging to move, double-clicking to zoom. Everything else
// it does is ask, through its signals, for the window and the controllers to act.
class AppBar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppBar)
public:
    static constexpr int HEIGHT = 64;

    // How an interactive window move is asked of the windowing system; tests replace
    // it, since an offscreen window has no window manager to ask.
    using MoveStarter = std::function<bool(QWindow *)>;

    explicit AppBar(QWidget *parent = nullptr);
    ~AppBar() override;

    void set_update_available(bool available);
    // What the sync indicator shows (hidden until the first call); its click asks for
    // sync_requested.
    void set_sync_status(const SyncStatus &status);
    // Hides the indicator again (nobody is signed in).
    void clear_sync_status();
    // The running focus timer (nothing hides it); its click asks for focus_step_requested.
    void set_focus(const std::optional<FocusDisplay> &display);
    void set_move_starter(MoveStarter starter);
    // Who is signed in: the avatar shows the first letter of the name (of the address
    // when there is no name) and the account menu opens with the address.
    void set_account(const QString &name, const QString &email);
    // The first letter shown for an account, in upper case where the script has one.
    static QString initial_of(const QString &name, const QString &email);

    // Builds the account menu as it would open now (a new one each time; the caller owns it).
    QMenu *build_account_menu();

    WindowControls *window_controls() const { return m_controls; }
    SyncIndicator *sync_indicator() const { return m_sync; }
    FocusTimerIndicator *focus_indicator() const { return m_focus; }

Q_SIGNALS:
    void drawer_toggled();
    void spotlight_requested();
    void home_requested();
    void settings_requested();
    void update_button_clicked();
    void tips_requested();
    void sign_out_requested();
    void sync_requested();
    void focus_step_requested(qint64 item_id);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void retranslate();
    void toggle_zoom();
    void open_account_menu();

    WindowControls *m_controls;
    QToolButton *m_drawer_toggle;
    BrandButton *m_brand;
    SearchTriggerField *m_search;
    SyncIndicator *m_sync;
    FocusTimerIndicator *m_focus;
    QToolButton *m_update;
    QToolButton *m_settings;
    QToolButton *m_account;
    MoveStarter m_move_starter;
    QString m_email;
    // The previous left press on the bar, so that the second press of a double-click
    // does not hand the pointer to the window manager before the double-click arrives.
    qint64 m_last_press_ms = -1;
    QPoint m_last_press_pos;
};
