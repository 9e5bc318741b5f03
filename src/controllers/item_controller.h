#pragma once

#include "comprehension_task.h"
#include "roadmap_item.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <functional>

class ItemActions;
class ItemDetailDialog;
class ItemsPanel;
class QDialog;
class QWidget;
class SessionStore;

// Binds the roadmap page to the session: its cards follow the store for the topic shown
// there, and what the user asks of them (ticking, opening one in its detail dialog,
// adding, editing, deleting, moving) goes to the item actions, through a dialog where
// one is needed. The actions report their failures; this class changes no data itself.
class ItemController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ItemController)
public:
    // Asks before something is destroyed; true only when the destructive button was chosen.
    using ConfirmFunction = std::function<bool(QWidget *parent, const QString &title, const QString &text,
                                               const QString &destructive_label)>;
    // Runs a dialog modally (QDialog::exec by default); tests answer it through this.
    using DialogRunner = std::function<int(QDialog &dialog)>;

    ItemController(SessionStore *store, ItemActions *actions, ItemsPanel *panel, QWidget *parent_widget,
                   QObject *parent = nullptr);
    ~ItemController() override;

    // Shows the topic's items on the page (its cards enter anew) and follows them.
    void load_topic(qint64 topic_id);
    qint64 topic_id() const { return m_topic_id; }
    // Opens the item's detail dialog, as a click on its card does.
    void open_item(qint64 item_id);
    // Detaches from the page's signals; stops silently at the first one not connected.
    void disconnect_signals();

    // Seams: the destructive confirmation (a ConfirmDialog by default) and how dialogs run.
    void set_confirm_function(ConfirmFunction confirm);
    void set_dialog_runner(DialogRunner runner);
    // Binds more of an item's detail dialog before it runs (its time spent and focus timer).
    using DetailExtras = std::function<void(ItemDetailDialog &dialog, qint64 item_id)>;
    void set_detail_extras(DetailExtras extras) { m_detail_extras = std::move(extras); }
    static bool confirm_with_dialog(QWidget *parent, const QString &title, const QString &text,
                                    const QString &destructive_label);

    // The place a new item is offered: after the topic's last.
    // The answer boxes under the task and the exercise.
    void serve_answers(ItemDetailDialog &dialog, const RoadmapItem &item);
    int propose_order() const;

    // Serves the detail dialog's generation requests for `item`: the AI writes the text in
    // the background and, with `actions`, it becomes a new task of the item (through the
    // outbox, like any change) even if the dialog is closed before it arrives (only its
    // display is dropped then). Without, the text is only shown.
    static void serve_task_generation(ItemDetailDialog &dialog, const RoadmapItem &item, ItemActions *actions);

Q_SIGNALS:
    // A short notice for the window: an open dialog's item was deleted on another device.
    void notice(const QString &message);

private:
    // The dialog closes, with a notice, once its item is gone from the store (deleted on
    // another device, or with its topic).
    void close_when_deleted(QDialog &dialog, qint64 item_id);
    void on_open_item_requested(qint64 item_id);
    void on_add_item_requested();
    void on_edit_item_requested(qint64 item_id);
    void on_delete_item_requested(qint64 item_id);
    void on_reorder_item_requested(qint64 item_id, int direction);
    void show_detail_dialog(qint64 item_id, const QList<ComprehensionTask> &tasks);
    // The page's cards again, keeping its filter and scroll position.
    void refresh_page();
    void refresh_due_reviews();
    int run_dialog(QDialog &dialog) const;

    SessionStore *m_store;
    ItemActions *m_actions;
    ItemsPanel *m_panel;
    qint64 m_topic_id = -1;
    QWidget *m_parent_widget;
    ConfirmFunction m_confirm;
    DialogRunner m_run_dialog;
    QList<QMetaObject::Connection> m_connections;
    bool m_opening = false; // an item's detail dialog is on its way
    DetailExtras m_detail_extras;
};
