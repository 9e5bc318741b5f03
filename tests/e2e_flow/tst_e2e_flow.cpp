// A person's whole study flow through the real application object, against the local
// backend and the fake AI server: sign up, tick an item, edit the roadmap, draft a topic
// with AI steps, find an item with Ctrl+K and generate a task for it, export and sync
// from the settings, then hand the window over to another account. Backend answers
// arrive in the background; each step waits for them as a person would look again.
//
// With TW_E2E_BACKEND_DELAY_MS=<ms> the backend holds every request that long before
// answering (as a distant one would), for the whole run.
#include "fakes/fake_ai_server.h"
#include "localbase_admin.h"
#include "settle.h"
#include "test_users.h"
#include "testsupport.h"

#include "app.h"
#include "auth/auth.h"
#include "client.h"
#include "comprehension_task.h"
#include "dialogs/add_item_dialog.h"
#include "dialogs/add_topic_dialog.h"
#include "dialogs/confirm_dialog.h"
#include "dialogs/edit_item_dialog.h"
#include "dialogs/item_detail_dialog.h"
#include "dialogs/login_dialog.h"
#include "dialogs/register_dialog.h"
#include "dialogs/settings_data_page.h"
#include "dialogs/settings_dialog.h"
#include "dialogs/topic_form.h"
#include "item_controller.h"
#include "locale_service.h"
#include "main_controller.h"
#include "repository.h"
#include "seeds/dsa.h"
#include "string_keys.h"
#include "theme/theme.h"
#include "topic_controller.h"
#include "views/app_bar.h"
#include "views/home_view.h"
#include "views/item_card.h"
#include "views/items_panel.h"
#include "views/main_window.h"
#include "views/spotlight_overlay.h"
#include "views/topic_list_widget.h"
#include "widgets/buttons.h"
#include "widgets/circular_progress.h"
#include "widgets/error_toast.h"
#include "widgets/toggles.h"

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <memory>
#include <type_traits>

