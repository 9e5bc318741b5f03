/*
 * Plays a fixed sequence of user actions on the real window and has the meter time each one.
 * gate() fills in the login and registration dialogs and starts the sign-up and sign-in
 * measurements itself; run() then goes through the steps, most of which hand measure() a trigger
 * and a predicate for the visible result. Since a dialog blocks the code that opens it, its answer
 * is armed beforehand as a polling timer that fires inside the dialog's own event loop. Steps
 * share the selected topic, the ticked item and the pending dialog answer, so their order matters.
 */
#include "action_script.h"

#include "action_meter.h"

#include "item_controller.h"
#include "main_controller.h"
#include "topic_controller.h"
#include "views/app_bar.h"
#include "views/home_view.h"
#include "views/item_card.h"
#include "views/items_panel.h"
#include "views/main_window.h"
#include "views/spotlight_overlay.h"
#include "views/topic_list_widget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

namespace {

// Bounds each measured action, and also the wait for sign-in to begin after the sign-out.
constexpr std::chrono::seconds ACTION_LIMIT{120};
constexpr std::chrono::milliseconds POLL{2};

// The titles double as markers: add_item_step() recognises its result by finding an item with
// exactly this title.
const QString ADDED_ITEM = QStringLiteral("Latency bench item");
const QString CREATED_TOPIC = QStringLiteral("Latency bench topic");

template <typename T>
T *named(QWidget *parent, const char *name)
{
    T *found = parent ? parent->findChild<T *>(QLatin1String(name)) : nullptr;
    // Reported here, so callers only have to back out when they get null.
    if (!found)
        child_common::report_error(
            QStringLiteral("no %1 in %2").arg(QLatin1String(name), parent ? parent->objectName() : QString()));
    return found;
}

bool set_text(QWidget *parent, const char *name, const QString &text)
{
    auto *field = named<QLineEdit>(parent, name);
    if (field)
        field->setText(text);
    return field;
}

bool click(QWidget *parent, const char *name)
{
    auto *button = named<QAbstractButton>(parent, name);
    if (button)
        button->click();
    return button;
}

// Rejecting ends the dialog's exec(), so the blocked caller returns instead of waiting for input
// that will not come. A widget that is not a QDialog is left alone.
void give_up_on(QWidget *dialog)
{
    if (auto *box = qobject_cast<QDialog *>(dialog))
        box->reject();
}

} // namespace

// Listed in the order run() plays them. A new name needs a step there, and an entry in
// needs_topic_page() if it works on the roadmap page.
const QStringList &ActionScript::action_names()
{
    static const QStringList names{
        QStringLiteral("sign-up"), QStringLiteral("open-topic"), QStringLiteral("tick"),
        QStringLiteral("untick"),  QStringLiteral("open-item"),  QStringLiteral("add-item"),
        QStringLiteral("reorder"), QStringLiteral("spotlight"),  QStringLiteral("create-topic"),
        QStringLiteral("sign-in"),
    };
    return names;
}

ActionScript::ActionScript(MainController &controller, const child_common::Settings &settings,
                           const QSet<QString> &wanted, ActionMeter &meter)
    : m_controller(controller), m_settings(settings), m_wanted(wanted), m_meter(meter)
{
    // Filtering on the application object shows this script the events of all widgets, so a toast
    // is noticed whichever step is running. The QApplication must exist by now.
    qApp->installEventFilter(this);
}

bool ActionScript::eventFilter(QObject *watched, QEvent *event)
{
    // An error toast means the application could not do what was asked: the figures of
    // that action are not what they seem.
    if (event->type() == QEvent::Show && watched->inherits("ErrorToast")) {
        // The cast is unchecked and relies on ErrorToast being derived from QLabel.
        const auto *toast = static_cast<QLabel *>(watched);
        child_common::report_error(QStringLiteral("the window showed an error: ") + toast->text());
    }
    // The filter only observes: returning true would keep the event from its widget.
    return false;
}

// Spotlight, create-topic and sign-in are left out because they work from the main window without
// an open topic.
bool ActionScript::needs_topic_page() const
{
    for (const char *name : {"open-topic", "tick", "untick", "open-item", "add-item", "reorder"}) {
        if (wanted(QLatin1String(name)))
            return true;
    }
    return false;
}

