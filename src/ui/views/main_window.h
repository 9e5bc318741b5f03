#pragma once

#include "notification_availability.h"
#include "topic.h"
#include "views/spotlight_overlay.h"
#include "views/topic_list_widget.h"

#include <QList>
#include <QMainWindow>
#include <QSize>

#include <functional>
#include <optional>

class AppBar;
class QPropertyAnimation;
class QShortcut;
class QStackedWidget;
class QVBoxLayout;
class QWindow;
class WindowBanners;

// The single top-level window of the signed-in application. It has no native frame:
// the app bar is its title bar, and the window resizes from its edges itself (through
// an application-wide event filter, since the pointer may be over any child). It lays
// out the app bar, a collapsible drawer with the topic sidebar and the content area,
// hosts the spotlight overlay, shows error toasts for every controller, and hides
// instead of closing while a tray icon keeps the application alive.
class MainWindow final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindow)
public:
    static constexpr int DRAWER_WIDTH = 280;
    static constexpr int DRAWER_ANIMATION_MS = 250;
    static constexpr int EDGE_MARGIN = 6;
    // Opened at the preferred size where the screen has room, else at the available area;
    // the minimum still fits a 1280x720 screen under a panel.
    static constexpr QSize PREFERRED_SIZE{1280, 820};
    static constexpr QSize MINIMUM_SIZE{960, 640};

    // How an interactive resize is asked of the windowing system; tests replace it,
    // since an offscreen window has no window manager to ask.
    using ResizeStarter = std::function<bool(QWindow *, Qt::Edges)>;

    explicit MainWindow(const std::optional<QList<Topic>> &topics = std::nullopt, QWidget *parent = nullptr);
    ~MainWindow() override;

    TopicListWidget *topic_list() const { return m_topic_list; }
    QStackedWidget *content_area() const { return m_content_area; }
    AppBar *app_bar() const { return m_app_bar; }
    SpotlightOverlay *spotlight() const { return m_spotlight; }

    // The central widget's vertical layout: the app bar at index 0, the body last.
    // Banners go in between, starting at index 1.
    QVBoxLayout *root_layout() const { return m_root_layout; }
    QWidget *drawer() const { return m_drawer; }
    bool is_drawer_expanded() const { return m_drawer_expanded; }
    QPropertyAnimation *drawer_animation() const { return m_drawer_animation; }

    // When on, closing the window hides it (a tray icon keeps the application running).
    void set_tray_mode(bool enabled);
    bool tray_mode() const { return m_tray_mode; }
    // Closes the window for good, whatever the tray mode.
    void quit_for_real();

    void set_resize_starter(ResizeStarter starter);

    // The banners between the app bar and the body: one update banner at a time, always
    // directly below the app bar, and the notification warning below it.
    void show_update_banner(const QString &version, const QString &download_url);
    void show_notification_permission_banner(NotificationAvailability reason);
    WindowBanners *banners() const { return m_banners; }
    // The notice that the window shows saved data while the backend can't be reached;
    // its "Try again" emits retry_requested.
    void set_offline(bool offline);

    // The edges whose 7 px inner band holds `global` (right = left + width - 1, and
    // likewise for the bottom); near a corner both edges.
    static Qt::Edges edges_at(const QRect &frame, const QPoint &global);
    // The resize cursor for a set of edges; nothing for none.
    static std::optional<Qt::CursorShape> cursor_for(Qt::Edges edges);
    // The cursor this window currently keeps on the application's override stack.
    std::optional<Qt::CursorShape> edge_cursor() const { return m_edge_cursor; }

public Q_SLOTS:
    // A transient toast with an already translated message over the central widget.
    void show_error(const QString &message);
    void toggle_drawer();

Q_SIGNALS:
    void spotlight_requested();
    void retry_requested();
    // Closed while a tray icon keeps the application running: the window only hid.
    void closed_to_tray();
    // Ctrl+Q (the platform's Quit keys): the whole application, tray or not.
    void quit_requested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void create_hosted(const std::optional<QList<Topic>> &topics);
    void retranslate();
    void set_edge_cursor(std::optional<Qt::CursorShape> shape);
    bool is_own_widget(QObject *object) const;

    QWidget *m_central;
    QVBoxLayout *m_root_layout;
    AppBar *m_app_bar;
    QWidget *m_body;
    QWidget *m_drawer;
    QStackedWidget *m_content_area;
    TopicListWidget *m_topic_list = nullptr;
    SpotlightOverlay *m_spotlight = nullptr;
    QShortcut *m_spotlight_shortcut;
    QShortcut *m_quit_shortcut;
    QPropertyAnimation *m_drawer_animation;
    bool m_drawer_expanded = true;
    std::optional<Qt::CursorShape> m_edge_cursor;
    bool m_tray_mode = false;
    bool m_quitting = false;
    ResizeStarter m_resize_starter;
    WindowBanners *m_banners = nullptr;
};