namespace {

namespace ls = locale_service;
using testsupport::settle;

// Names the task type in the form the dialog and the repository use it, both to pick the generate
// button and to compare with the stored task_type.
const QString COMPREHENSION = QString::fromLatin1(ComprehensionTask::COMPREHENSION);
const QString STARTER_NAME = QString::fromUtf8(seeds::dsa::DSA_SEED.name);

// What the next start of the program sees: no session in memory, the file on disk.
void restart()
{
    // Both parts are needed: dropping the session clears what is in memory, and resetting the flag
    // lets the saved session be looked for again. The file itself is removed separately in
    // initTestCase.
    client::get_client().discard_session();
    auth::reset_restore_flag();
}

// How long the backend holds each request in this run (0: not at all).
int backend_delay_ms()
{
    // An unset variable, or one that is not a whole number, reads as 0, which hold_every_request
    // takes as no delay.
    return qEnvironmentVariableIntValue("TW_E2E_BACKEND_DELAY_MS");
}

// Every request to the data and auth APIs held for the run's delay, until cleared.
bool hold_every_request()
{
    const int delay = backend_delay_ms();
    // Zero or a negative delay arms nothing and counts as success, so callers can put the result
    // straight into a QVERIFY.
    if (delay <= 0)
        return true;
    // The path prefix is enough to cover a whole API. If the first hold cannot be armed, the
    // second is not tried and the result is false.
    return localbase_admin::inject_stall(QStringLiteral("/rest"), {}, delay, 0) &&
           localbase_admin::inject_stall(QStringLiteral("/auth"), {}, delay, 0);
}

// Every change sent is refused for good (after the run's delay) until the faults are
// cleared. The backend applies the first armed fault that matches, so the lasting holds
// go behind it.
bool refuse_changes()
{
    // The refusal carries the run's delay itself, because a request matched by it does not reach
    // the /rest hold behind it. A negative setting is raised to 0 here, since this fault is armed
    // even in runs without a delay.
    localbase_admin::Fault refusal;
    refusal.path_prefix = QStringLiteral("/rest/v1/rpc/apply_changes");
    refusal.method = QStringLiteral("POST");
    refusal.status = 403;
    refusal.count = 0;
    refusal.stall_ms = qMax(0, backend_delay_ms());
    // The order matters. The /rest hold armed earlier also matches the apply_changes path, so it
    // has to be cleared first, then the refusal armed, then the holds put back. With the hold in
    // front, changes would be delayed but accepted.
    return localbase_admin::clear_faults() && localbase_admin::inject_fault(refusal) && hold_every_request();
}

QList<qint64> ids_of(const QList<RoadmapItem> &items)
{
    // An item without an id becomes -1 instead of being skipped, so the positions stay true. The
    // steps compare these lists whole and use indexOf on them to check the order after a move.
    QList<qint64> ids;
    for (const RoadmapItem &item : items)
        ids << item.id.value_or(-1);
    return ids;
}

QStringList titles_of(const QList<RoadmapItem> &items)
{
    // Keeps the order of the items, so comparing two of these lists checks the sequence as well as
    // the titles.
    QStringList titles;
    for (const RoadmapItem &item : items)
        titles << item.title;
    return titles;
}

template <typename T>
T *child(QObject *parent, const char *name)
{
    // Searches the whole tree below the parent, and both type and object name must match. The
    // result is null when nothing does, and the steps mostly use it unchecked, so the object names
    // in the widgets are part of what this test relies on.
    return parent->findChild<T *>(QLatin1String(name));
}

// Clicks the menu entry with this text.
std::function<void(QMenu *)> choose(const QString &text)
{
    // The text is captured by value because the returned function runs later, from a timer, when
    // the caller's temporary string is gone.
    return [text](QMenu *menu) {
        for (QAction *action : menu->actions()) {
            if (action->text() == text) {
                // A real click at the entry's place, not a trigger of the action, so the menu
                // closes and hands over as it does for a person.
                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
                return;
            }
        }
        // QFAIL leaves just this lambda. The failure is recorded, and answer() then sees it and
        // closes the menu that is still up.
        QFAIL(qPrintable(QStringLiteral("no menu entry \"%1\"").arg(text)));
    };
}

// With TW_E2E_SHOTS set to a folder, the flow leaves a picture of what the person saw at
// each step there, for looking at.
void shot(QWidget *widget, const char *name)
{
    const QString folder = qEnvironmentVariable("TW_E2E_SHOTS");
    // Returning before the wait keeps ordinary runs fast: the 1200 ms per picture are spent just
    // when a folder is set.
    if (folder.isEmpty() || !widget)
        return;
    QDir().mkpath(folder);
    QTest::qWait(1200); // the entrance animations have played
    widget->grab().save(folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}

} // namespace

// Runs the flow inside the application's own startup: the test slot starts the MainController,
// whose event loop is replaced by flow(), and flow() calls the steps in order. The steps are plain
// private methods, not slots, so Qt Test does not run them singly; each one builds on the topics,
// items and open page left by those before it. Modal dialogs block the code that opens them, so a
// step first registers an answer() and then makes the click. A watchdog closes dialogs that nobody
// has an answer for.
class TestE2eFlow final : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeAiServer> m_ai;
    // Receives the exported files and is deleted together with this object.
    QTemporaryDir m_files;
    // Borrowed: it points to the controller on the stack of the test slot, so the helpers built on
    // it work just while that controller runs.
    MainController *m_controller = nullptr;
    // Answers still waiting when a step ended: their dialog never came up.
    QList<QPointer<QTimer>> m_answers;
    // Names of the steps that ended with an unused answer. It is checked at the very end, so a
    // dialog that did not appear fails the test even when the step's own checks passed.
    QStringList m_missed;
    // How many answers are being carried out right now. It is a counter and not a flag because
    // answers nest: the settings answer opens file dialogs that are answered in turn. Above 0 the
    // watchdog keeps quiet.
    int m_acting = 0;
    QTimer m_watchdog;
    // Runs while a dialog or menu is up with nobody to answer it; invalid means there is none at
    // the moment.
    QElapsedTimer m_unanswered;

    QString m_email;
    // Created before the application starts, so that the last step has an account to sign in with.
    testsupport::TestUser m_second;
    // Both topic ids are -1 until the step that first sees the topic in the sidebar fills them in.
    qint64 m_starter = -1;
    qint64 m_rust = -1;
    // A copy taken just before the tick, so its is_done still holds the old value. Later steps use
    // its id, title and minutes.
    RoadmapItem m_ticked;

    // Answers the next modal dialog (or popup menu) of type T once it is up, as a person
    // would. A dialog that a failed check left open is closed, so the run never hangs.
    template <typename T>
    void answer(std::function<void(T *)> act)
    {
        // Polling by timer works because a modal dialog or menu runs its own nested event loop,
        // and timers go on firing there while the click that opened it has not returned. For the
        // same reason answer() has to be called before that click.
        auto *poll = new QTimer(this);
        m_answers << poll;
        connect(poll, &QTimer::timeout, this, [this, poll, act] {
            // A menu is a popup and not a modal widget, so the type decides at compile time which
            // of the two to ask for.
            QWidget *up =
                std::is_base_of_v<QMenu, T> ? QApplication::activePopupWidget() : QApplication::activeModalWidget();
            T *target = qobject_cast<T *>(up);
            // A dialog of another type leaves this answer waiting. That lets a step register
            // several at once, such as a menu choice and the dialog that follows it.
            if (!target || !target->isVisible())
                return;
            // Stopped before acting: the act may spin the event loop, and a timer still running
            // would then carry out the same answer a second time.
            poll->stop();
            poll->deleteLater();
            // The act usually closes the dialog and may lead to its deletion, so the pointer has
            // to be guarded before it is looked at again.
            const QPointer<T> guard(target);
            ++m_acting;
            act(target);
            --m_acting;
            // A failed check leaves the act early, before its closing click. Without this close,
            // the code that opened the dialog would stay blocked in it.
            if (QTest::currentTestFailed() && guard && guard->isVisible())
                guard->close();
        });
        poll->start(10);
    }