// Calls act once, as soon as find() gives a visible widget and ready(), if there is one, agrees.
// It returns immediately, and the polling goes on until then without a time limit, so it can be
// armed long before the widget exists.
void ActionScript::when_found(std::function<QWidget *()> find, std::function<bool()> ready, Act act)
{
    auto *poll = new QTimer(this);
    poll->setInterval(POLL);
    connect(poll, &QTimer::timeout, this,
            [poll, find = std::move(find), ready = std::move(ready), act = std::move(act)] {
                QWidget *widget = find();
                if (!widget || !widget->isVisible() || (ready && !ready()))
                    return;
                // Stopped before act runs: a nested loop inside act would otherwise fire this
                // timer again and answer the same dialog twice.
                poll->stop();
                // Deletion is deferred because the running lambda, with the act it is about to
                // call, belongs to this timer's connection.
                poll->deleteLater();
                act(widget); // may run a nested loop (a dialog it opens)
            });
    poll->start();
}

void ActionScript::when_up(const QString &object_name, std::function<bool()> ready, Act act)
{
    when_found(
        [object_name]() -> QWidget * {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (widget->isVisible() && widget->objectName() == object_name)
                    return widget;
            }
            return nullptr;
        },
        std::move(ready), std::move(act));
}

// Keeps the event loop turning while it waits, so the application can make the progress that is
// waited for. The condition is asked once more at the end, which tells success from a timeout.
bool ActionScript::wait_until(const std::function<bool()> &condition, std::chrono::milliseconds limit)
{
    if (condition())
        return true;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(POLL);
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition() || std::chrono::steady_clock::now() > deadline)
            loop.quit();
    });
    poll.start();
    loop.exec();
    return condition();
}

// Stands in for the controllers' own way of running a dialog. It remembers the dialog, so that
// measure() can test and close it, and arms the pending answer before exec() blocks.
int ActionScript::run_dialog(QDialog &dialog)
{
    m_dialog = &dialog;
    if (m_dialog_answer) {
        const QPointer<QDialog> guard(&dialog);
        // The answer is taken out as it is armed, so it serves one dialog; a second one opened by
        // the same action gets none. The guard yields null instead of a dangling pointer if the
        // dialog is destroyed first.
        when_found([guard]() -> QWidget * { return guard.data(); }, {}, std::exchange(m_dialog_answer, nullptr));
    }
    return dialog.exec();
}

void ActionScript::attach_dialog_runners()
{
    const auto runner = [this](QDialog &dialog) { return run_dialog(dialog); };
    if (TopicController *topics = m_controller.topic_controller())
        topics->set_dialog_runner(runner);
    if (ItemController *items = m_controller.item_controller())
        items->set_dialog_runner(runner);
}

// Null whenever another page is in front, which the steps treat as the roadmap not showing.
ItemsPanel *ActionScript::panel() const
{
    MainWindow *window = m_controller.window();
    return window ? qobject_cast<ItemsPanel *>(window->content_area()->currentWidget()) : nullptr;
}

QWidget *ActionScript::check_circle(qint64 item_id) const
{
    ItemsPanel *page = panel();
    ItemCard *card = page ? page->card(item_id) : nullptr;
    if (!card)
        return nullptr;
    for (QWidget *widget : card->findChildren<QWidget *>()) {
        // Matched by class name through the meta-object, so renaming that class makes the tick
        // steps fail with "no check circle".
        if (widget->inherits("AppleCheckCircle"))
            return widget;
    }
    return nullptr;
}

// Requires at least one topic row, so sign-up and sign-in count as ready when the sidebar is
// filled, not when an empty window appears.
bool ActionScript::main_window_up() const
{
    MainWindow *window = m_controller.window();
    return window && window->isVisible() && !window->topic_list()->row_ids().isEmpty();
}

bool ActionScript::idle() const
{
    return m_meter.idle_now();
}

bool ActionScript::finish_and_report(const QString &name)
{
    const ActionResult result = m_meter.finish(ACTION_LIMIT);
    // A step can run only because a later one needs it; its figures are then dropped, but a
    // timeout is still reported and still fails the run.
    if (wanted(name))
        child_common::report(result);
    if (result.timed_out)
        child_common::report_error(name + QStringLiteral(" did not settle: it waited for ") + result.waiting_for);
    return !result.timed_out;
}

// The trigger may block for as long as a dialog is open. With dialog_stays_up, the meter settles
// during that time and its callback rejects the dialog; this lets the trigger return, and only
// then is the return marked and the tail awaited.
bool ActionScript::measure(const QString &name, const std::function<void()> &trigger, std::function<bool()> ready,
                           bool dialog_stays_up)
{
    // Forgets the previous action's dialog, so that a predicate on m_dialog cannot be met by it.
    m_dialog.clear();
    m_meter.begin(name, std::move(ready));
    if (dialog_stays_up) {
        // Over once the dialog is up and everything it asked for has arrived; the
        // dialog is then closed, as the person would after reading it.
        m_meter.settle_before_return([this] {
            if (m_dialog)
                m_dialog->reject();
        });
    }
    trigger();
    m_meter.mark_returned();
    return finish_and_report(name);
}

