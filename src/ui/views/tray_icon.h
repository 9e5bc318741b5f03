#pragma once

#include <QPointer>
#include <QSystemTrayIcon>

#include <memory>
#include <optional>

class QAction;
class QMenu;
class QWidget;

// The application's icon in the system tray, which keeps it (and its reminders)
// running after the window is closed. It only reports what the user asked for: open the
// window, pause or resume notifications, quit.
class TrayIcon final : public QSystemTrayIcon
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrayIcon)
public:
    // `parent` (the main window) also parents the context menu.
    explicit TrayIcon(QWidget *parent = nullptr);
    ~TrayIcon() override;

    // Whether the desktop offers a system tray at all.
    static bool is_supported();
    // Tests decide what is_supported answers; nothing asks the desktop again.
    static void set_supported_for_testing(std::optional<bool> supported);

    QAction *open_action() const { return m_open; }
    QAction *pause_action() const { return m_pause; }
    QAction *quit_action() const { return m_quit; }

    void retranslate();
    // Says, in a message from the icon, that the application keeps running (and its
    // reminders coming) with the window closed, and how to quit.
    void show_still_running_notice();

Q_SIGNALS:
    void open_requested();
    void pause_toggled(bool paused);
    void quit_requested();

private:
    QPointer<QMenu> m_menu;
    // Owns the menu when no widget was given to parent it.
    std::unique_ptr<QMenu> m_owned_menu;
    QAction *m_open;
    QAction *m_pause;
    QAction *m_quit;
};