    // A dialog or menu that nobody answers would hold the run up to the time limit; it
    // fails the test and is closed instead.
    void watch_for_unanswered()
    {
        connect(&m_watchdog, &QTimer::timeout, this, [this] {
            QWidget *up = QApplication::activePopupWidget();
            // A popup is asked for first because a menu can be open on top of a modal dialog.
            if (!up)
                up = QApplication::activeModalWidget();
            // Used answers are either null here, once their timer is deleted, or inactive in the
            // moment before that; neither counts as pending.
            const bool answer_pending =
                std::any_of(m_answers.cbegin(), m_answers.cend(),
                            [](const QPointer<QTimer> &poll) { return poll && poll->isActive(); });
            if (!up || answer_pending || m_acting > 0) {
                // Starting over here means the ten seconds must pass without a break. A dialog
                // that goes after 9 seconds leaves nothing behind for the next one.
                m_unanswered.invalidate();
                return;
            }
            if (!m_unanswered.isValid())
                m_unanswered.start();
            if (m_unanswered.elapsed() < 10000)
                return;
            m_unanswered.invalidate();
            // Called directly instead of through QFAIL, which would return at once and leave the
            // dialog open. The class name tells which dialog it was.
            QTest::qFail(qPrintable(QStringLiteral("nobody answered the %1 that came up")
                                        .arg(QString::fromLatin1(up->metaObject()->className()))),
                         __FILE__, __LINE__);
            up->close();
        });
        m_watchdog.start(100);
    }

    // Every answer of a step must have been used by its end.
    void settle_answers(const char *step)
    {
        // Stopping the leftovers matters beyond the report: an answer still polling could
        // otherwise act on a dialog of a later step. It also protects the locals that some answers
        // capture by reference, as no event runs between a step's return and this call.
        for (const QPointer<QTimer> &poll : std::as_const(m_answers)) {
            if (poll && poll->isActive()) {
                m_missed << QString::fromLatin1(step);
                poll->stop();
                poll->deleteLater();
            }
        }
        m_answers.clear();
    }

    MainWindow *window() const { return m_controller->window(); }
    TopicListWidget *sidebar() const { return window()->topic_list(); }
    QWidget *page() const { return window()->content_area()->currentWidget(); }
    // Null when another page, such as home, is showing. That is why steps verify the panel before
    // they use it.
    ItemsPanel *roadmap() const { return qobject_cast<ItemsPanel *>(page()); }

    // Goes through the sidebar row as a person would, so the topic must already have a row there.
    void open_topic(qint64 topic_id) { QTest::mouseClick(sidebar()->row(topic_id), Qt::LeftButton); }

    // ---- the steps, in the order a person takes them ----

    void signUp_seesTheStarterTopic()
    {
        // The window shows at once; the new account's data (its starter topic) follows.
        QVERIFY(window() && window()->isVisible());
        // Until the background work is done the sidebar may still lack the starter topic, so the
        // counts below are read after this wait.
        QVERIFY(settle());
        QCOMPARE(auth::current_user()->email, m_email);
        QCOMPARE(sidebar()->row_ids().size(), 1);
        m_starter = sidebar()->row_ids().first();
        QCOMPARE(child<QLabel>(sidebar()->row(m_starter), "TopicRowName")->text(), STARTER_NAME);
        // The starter topic has 19 items, and the fractions and positions in the later steps are
        // worked out from that number.
        QCOMPARE(repository::get_items_by_topic(m_starter).size(), 19);

        HomeView *home = m_controller->topic_controller()->home_view();
        QCOMPARE(page(), home);
        QCOMPARE(home->cards().size(), 1);
        // The word after the count comes from the translations, so the check holds in whichever
        // language the run uses.
        QCOMPARE(home->cards().first()->count_text(), QStringLiteral("0/19 ") + ls::tr(strings::STATUS_DONE));
        shot(window(), "01-home-after-sign-up");
    }

