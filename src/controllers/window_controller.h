#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class BackupController;
class HomeView;
class ItemsPanel;
class MainWindow;
class QDialog;
class SessionScope;
class SettingsController;
class TrayIcon;
class UpdateController;
class WindowPlaceKeeper;
struct UpdateResult;

// The one main window and what belongs to it rather than to a session: the tray icon and
// its pause and quit, the spotlight, the notification dots of the sidebar, the update
// banner, the dialogs the app bar opens (settings and tips, one at a time) and the pages
// built behind the sign-in gate. The window is made once and serves every later session;
// what a session shows on it comes from the session handed over with set_session, looked
// up when the user acts, so a re-login needs no new connections.
class WindowController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WindowController)
public:
    WindowController(SettingsController *settings, BackupController *backup, UpdateController *updates,
                     QObject *parent = nullptr);
    ~WindowController() override;

    // Null until the first session or the pages built behind the gate need it.
    MainWindow *window() const { return m_window.get(); }
    // Null on a desktop without a system tray, and before the first session.
    TrayIcon *tray() const { return m_tray; }

    // The window, made on first use.
    MainWindow *ensure_window();
    // The tray icon, once, where the desktop has a system tray; the window then hides to it.
    void create_tray();
    // Shows, raises and activates the window; once, after a start at login, a window with a
    // tray icon stays hidden instead.
    void show_window();
    void set_start_hidden(bool hidden) { m_start_hidden = hidden; }
    void hide_window();

    // The session the window shows from now on (null: nobody is signed in). A session takes
    // the tray's pause; ending one closes its dialog (reject() returns at once; its exec()
    // ends when the event loop next turns), so nothing of this user stays over the gate.
    void set_session(SessionScope *session);

    // A session's two pages: those built behind the gate when there are any, else new ones.
    struct SessionPages
    {
        ItemsPanel *items_panel = nullptr;
        HomeView *home = nullptr;
    };
    SessionPages take_pages();
    // Builds the window and a session's pages, hidden, a moment after the gate shows (while
    // the person types); the next session takes those pages.
    void prebuild_behind_gate();

    // A reminder's notification asked to open its item: the window comes up on the item's
    // detail dialog (unless a dialog of the window is open, which comes to the front).
    void open_item(qint64 topic_id, qint64 item_id);
    // A release on offer: the banner (served by the update controller) and the app bar's
    // indicator.
    void show_update(const UpdateResult &result);

Q_SIGNALS:
    // The app bar's sign-out, once per request however many sessions the window served.
    void sign_out_requested();
    // The offline banner's retry.
    void retry_requested();
    // The tray's Quit, before the window and the event loop end: the session winds up.
    void quitting();

private Q_SLOTS:
    void _open_spotlight();
    void _on_spotlight_topic(qint64 topic_id);
    void _on_spotlight_item(qint64 item_id, qint64 topic_id);
    void _on_settings_requested(bool open_updates = false);
    void _on_update_button_clicked();
    void _on_tips_requested();
    void _on_tray_open();
    void _on_tray_pause_toggled(bool paused);
    void _on_tray_quit();

private:
    void create_window();
    void build_spare_pages();
    // Pushes the sidebar's notification dots for the pending notifications.
    void refresh_notification_dots();
    // A dialog of the session is open: it comes to the front, and true.
    bool raise_open_dialog();
    // Runs a session's dialog modally over the window, at most one at a time.
    void run_dialog(QDialog &dialog);

    SettingsController *m_settings;
    BackupController *m_backup;
    UpdateController *m_updates;
    std::unique_ptr<MainWindow> m_window;
    TrayIcon *m_tray = nullptr;
    std::unique_ptr<WindowPlaceKeeper> m_place;
    QPointer<SessionScope> m_session;
    // The pages built behind the gate, until a session takes them.
    QPointer<ItemsPanel> m_spare_items_panel;
    QPointer<HomeView> m_spare_home;
    // The settings or tips dialog open over the window, if any.
    QPointer<QDialog> m_dialog;
    bool m_start_hidden = false;
};