// ---- the gate and the steps ----

bool ActionScript::gate()
{
    // The first call registers the account and later ones sign in to it. In both cases the answers
    // must be armed before show_login_dialog(), which brings up the dialogs they wait for.
    if (!m_signed_up) {
        m_signed_up = true;
        when_up(QStringLiteral("LoginDialog"), {}, [](QWidget *login) {
            if (!click(login, "CreateAccountLink"))
                give_up_on(login);
        });
        when_up(QStringLiteral("RegisterDialog"), {}, [this](QWidget *form) {
            if (!set_text(form, "RegisterName", QStringLiteral("Latency Bench")) ||
                !set_text(form, "RegisterEmail", m_settings.email) ||
                !set_text(form, "RegisterPassword", m_settings.password)) {
                give_up_on(form);
                return;
            }
            if (auto *agree = named<QCheckBox>(form, "AgreeCheck"))
                agree->setChecked(true);
            // Begun after the form is filled in and just before the click, so typing is not part
            // of the figure.
            m_meter.begin(QStringLiteral("sign-up"), [this] { return main_window_up(); });
            if (!click(form, "CreateAccountButton"))
                give_up_on(form);
        });
    } else {
        // Signing in starts once the sign-out is over, so its requests are not counted.
        when_up(
            QStringLiteral("LoginDialog"), [this] { return idle(); },
            [this](QWidget *login) {
                if (!set_text(login, "LoginEmail", m_settings.email) ||
                    !set_text(login, "LoginPassword", m_settings.password)) {
                    give_up_on(login);
                    return;
                }
                m_meter.begin(QStringLiteral("sign-in"), [this] { return main_window_up(); });
                if (!click(login, "SignInButton"))
                    give_up_on(login);
            });
    }
    return MainController::show_login_dialog();
}

bool ActionScript::sign_up_step()
{
    // The gate has returned and the window is up: sign-up's call is over.
    if (!m_meter.active()) {
        child_common::report_error(QStringLiteral("sign-up never started"));
        return false;
    }
    m_meter.mark_returned();
    return finish_and_report(QStringLiteral("sign-up"));
}

bool ActionScript::open_topic_step()
{
    const QList<qint64> rows = m_controller.window()->topic_list()->row_ids();
    if (rows.isEmpty()) {
        child_common::report_error(QStringLiteral("no starter topic in the sidebar"));
        return false;
    }
    // Kept in a member because the trigger and the predicate both need it. The topic counts as
    // open once the page shows this id and has items, so a page still empty does not end the
    // action.
    m_topic_id = rows.first();
    return measure(
        QStringLiteral("open-topic"), [this] { m_controller.window()->topic_list()->select_topic(m_topic_id); },
        [this] {
            ItemsPanel *page = panel();
            return page && page->current_topic() && page->current_topic()->id == m_topic_id && !page->items().isEmpty();
        });
}

bool ActionScript::tick_step(bool done)
{
    ItemsPanel *page = panel();
    if (!page || page->items().isEmpty()) {
        child_common::report_error(QStringLiteral("the roadmap page is not showing"));
        return false;
    }
    // Chosen when ticking and reused when unticking, so tick_step(false) depends on an earlier
    // tick_step(true). An item without an id becomes -1.
    if (done)
        m_ticked_id = page->items().first().id.value_or(-1);
    QWidget *circle = check_circle(m_ticked_id);
    if (!circle) {
        child_common::report_error(QStringLiteral("no check circle on the item's card"));
        return false;
    }
    return measure(
        done ? QStringLiteral("tick") : QStringLiteral("untick"),
        [circle] { QTest::mouseClick(circle, Qt::LeftButton); },
        [this, done] {
            // The card is looked up on every check instead of being captured, since the page may
            // have replaced it after the click.
            ItemsPanel *now = panel();
            ItemCard *card = now ? now->card(m_ticked_id) : nullptr;
            return card && card->is_done() == done;
        });
}

bool ActionScript::open_item_step()
{
    ItemsPanel *page = panel();
    // The second item is opened below, so at(1) needs at least two.
    if (!page || page->items().size() < 2) {
        child_common::report_error(QStringLiteral("the roadmap page has too few items"));
        return false;
    }
    const qint64 item_id = page->items().at(1).id.value_or(-1);
    return measure(
        QStringLiteral("open-item"), [page, item_id] { Q_EMIT page->open_item_requested(item_id); },
        [this] { return m_dialog && m_dialog->isVisible(); }, true);
}