    void tick_sidebarAndHomeRingFollow()
    {
        open_topic(m_starter);
        ItemsPanel *panel = roadmap();
        QVERIFY(panel);
        QCOMPARE(panel->current_topic()->id, m_starter);
        QCOMPARE(panel->items().size(), 19);
        QVERIFY(settle());
        // Asked again after the background answers, since a refresh must neither drop nor double
        // the cards already shown.
        QCOMPARE(panel->items().size(), 19);

        // A tick shows at once and is stored behind it.
        m_ticked = panel->items().first();
        QTest::mouseClick(panel->card(*m_ticked.id)->findChild<AppleCheckCircle *>(), Qt::LeftButton);
        // Checked before settle(), so the tick and the ring value come from the local change and
        // not from the backend's answer. One of 19 items done gives about 0.053.
        QVERIFY(panel->card(*m_ticked.id)->is_done());
        QVERIFY(qFuzzyCompare(sidebar()->row(m_starter)->progress(), 1.0 / 19.0));
        QVERIFY(settle());
        QVERIFY(repository::get_item_by_id(*m_ticked.id)->is_done);
        QVERIFY(!QApplication::activeModalWidget()); // a tick does not open the item
        QVERIFY(qFuzzyCompare(sidebar()->row(m_starter)->progress(), 1.0 / 19.0));

        // A tick the backend refuses is told in a toast on the window and put back.
        const RoadmapItem refused = panel->items().at(1);
        // From here the second item's tick is turned down by the backend. The checks wait with
        // QTRY because the toast and the undo may come slightly after the answer.
        QVERIFY(refuse_changes());
        QTest::mouseClick(panel->card(*refused.id)->findChild<AppleCheckCircle *>(), Qt::LeftButton);
        QVERIFY(settle());
        QTRY_VERIFY(window()->findChild<ErrorToast *>());
        auto *toast = window()->findChild<ErrorToast *>();
        QCOMPARE(toast->text(), ls::tr(strings::ERR_SAVE_ITEM));
        QTRY_VERIFY(!panel->card(*refused.id)->is_done());
        QVERIFY(!repository::get_item_by_id(*refused.id)->is_done);
        // Still one of 19: the refused tick must not stay in the count after its card has been put
        // back.
        QVERIFY(qFuzzyCompare(sidebar()->row(m_starter)->progress(), 1.0 / 19.0));
        // Clearing removes the run's delay along with the refusal, so the holds are armed again
        // for the steps that follow.
        QVERIFY(localbase_admin::clear_faults() && hold_every_request());
        shot(window(), "02-roadmap-refused-tick");

        // The logo leads home, where the ring runs up to the new count.
        QTest::mouseClick(window()->app_bar()->findChild<BrandButton *>(), Qt::LeftButton);
        HomeView *home = m_controller->topic_controller()->home_view();
        QCOMPARE(page(), home);
        TopicCard *card = home->cards().first();
        QCOMPARE(card->count_text(), QStringLiteral("1/19 ") + ls::tr(strings::STATUS_DONE));
        // The ring moves to its new value over time, whereas the text beside it is right at once;
        // hence a wait here and a plain compare above.
        QTRY_VERIFY(qFuzzyCompare(card->ring()->progress(), 1.0 / 19.0));
        shot(window(), "03-home-ring");

        // And the card leads back to the roadmap, the tick still there.
        QTest::mouseClick(card, Qt::LeftButton);
        // The very same panel object is expected back, which also keeps the local pointer good for
        // the checks below.
        QCOMPARE(page(), panel);
        QCOMPARE(sidebar()->active_id(), m_starter);
        QVERIFY(panel->card(*m_ticked.id)->is_done());
        QVERIFY(settle());
        QVERIFY(panel->card(*m_ticked.id)->is_done());
        QVERIFY(!panel->card(*refused.id)->is_done());
    }

