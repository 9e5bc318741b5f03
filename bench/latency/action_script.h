#pragma once

#include "child_common.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>

class ActionMeter;
class ItemsPanel;
class MainController;
class QDialog;
class QWidget;

// A person's session driven through the application's real objects and measured one
// action at a time: sign up through the sign-in dialog (the starter topic comes with
// it), open the starter topic, tick and untick its first item, open an item, add one,
// move one down, open the spotlight, create a topic, then sign out and in again.
//
// Dialogs the controllers run come through their dialog-runner seam and are answered
// once they are visible, however late that is; the sign-in and account dialogs are
// answered the same way through the sign-in gate. Nothing assumes that a call has
// finished its work when it returns: the meter decides when an action is over.
class ActionScript final : public QObject
{
public:
    // Every action, in the order the script takes them.
    static const QStringList &action_names();

    ActionScript(MainController &controller, const child_common::Settings &settings, const QSet<QString> &wanted,
                 ActionMeter &meter);

    // The sign-in gate: the real sign-in dialog, answered as a person would.
    bool gate();
    // The event loop's stand-in: every action after sign-up; the process status.
    int run();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using Act = std::function<void(QWidget *)>;

    bool wanted(const QString &name) const { return m_wanted.isEmpty() || m_wanted.contains(name); }
    bool needs_topic_page() const;

    // Calls act(widget) from the event loop once find() gives a visible widget and
    // `ready` (if any) holds.
    void when_found(std::function<QWidget *()> find, std::function<bool()> ready, Act act);
    void when_up(const QString &object_name, std::function<bool()> ready, Act act);
    bool wait_until(const std::function<bool()> &condition, std::chrono::milliseconds limit);
    int run_dialog(QDialog &dialog);
    void attach_dialog_runners();

    // Measures one action; false when it failed or never settled.
    bool measure(const QString &name, const std::function<void()> &trigger, std::function<bool()> ready,
                 bool dialog_stays_up = false);
    bool finish_and_report(const QString &name);

    bool sign_up_step();
    bool open_topic_step();
    bool tick_step(bool done);
    bool open_item_step();
    bool add_item_step();
    bool reorder_step();
    bool spotlight_step();
    bool create_topic_step();
    bool sign_in_step();

    ItemsPanel *panel() const;
    QWidget *check_circle(qint64 item_id) const;
    bool main_window_up() const;
    bool idle() const;

    MainController &m_controller;
    child_common::Settings m_settings;
    QSet<QString> m_wanted;
    ActionMeter &m_meter;

    bool m_signed_up = false;
    qint64 m_topic_id = -1;
    qint64 m_ticked_id = -1;
    // The dialog a controller runs now, and how the next one is to be answered.
    QPointer<QDialog> m_dialog;
    Act m_dialog_answer;
};