bool ActionScript::add_item_step()
{
    ItemsPanel *page = panel();
    if (!page)
        return false;
    // Set before the trigger, because run_dialog() picks it up when the controller opens the
    // dialog.
    m_dialog_answer = [](QWidget *dialog) {
        if (!set_text(dialog, "ItemTitleField", ADDED_ITEM) || !click(dialog, "ConfirmButton"))
            give_up_on(dialog);
    };
    const bool ok = measure(
        QStringLiteral("add-item"), [page] { Q_EMIT page->add_item_requested(); },
        [this] {
            ItemsPanel *now = panel();
            if (!now)
                return false;
            // One local list supplies both iterators, so they belong to the same container.
            const QList<RoadmapItem> items = now->items();
            return std::any_of(items.cbegin(), items.cend(),
                               [](const RoadmapItem &item) { return item.title == ADDED_ITEM; });
        });
    // If no dialog was opened the answer is still pending, and would otherwise be given to the
    // next step's dialog.
    m_dialog_answer = nullptr;
    return ok;
}

bool ActionScript::reorder_step()
{
    ItemsPanel *page = panel();
    if (!page || page->items().size() < 2)
        return false;
    const qint64 moved = page->items().first().id.value_or(-1);
    // Moves the first item down by one: A, B, C becomes B, A, C, so the action is ready when A is
    // at index 1.
    return measure(
        QStringLiteral("reorder"), [page, moved] { Q_EMIT page->reorder_item_requested(moved, +1); },
        [this, moved] {
            ItemsPanel *now = panel();
            return now && now->items().size() > 1 && now->items().at(1).id == moved;
        });
}

bool ActionScript::spotlight_step()
{
    MainWindow *window = m_controller.window();
    SpotlightOverlay *spotlight = window->spotlight();
    const bool ok = measure(
        QStringLiteral("spotlight"), [window] { Q_EMIT window->app_bar()->spotlight_requested(); },
        [spotlight] { return spotlight->isVisible(); });
    // Closing is not measured, but it is awaited for up to five seconds so that the overlay is
    // normally gone before the next step.
    spotlight->close_spotlight();
    wait_until([spotlight] { return !spotlight->isVisible(); }, std::chrono::seconds(5));
    return ok;
}

bool ActionScript::create_topic_step()
{
    TopicListWidget *sidebar = m_controller.window()->topic_list();
    // Counted before the trigger: with one topic in the sidebar, the step is ready when there are
    // two.
    const qsizetype before = sidebar->row_ids().size();
    m_dialog_answer = [](QWidget *dialog) {
        if (!set_text(dialog, "TopicNameField", CREATED_TOPIC) || !click(dialog, "CreateButton"))
            give_up_on(dialog);
    };
    const bool ok = measure(
        QStringLiteral("create-topic"), [sidebar] { Q_EMIT sidebar->add_topic_requested(); },
        [sidebar, before] { return sidebar->row_ids().size() == before + 1; });
    m_dialog_answer = nullptr;
    return ok;
}

bool ActionScript::sign_in_step()
{
    // The sign-out is not measured; the gate's answer starts the measurement when it
    // clicks "Sign in", and the window coming back ends it.
    Q_EMIT m_controller.window()->app_bar()->sign_out_requested();
    // The previous finish() left the meter inactive, so it can only become active again through
    // gate() starting the sign-in.
    if (!wait_until([this] { return m_meter.active(); }, ACTION_LIMIT)) {
        child_common::report_error(QStringLiteral("sign-in never started"));
        return false;
    }
    m_meter.mark_returned();
    return finish_and_report(QStringLiteral("sign-in"));
}

// Sign-up always runs, because every other step needs an account and a window. The first failing
// step ends the run with 1, as later steps build on the state it should have left. Sign-in comes
// last since it signs the user out first.
int ActionScript::run()
{
    if (!sign_up_step())
        return 1;
    attach_dialog_runners();
    if (needs_topic_page() && !open_topic_step())
        return 1;
    // Unticking needs a ticked item, so asking for "untick" alone still plays the tick, whose
    // figures finish_and_report() leaves out.
    if ((wanted(QStringLiteral("tick")) || wanted(QStringLiteral("untick"))) && !tick_step(true))
        return 1;
    if (wanted(QStringLiteral("untick")) && !tick_step(false))
        return 1;
    if (wanted(QStringLiteral("open-item")) && !open_item_step())
        return 1;
    if (wanted(QStringLiteral("add-item")) && !add_item_step())
        return 1;
    if (wanted(QStringLiteral("reorder")) && !reorder_step())
        return 1;
    if (wanted(QStringLiteral("spotlight")) && !spotlight_step())
        return 1;
    if (wanted(QStringLiteral("create-topic")) && !create_topic_step())
        return 1;
    if (wanted(QStringLiteral("sign-in")) && !sign_in_step())
        return 1;
    return 0;
}
