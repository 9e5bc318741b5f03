#pragma once

#include "comprehension_task.h"
#include "progress.h"
#include "roadmap_item.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <functional>

class ItemDetailDialog;
class ItemsPanel;
class QDialog;
class QWidget;
class SessionModel;

// Carries out what the user asks for on the roadmap page for the topic shown there:
// ticking items, opening one in its detail dialog, adding, editing, deleting and moving
// items. Ticks and moves show at once and are put back when the backend refuses them;
// other changes show when the backend has stored them. Every change goes to the backend
// in the order the user made it, and the page is refilled from the session model, which
// follows the backend's answers. Every failure is reported through on_error with a
// translated message; none escapes.
class ItemController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ItemController)
public:
    using ErrorCallback = std::function<void(const QString &message)>;
    using ChangeCallback = std::function<void()>;
    // Asks before something is destroyed; true only when the destructive button was chosen.
    using ConfirmFunction = std::function<bool(QWidget *parent, const QString &title, const QString &text,
                                               const QString &destructive_label)>;
    // Runs a dialog modally (QDialog::exec by default); tests answer it through this.
    using DialogRunner = std::function<int(QDialog &dialog)>;

    ItemController(SessionModel *model, ItemsPanel *panel, qint64 topic_id, QWidget *parent_widget,
                   ErrorCallback on_error, ChangeCallback on_item_changed = {}, QObject *parent = nullptr);
    ~ItemController() override;

    // The topic now shown on the page; nothing is read (the page is already filled).
    void load_topic(qint64 topic_id);
    qint64 topic_id() const { return m_topic_id; }
    // Opens the item's detail dialog, as a click on its card does.
    void open_item(qint64 item_id);
    // A tick made outside the roadmap page (the home page's plan for today, a reminder's
    // "Mark done"), for any topic's item, shown or not: stored like a tick on the item's
    // card, which shows it too when its topic is on the page.
    void toggle_item(qint64 item_id, bool done);
    // Detaches from the page's six signals; stops silently at the first one not connected.
    void disconnect_signals();

    // Seams: the destructive confirmation (a ConfirmDialog by default) and how dialogs run.
    void set_confirm_function(ConfirmFunction confirm);
    void set_dialog_runner(DialogRunner runner);
    static bool confirm_with_dialog(QWidget *parent, const QString &title, const QString &text,
                                    const QString &destructive_label);

    // Largest item_order of the topic plus 1, or 1 for a topic without items.
    int propose_order() const;

    // Serves the detail dialog's generation requests for `item`: the AI writes the text in
    // the background and, when the item is stored, it is saved as a new task row even if
    // the dialog is closed before it arrives (only its display is dropped then).
    static void serve_task_generation(ItemDetailDialog &dialog, const RoadmapItem &item);

private:
    void on_item_toggled(qint64 item_id, bool done);
    void on_open_item_requested(qint64 item_id);
    void on_add_item_requested();
    void on_edit_item_requested(qint64 item_id);
    void on_delete_item_requested(qint64 item_id);
    void on_reorder_item_requested(qint64 item_id, int direction);
    void on_read_toggled(qint64 item_id, bool done);

    // Shows the done state at once and stores it; a refused write puts back the state
    // the backend still holds, unless a later write for the item is on its way.
    void persist_done(qint64 item_id, bool done);
    void show_detail_dialog(qint64 item_id, const QList<ComprehensionTask> &tasks);
    // Refills the page from the model.
    void refill_page();
    // The same, keeping the page's filter and scroll position.
    void refresh_page();
    void items_changed();
    void report(const char *error_key) const;
    int run_dialog(QDialog &dialog) const;

    // Done writes on their way for one item, and the state the backend last confirmed
    // (its done flag and its reading-log entries).
    struct PendingDone
    {
        int writes = 0;
        bool confirmed = false;
        QList<Progress> confirmed_log;
    };

    SessionModel *m_model;
    ItemsPanel *m_panel;
    qint64 m_topic_id;
    QWidget *m_parent_widget;
    ErrorCallback m_on_error;
    ChangeCallback m_on_item_changed;
    ConfirmFunction m_confirm;
    DialogRunner m_run_dialog;
    QList<QMetaObject::Connection> m_connections;
    QHash<qint64, PendingDone> m_pending_done;
    bool m_opening = false; // an item's detail dialog is on its way
};