    // Leaves the starter topic as it found it: the added item is edited, moved up and down again
    // and deleted, so the step ends with 19 items, one of them ticked. Each change is compared in
    // both the repository and the panel.
    void addEditMoveDelete_backendAgreesEachTime()
    {
        ItemsPanel *panel = roadmap();
        QVERIFY(panel);

        answer<AddItemDialog>([](AddItemDialog *dialog) {
            QTest::keyClicks(dialog->title_field(), QStringLiteral("Practice problems"));
            QTest::keyClicks(dialog->notes_field(), QStringLiteral("Ten from the sheet"));
            shot(dialog, "04-add-item");
            QTest::mouseClick(dialog->confirm_button(), Qt::LeftButton);
        });
        QTest::mouseClick(panel->add_button(), Qt::LeftButton);
        QVERIFY(settle());
        QList<RoadmapItem> stored = repository::get_items_by_topic(m_starter);
        QCOMPARE(stored.size(), 20);
        // A new item goes to the end, so the last stored one is the one just added. Its minutes
        // are the dialog's default because the answer did not touch that field.
        const RoadmapItem added = stored.last();
        const qint64 id = *added.id;
        QCOMPARE(added.title, QStringLiteral("Practice problems"));
        QCOMPARE(added.body, QStringLiteral("Ten from the sheet"));
        QCOMPARE(added.estimated_minutes, AddItemDialog::DEFAULT_MINUTES);
        QCOMPARE(ids_of(panel->items()), ids_of(stored));
        // The ring's total grows with the list: one tick of 20 items is 0.05, down from about
        // 0.053.
        QVERIFY(qFuzzyCompare(sidebar()->row(m_starter)->progress(), 1.0 / 20.0));

        // Two answers wait together here. The first takes the popup menu, and the second takes the
        // dialog that the chosen entry opens.
        answer<QMenu>(choose(ls::tr(strings::ITEM_CARD_MENU_EDIT)));
        answer<EditItemDialog>([](EditItemDialog *dialog) {
            // Ctrl+A selects the old title, so the typing replaces it instead of adding to it.
            QTest::keyClick(dialog->title_field(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(dialog->title_field(), QStringLiteral("Timed practice"));
            QTest::mouseClick(dialog->confirm_button(), Qt::LeftButton);
        });
        QTest::mouseClick(child<QPushButton>(panel->card(id), "KebabButton"), Qt::LeftButton);
        QVERIFY(settle());
        QCOMPARE(repository::get_item_by_id(id)->title, QStringLiteral("Timed practice"));
        QCOMPARE(child<QLabel>(panel->card(id), "ItemCardTitle")->text(), QStringLiteral("Timed practice"));

        // Moves show at once.
        QTest::mouseClick(child<QPushButton>(panel->card(id), "ReorderUp"), Qt::LeftButton);
        // The item was last of 20, at index 19, so one step up puts it at 18. It is checked before
        // settle() for the immediate move, then in the repository and once more in the panel for a
        // refresh that might undo it.
        QCOMPARE(ids_of(panel->items()).indexOf(id), 18);
        QVERIFY(settle());
        QCOMPARE(ids_of(repository::get_items_by_topic(m_starter)).indexOf(id), 18);
        QCOMPARE(ids_of(panel->items()).indexOf(id), 18);
        QTest::mouseClick(child<QPushButton>(panel->card(id), "ReorderDown"), Qt::LeftButton);
        QCOMPARE(ids_of(panel->items()).indexOf(id), 19);
        QVERIFY(settle());
        QCOMPARE(ids_of(repository::get_items_by_topic(m_starter)).indexOf(id), 19);
        QCOMPARE(ids_of(panel->items()).indexOf(id), 19);

        answer<QMenu>(choose(ls::tr(strings::DIALOG_BTN_DELETE)));
        QString asked;
        answer<ConfirmDialog>([&asked](ConfirmDialog *box) {
            // The question is kept and checked after the dialog has closed, to show that it named
            // the item by its edited title.
            asked = box->text_label()->text();
            QCOMPARE(box->confirm_button()->text(), ls::tr(strings::DIALOG_BTN_DELETE));
            QTest::mouseClick(box->confirm_button(), Qt::LeftButton);
        });
        QTest::mouseClick(child<QPushButton>(panel->card(id), "KebabButton"), Qt::LeftButton);
        QVERIFY(settle());
        QVERIFY(asked.contains(QStringLiteral("Timed practice")));
        QVERIFY(!repository::get_item_by_id(id));
        QCOMPARE(repository::get_items_by_topic(m_starter).size(), 19);
        QCOMPARE(panel->items().size(), 19);
        QVERIFY(!panel->card(id));
        // The deleted item leaves the total as well, which brings the ring back from 1/20 to 1/19.
        QVERIFY(qFuzzyCompare(sidebar()->row(m_starter)->progress(), 1.0 / 19.0));
    }

    void newTopicWithAiSteps_showsTheDraftedItems()
    {
        // The reply is queued before the dialog opens, so it is ready when the request arrives.
        // Its three list lines are expected to become three items without the leading dashes.
        m_ai->push_text(QStringLiteral("- Ownership\n- Borrowing\n- Lifetimes and references\n"));
        answer<AddTopicDialog>([](AddTopicDialog *dialog) {
            QTest::keyClicks(dialog->form()->name_edit(), QStringLiteral("Rust"));
            QTest::keyClicks(dialog->form()->description_edit(), QStringLiteral("Systems programming"));
            QTest::mouseClick(dialog->ai_toggle(), Qt::LeftButton);
            shot(dialog, "05-new-topic");
            QTest::mouseClick(dialog->create_button(), Qt::LeftButton);
        });
        QTest::mouseClick(child<QPushButton>(sidebar(), "NewTopicFab"), Qt::LeftButton);
        QVERIFY(settle());
        // The earlier steps make no AI request, so one in total means the whole draft took a
        // single call.
        QCOMPARE(m_ai->requests().size(), 1);
        QCOMPARE(sidebar()->row_ids().size(), 2);
        // Takes whichever of the two rows is not the starter topic, so the check does not depend
        // on the sidebar's order.
        m_rust = sidebar()->row_ids().at(0) == m_starter ? sidebar()->row_ids().at(1) : sidebar()->row_ids().at(0);
        QCOMPARE(child<QLabel>(sidebar()->row(m_rust), "TopicRowName")->text(), QStringLiteral("Rust"));

        // The new topic opened while its steps were drafted; they are on its page now.
        QCOMPARE(sidebar()->active_id(), m_rust);
        ItemsPanel *panel = roadmap();
        QVERIFY(panel);
        QCOMPARE(panel->current_topic()->name, QStringLiteral("Rust"));
        const QStringList drafted{QStringLiteral("Ownership"), QStringLiteral("Borrowing"),
                                  QStringLiteral("Lifetimes and references")};
        QCOMPARE(titles_of(panel->items()), drafted);
        QCOMPARE(titles_of(repository::get_items_by_topic(m_rust)), drafted);
        QVERIFY(!panel->is_drafting());
        // A short roadmap leaves the free space below its cards; no card is stretched into it.
        for (const RoadmapItem &item : panel->items()) {
            ItemCard *card = panel->card(*item.id);
            // Waits because the layout may still be settling. A card's height has to equal what
            // its text needs at its width.
            QTRY_COMPARE(card->height(), card->heightForWidth(card->width()));
        }
        shot(window(), "06-ai-topic");
    }

    void ctrlK_opensTheItemInItsTopic_andAGeneratedTaskReachesTheCard()
    {
        // Start from the other topic, so that the spotlight has to switch topics.
        open_topic(m_starter);
        QVERIFY(settle());
        // The last drafted item, "Lifetimes and references", which the typed "lifetim" below must
        // bring up as the first result.
        const RoadmapItem target = repository::get_items_by_topic(m_rust).last();

        // Keyboard shortcuts go to the active window, so the window is made active before Ctrl+K
        // is sent.
        QApplication::setActiveWindow(window());
        QTest::keyClick(window(), Qt::Key_K, Qt::ControlModifier);
        SpotlightOverlay *spotlight = window()->spotlight();
        QTRY_VERIFY(spotlight->isVisible());
        auto *field = child<QLineEdit>(spotlight, "SpotlightInput");
        QTest::keyClicks(field, QStringLiteral("lifetim"));
        QVERIFY(!spotlight->results().isEmpty());
        QCOMPARE(spotlight->results().first().id, *target.id);
        shot(window(), "07-spotlight");

        const QString task = QStringLiteral("Explain why a reference may not outlive the value it points to.");
        m_ai->push_text(task);
        // Set after the checks inside the dialog. A failed check there leaves just the lambda, so
        // this is how the step learns that the answer ran to its end.
        bool seen = false;
        answer<ItemDetailDialog>([&](ItemDetailDialog *dialog) {
            // The item's topic is already open behind its dialog.
            QCOMPARE(sidebar()->active_id(), m_rust);
            QCOMPARE(roadmap()->current_topic()->id, m_rust);
            QCOMPARE(dialog->windowTitle(), target.title);

            QTest::mouseClick(dialog->generate_button(COMPREHENSION), Qt::LeftButton);
            // The generated text arrives in the background while the dialog stays open, so the
            // label is read after this wait.
            QTRY_VERIFY(dialog->task_has_content(COMPREHENSION));
            QCOMPARE(dialog->task_label(COMPREHENSION)->text(), task);
            shot(dialog, "08-item-detail-task");
            seen = true;
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        // The dialog opens once the item's tasks are read.
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_VERIFY(seen);
        QTRY_VERIFY(!spotlight->isVisible());
        QVERIFY(settle());

        const QList<ComprehensionTask> stored = repository::get_tasks_by_item(*target.id);
        // One stored task shows that the single click saved the text once, and the card below must
        // show that same text.
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().body, task);
        QCOMPARE(stored.first().task_type, COMPREHENSION);
        ItemCard *card = roadmap()->card(*target.id);
        QVERIFY(card);
        QVERIFY(card->has_task());
        QCOMPARE(child<QLabel>(card, "TaskBody")->text(), task);
        shot(window(), "09-card-with-task");
    }

    void settings_exportsBothFormats_andSyncNowTellsItsResult()
    {
        const QString markdown = m_files.filePath(QStringLiteral("progress.md"));
        const QString pdf = m_files.filePath(QStringLiteral("progress.pdf"));
        QStringList sync_results;
        bool done = false;
        answer<SettingsDialog>([&](SettingsDialog *dialog) {
            QTest::mouseClick(dialog->segment_button(SettingsDialog::SECTION_DATA), Qt::LeftButton);
            QCOMPARE(dialog->current_section(), SettingsDialog::SECTION_DATA);
            SettingsDataPage *data = dialog->data_page();
            // Both formats go through the same button; the filter chosen in the file dialog and
            // the path's ending differ.
            for (const auto &[path, filter] : {std::pair{markdown, QStringLiteral("Markdown (*.md)")},
                                               std::pair{pdf, QStringLiteral("PDF (*.pdf)")}}) {
                // Registered inside the settings answer, once per round, because each export opens
                // its own file dialog. Path and filter are copied, as the loop moves on.
                answer<QFileDialog>([path, filter](QFileDialog *files) {
                    files->selectNameFilter(filter);
                    // These two object names belong to Qt's own file dialog widgets, so the step
                    // needs that dialog and not the platform's native one.
                    child<QLineEdit>(files, "fileNameEdit")->setText(path);
                    auto *buttons = child<QDialogButtonBox>(files, "buttonBox");
                    QTest::mouseClick(buttons->button(QDialogButtonBox::Save), Qt::LeftButton);
                });
                QTest::mouseClick(data->export_button(), Qt::LeftButton);
                // The next round must not start while an export is running. If the file is
                // missing, the page's own result text becomes the failure message.
                QTRY_VERIFY(!data->is_exporting());
                QVERIFY2(QFile::exists(path), qPrintable(data->result_label()->text()));
            }

            // The first sync records the day's changes; straight after, there is nothing new.
            for (int round = 0; round < 2; ++round) {
                QTest::mouseClick(data->sync_button(), Qt::LeftButton);
                QTRY_VERIFY(!data->is_syncing());
                // The results are collected here and compared after the dialog has closed, as one
                // list, which also checks their order.
                sync_results << data->result_label()->text();
            }
            QVERIFY(data->last_synced_label()->text() != ls::tr(strings::SETTINGS_LAST_SYNCED_NEVER));
            shot(dialog, "10-settings-data");
            done = true;
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        QTest::mouseClick(child<QToolButton>(window()->app_bar(), "SettingsButton"), Qt::LeftButton);
        QTRY_VERIFY(done);
        // The flag is set before Escape is sent, so the dialog may still be up when it is seen;
        // this waits for it to go.
        QTRY_VERIFY(!QApplication::activeModalWidget());
        // A busy cursor set during the export or sync must have been taken back by now.
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(sync_results,
                 (QStringList{ls::tr(strings::SETTINGS_SYNC_DONE), ls::tr(strings::SETTINGS_SYNC_UP_TO_DATE)}));

        QFile md(markdown);
        QVERIFY(md.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(md.readAll());
        QVERIFY(text.contains(QStringLiteral("# ") + STARTER_NAME));
        // A ticked item titled "Arrays" with 45 minutes would have to appear as "- [x] Arrays (45
        // min)".
        QVERIFY(text.contains(QStringLiteral("- [x] %1 (%2 min)").arg(m_ticked.title).arg(m_ticked.estimated_minutes)));
        QVERIFY(text.contains(QStringLiteral("# Rust")));
        // The drafted items carry no minutes in the AI reply, so 30 is what the application gave
        // them; they are not ticked.
        QVERIFY(text.contains(QStringLiteral("- [ ] Ownership (30 min)")));
        QFile document(pdf);
        QVERIFY(document.open(QIODevice::ReadOnly));
        // A PDF file starts with these five bytes. The size check after it rules out a file with
        // little more than the header.
        QVERIFY(document.read(5) == "%PDF-");
        QVERIFY(document.size() > 1000);
    }

    void signOutAndInAsAnother_showsOnlyTheirTopics()
    {
        // Guarded pointers turn null when their object is destroyed, so they can show later that
        // nothing built for the first account lives on.
        const QPointer<TopicController> old_topics = m_controller->topic_controller();
        const QPointer<ItemController> old_items = m_controller->item_controller();
        const QPointer<ItemsPanel> old_panel = roadmap();
        QVERIFY(old_panel);

        answer<QMenu>([](QMenu *menu) {
            QAction *sign_out = child<QAction>(menu, "SignOutAction");
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(sign_out).center());
        });
        const testsupport::TestUser second = m_second;
        // Registered together with the menu answer and before the click, because the sign-in
        // dialog follows from the sign-out without another action of this step.
        answer<LoginDialog>([second](LoginDialog *dialog) {
            QTest::keyClicks(child<QLineEdit>(dialog, "LoginEmail"), second.email);
            QTest::keyClicks(child<QLineEdit>(dialog, "LoginPassword"), second.password);
            QTest::mouseClick(child<Md3FilledButton>(dialog, "SignInButton"), Qt::LeftButton);
        });
        QTest::mouseClick(child<QToolButton>(window()->app_bar(), "AvatarLabel"), Qt::LeftButton);

        // The gate follows once the sign-out has counted what waits (nothing here).
        QVERIFY(QTest::qWaitFor(
            [&second] {
                // The user's id is compared, not just whether someone is signed in, since the
                // first user still is until the sign-out goes through. The limit is 20 seconds
                // because sign-out and sign-in both have to finish.
                const std::optional<User> user = auth::current_user();
                return user && user->id == second.id;
            },
            20000));
        QVERIFY(window()->isVisible());
        // Both controllers must be gone by the time the new user is signed in. The panel gets a
        // wait, as widgets may be deleted a little later through the event loop.
        QVERIFY(old_topics.isNull());
        QVERIFY(old_items.isNull());
        QTRY_VERIFY(old_panel.isNull());
        QVERIFY(settle());

        QCOMPARE(sidebar()->row_ids().size(), 1);
        const qint64 theirs = sidebar()->row_ids().first();
        // Both accounts have a starter topic with the same name, so the name alone proves nothing;
        // the differing id shows that this is the second user's own.
        QVERIFY(theirs != m_starter && theirs != m_rust);
        QCOMPARE(child<QLabel>(sidebar()->row(theirs), "TopicRowName")->text(), STARTER_NAME);
        QCOMPARE(page(), m_controller->topic_controller()->home_view());
        QCOMPARE(m_controller->topic_controller()->home_view()->cards().size(), 1);
        const QList<Topic> visible = repository::get_all_topics();
        QCOMPARE(visible.size(), 1);
        QCOMPARE(visible.first().name, STARTER_NAME);
        QVERIFY(!repository::get_item_by_id(*m_ticked.id)); // the first user's rows stay theirs
        shot(window(), "11-second-user-home");
    }

    void flow()
    {
        using Step = void (TestE2eFlow::*)();
        // The order is fixed: the ids and the ticked item stored by one step are read by later
        // ones. The names appear in the message about answers that were not used.
        const QList<QPair<const char *, Step>> steps{
            {"sign up", &TestE2eFlow::signUp_seesTheStarterTopic},
            {"tick", &TestE2eFlow::tick_sidebarAndHomeRingFollow},
            {"edit the roadmap", &TestE2eFlow::addEditMoveDelete_backendAgreesEachTime},
            {"AI topic", &TestE2eFlow::newTopicWithAiSteps_showsTheDraftedItems},
            {"spotlight and task", &TestE2eFlow::ctrlK_opensTheItemInItsTopic_andAGeneratedTaskReachesTheCard},
            {"settings", &TestE2eFlow::settings_exportsBothFormats_andSyncNowTellsItsResult},
            {"switch user", &TestE2eFlow::signOutAndInAsAnother_showsOnlyTheirTopics},
        };
        for (const auto &[name, step] : steps) {
            (this->*step)();
            // Done before the failure check, so the timers of a failed step are stopped too.
            settle_answers(name);
            // A failed QVERIFY returns from its own step and not from here, so without this check
            // the next steps would run on a state that is not there.
            if (QTest::currentTestFailed())
                return;
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(testsupport::load_localbase_env(), "the local backend fixture is not running");
        QVERIFY(m_files.isValid());
        // The application object as the program's entry sets it up: direction and theme.
        app::follow_locale_direction(*qApp);
        theme::apply_theme(*qApp);
        m_ai = std::make_unique<FakeAiServer>();
        m_ai->use_as_endpoint("sk-test-not-a-real-key");
        watch_for_unanswered();
        // Armed before the application sends its first request, so signing up is slowed like the
        // rest of the run.
        QVERIFY(hold_every_request());
        restart();
        // With a session left on disk the application could sign that user in again, and the
        // sign-in dialog this test waits for would not appear.
        QFile::remove(auth::session_file_path());
    }

    // The holds last until they are cleared, so without this they would stay on the backend after
    // the run and slow whoever uses it next.
    void cleanupTestCase() { localbase_admin::clear_faults(); }

    void aPersonsStudyFlow_fromSignUpToTheNextAccount()
    {
        // A fresh address for each run, so creating the account does not collide with one left
        // from an earlier run.
        m_email = testsupport::unique_email(QStringLiteral("flow"));
        m_second = testsupport::create_account(QStringLiteral("Second Learner"));

        MainController controller(qApp);
        m_controller = &controller;
        // The real sign-in dialog is the gate; the newcomer goes through account creation.
        const QString email = m_email;
        answer<LoginDialog>([this, email](LoginDialog *login) {
            // Registered inside the login answer, just before the click on the link that opens the
            // registration dialog.
            answer<RegisterDialog>([email](RegisterDialog *dialog) {
                QTest::keyClicks(child<QLineEdit>(dialog, "RegisterName"), QStringLiteral("Ada Learner"));
                QTest::keyClicks(child<QLineEdit>(dialog, "RegisterEmail"), email);
                QTest::keyClicks(child<QLineEdit>(dialog, "RegisterPassword"), QStringLiteral("secret-42"));
                QTest::mouseClick(child<QCheckBox>(dialog, "AgreeCheck"), Qt::LeftButton);
                // Makes sure the click really ticked the box. Otherwise a missed click would show
                // up later as a sign-up that does not go through.
                QVERIFY(child<QCheckBox>(dialog, "AgreeCheck")->isChecked());
                QTest::mouseClick(child<Md3FilledButton>(dialog, "CreateAccountButton"), Qt::LeftButton);
            });
            QTest::mouseClick(child<Md3TextButton>(login, "CreateAccountLink"), Qt::LeftButton);
        });
        // Takes the place of the application's event loop, so the steps run where the program
        // would normally wait for input. It returns 0 even after a failed step, because Qt Test
        // keeps the failures itself.
        controller.set_event_loop([this] {
            flow();
            return 0;
        });
        QCOMPARE(controller.run(), 0);
        // Catches answers that no step has cleared, such as the sign-in one if the flow did not
        // get to start.
        settle_answers("end");
        m_controller = nullptr;
        QVERIFY2(m_missed.isEmpty(), qPrintable(QStringLiteral("never came up during: ") + m_missed.join(u", ")));
    }
};

TW_TEST_MAIN(TestE2eFlow)
#include "tst_e2e_flow.moc"
