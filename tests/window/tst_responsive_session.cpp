// The whole application against the local backend as against a distant one: which
// requests each screen and action sends, a window that keeps handling events while the
// backend holds an answer, changes put back when refused or overtaken, and the replica
// that shows a stored session's window at once.
#include "localbase_admin.h"
#include "test_users.h"
#include "testsupport.h"

#include "actions/session_actions.h"
#include "async/async_task.h"
#include "auth/auth.h"
#include "client.h"
#include "dialogs/add_item_dialog.h"
#include "dialogs/add_topic_dialog.h"
#include "dialogs/edit_topic_dialog.h"
#include "dialogs/pending_sign_out_dialog.h"
#include "dialogs/tips_dialog.h"
#include "dialogs/topic_form.h"
#include "item_controller.h"
#include "locale_service.h"
#include "main_controller.h"
#include "realtime_channel.h"
#include "repository.h"
#include "session/session_snapshot.h"
#include "session_scope.h"
#include "session_store.h"
#include "string_keys.h"
#include "sync/live_updates.h"
#include "sync/replica.h"
#include "sync/replica_files.h"
#include "sync/session_outbox.h"
#include "tips/tip_dismissals.h"
#include "topic_controller.h"
#include "views/app_bar.h"
#include "views/home_view.h"
#include "views/item_card.h"
#include "views/items_panel.h"
#include "views/main_window.h"
#include "views/offline_banner.h"
#include "views/spotlight_overlay.h"
#include "views/tip_banner.h"
#include "views/topic_list_widget.h"
#include "widgets/buttons.h"
#include "widgets/error_toast.h"
#include "widgets/toggles.h"

#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

#include <memory>

namespace {

namespace ls = locale_service;

constexpr char APPLY[] = "/rest/v1/rpc/apply_changes";
constexpr char USER[] = "/auth/v1/user";

// What the next start of the program sees: no session in memory, the file on disk.
void restart()
{
    // The session in memory is dropped while the file stays, and the restore flag is cleared so
    // the next start tries that file again. Either step alone would leave traces of the previous
    // run.
    client::get_client().discard_session();
    auth::reset_restore_flag();
}

// Requests to the backend's data and auth APIs since the last reset.
int backend_requests(const QString &prefix = {})
{
    // With a prefix only matching paths count. Without one the data and auth counts are added, so
    // requests to other paths do not disturb the totals.
    if (!prefix.isEmpty())
        return localbase_admin::request_count(prefix);
    return localbase_admin::request_count(QStringLiteral("/rest/v1")) +
           localbase_admin::request_count(QStringLiteral("/auth/v1"));
}

bool settled()
{
    // Handles events while it waits, so answers can arrive. It returns true at once when nothing
    // is in flight, so call it after the action has sent its request; false means 20 seconds
    // passed.
    return QTest::qWaitFor([] { return async::in_flight() == 0; }, 20000);
}

// The account's replica on this device.
QString replica_path(const testsupport::TestUser &user)
{
    return replica_files::path_of(user.id, client::get_client().url());
}

void click_circle(ItemCard *card)
{
    // A real click on the circle inside the card, so the whole path from widget to controller is
    // exercised.
    QTest::mouseClick(card->findChild<AppleCheckCircle *>(), Qt::LeftButton);
}

} // namespace

class TestResponsiveSession final : public QObject
{
    Q_OBJECT

private:
    // The account the gate signs in with. A test that switches users replaces it before calling
    // start_app().
    testsupport::TestUser m_user;
    // Owns the running application. After reset() the window and the model are gone, so copy what
    // you need from them first.
    std::unique_ptr<MainController> m_controller;

    // Starts the application as the program does; the event loop is the test's own.
    void start_app(bool sign_in_at_gate = true)
    {
        m_controller = std::make_unique<MainController>(qApp);
        // Copied into the gate, which the controller keeps, so a later change of m_user does not
        // alter who an already started application signs in as.
        const testsupport::TestUser user = m_user;
        m_controller->set_sign_in_gate([user, sign_in_at_gate] {
            // false stands for a user who leaves the gate without signing in.
            if (!sign_in_at_gate)
                return false;
            auth::sign_in(user.email, user.password);
            return true;
        });
        // Returns immediately, so run() comes back to the test, possibly before the first load has
        // finished; loaded() does the waiting.
        m_controller->set_event_loop([] { return 0; });
        m_controller->run();
    }

    MainWindow *window() const { return m_controller->window(); }
    SessionStore *model() const { return m_controller->session_store(); }

    bool loaded()
    {
        // The model is ready first, then requests still under way are waited for, so a later count
        // starts from silence. The window and model are tested for null because they may not exist
        // yet.
        return QTest::qWaitFor([this] { return window() && model() && model()->loaded(); }, 20000) && settled();
    }

    ItemsPanel *open_first_topic()
    {
        // Needs a loaded model with at least one topic, which the starter topic of a new account
        // provides.
        const qint64 topic = *model()->topics().first().id;
        window()->topic_list()->select_topic(topic);
        settled();
        // Null if the content area is showing some other page, so callers that are unsure check
        // the result.
        return qobject_cast<ItemsPanel *>(window()->content_area()->currentWidget());
    }

private Q_SLOTS:
    // A failure here makes Qt Test skip the test functions, so they do not each run into their
    // timeouts.
    void initTestCase() { QVERIFY2(testsupport::load_localbase_env(), "the local backend fixture is not running"); }

    void init()
    {
        // Faults go first, since one left over could hit the account creation below. Both files
        // are removed as well, so a test finds only the state it makes itself.
        localbase_admin::clear_faults();
        restart();
        QFile::remove(auth::session_file_path());
        session_snapshot::remove();
        m_user = testsupport::create_account();
    }

    void cleanup()
    {
        // Outstanding requests finish before the controller is destroyed and before faults are
        // lifted, so none of them spills into the next test and its counts.
        settled();
        m_controller.reset();
        localbase_admin::clear_faults();
    }

    // A start with the account's replica reads only what changed since it last heard the
    // backend: per table its changed rows and its keys, or its small rows whole, side by
    // side; the profile is the replica's.
    void startWithStoredSession_readsOnlyWhatChanged()
    {
        auth::sign_in(m_user.email, m_user.password); // the session file, and the starter topic below
        start_app();
        QVERIFY(loaded());
        // The replica notes when it heard the backend once the live channel has joined.
        QTRY_VERIFY_WITH_TIMEOUT(m_controller->session()->actions()->outbox()->live()->channel() &&
                                     m_controller->session()->actions()->outbox()->live()->channel()->joined(),
                                 10000);
        QVERIFY(settled());
        m_controller.reset();
        restart();
        QVERIFY(QFile::exists(replica_path(m_user)));

        localbase_admin::reset_request_counts();
        start_app();
        QVERIFY(loaded());
        QCOMPARE(backend_requests(QString::fromLatin1(USER)), 1); // the session's one check
        QCOMPARE(backend_requests(QStringLiteral("/auth/v1/token")), 0);
        QCOMPARE(backend_requests(QStringLiteral("/rest/v1/users")), 0); // the replica keeps the profile
        for (const char *table : {"reminder_settings", "dismissed_tips", "daily_schedules"})
            QCOMPARE(backend_requests(QStringLiteral("/rest/v1/") + QLatin1String(table)), 1);
        for (const char *table : {"topics", "roadmap_items", "progress", "comprehension_tasks", "review_states",
                                  "review_logs", "study_sessions", "answer_attempts"})
            QCOMPARE(backend_requests(QStringLiteral("/rest/v1/") + QLatin1String(table)), 2);
        QCOMPARE(backend_requests(), 20);
    }

    // A catch-up the backend refuses (here, a request it finds bad) is not the end of the
    // start: everything is read as without a replica, and the window shows the backend's
    // rows. (A backend out of reach leaves the replica on screen, offline, as before.)
    void startWithStoredSession_catchUpRefused_loadsEverything()
    {
        auth::sign_in(m_user.email, m_user.password);
        start_app();
        QVERIFY(loaded());
        QTRY_VERIFY_WITH_TIMEOUT(m_controller->session()->actions()->outbox()->live()->channel() &&
                                     m_controller->session()->actions()->outbox()->live()->channel()->joined(),
                                 10000);
        QVERIFY(settled());
        const qsizetype topics = model()->topics().size();
        m_controller.reset();
        restart();

        QVERIFY(localbase_admin::inject_fault(QStringLiteral("/rest/v1/review_logs"), QStringLiteral("GET"), 400));
        localbase_admin::reset_request_counts();
        start_app();
        QVERIFY(loaded());
        QTRY_COMPARE_WITH_TIMEOUT(backend_requests(QStringLiteral("/rest/v1/users")), 1, 10000); // the full load's
        QVERIFY(settled());
        // The catch-up's two reads (one refused), then the full load's.
        QCOMPARE(backend_requests(QStringLiteral("/rest/v1/review_logs")), 3);
        QCOMPARE(model()->topics().size(), topics);
        QVERIFY(!window()->findChild<ErrorToast *>() || !window()->findChild<ErrorToast *>()->isVisible());
    }

    void actions_sendTheRequestsTheyNeed_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("requests");
        // Reads sent side by side (a topic's items and tasks) wait for one round trip. A
        // change is one call, whatever it holds (a tick's flag and reading-log entry, a
        // reorder's orders); the session's first one asks the project once whether it has
        // what the changes need.
        QTest::newRow("open topic: its items and tasks") << "open topic" << 2;
        QTest::newRow("tick: the flag, the log and its review in one call") << "tick" << 2;
        QTest::newRow("untick, the project known: one call") << "untick" << 1;
        QTest::newRow("open item: its tasks") << "open item" << 1;
        QTest::newRow("add item") << "add item" << 2;
        QTest::newRow("reorder: two orders in one call") << "reorder" << 2;
        QTest::newRow("spotlight: nothing") << "spotlight" << 0;
        // The insert (after the session's one check of the project); the new topic opens
        // without reading its (empty) roadmap.
        QTest::newRow("create topic") << "create topic" << 2;
        // Dismissals on the home page's banner and in the tips dialog are stored.
        QTest::newRow("dismiss a tip on the banner") << "dismiss tip" << 2;
        QTest::newRow("got it in the tips dialog") << "got it" << 2;
    }

    void actions_sendTheRequestsTheyNeed()
    {
        QFETCH(QString, action);
        QFETCH(int, requests);
        start_app();
        QVERIFY(loaded());
        const bool on_home = action == QLatin1String("open topic") || action == QLatin1String("dismiss tip") ||
                             action == QLatin1String("got it");
        // For the other actions the topic is opened before the counters are reset, so its two
        // requests do not count. The home page actions leave panel null, and "open topic" sets it
        // later.
        ItemsPanel *panel = on_home ? nullptr : open_first_topic();
        ItemController *items = m_controller->item_controller();
        // Dialogs are answered at once: the add dialogs filled in and confirmed, the rest closed.
        items->set_dialog_runner([](QDialog &dialog) {
            if (auto *add = qobject_cast<AddItemDialog *>(&dialog)) {
                add->title_field()->setText(QStringLiteral("One more step"));
                QTest::mouseClick(add->confirm_button(), Qt::LeftButton);
            }
            // 0 is also what exec() returns for a dismissed dialog. For an add dialog the confirm
            // click has already happened by then.
            return 0;
        });
        m_controller->topic_controller()->set_dialog_runner([](QDialog &dialog) {
            if (auto *add = qobject_cast<AddTopicDialog *>(&dialog)) {
                add->findChild<QLineEdit *>()->setText(QStringLiteral("Rust"));
                add->confirm();
            }
            return 0;
        });
        if (action == QLatin1String("untick")) {
            // Starter items begin undone, so one uncounted click makes the item done and the
            // counted click below takes the tick away.
            click_circle(panel->card(*panel->items().first().id));
            QVERIFY(settled());
        }

        // From here on only the action's own requests count; the load and the preparation are
        // behind it.
        localbase_admin::reset_request_counts();
        if (action == QLatin1String("open topic")) {
            panel = open_first_topic();
            QVERIFY(panel && panel->isVisible());
        } else if (action == QLatin1String("tick") || action == QLatin1String("untick")) {
            click_circle(panel->card(*panel->items().first().id));
        } else if (action == QLatin1String("open item")) {
            items->open_item(*panel->items().first().id);
        } else if (action == QLatin1String("add item")) {
            // Emitting the panel's signal stands for pressing its button; the controller then
            // opens the dialog through the runner set above.
            Q_EMIT panel->add_item_requested();
        } else if (action == QLatin1String("reorder")) {
            // +1 moves the first item one place down, so it and its neighbour trade places and two
            // orders have to be written.
            Q_EMIT panel->reorder_item_requested(*panel->items().first().id, +1);
        } else if (action == QLatin1String("spotlight")) {
            Q_EMIT window()->spotlight_requested();
            QVERIFY(window()->spotlight()->isVisible());
        } else if (action == QLatin1String("create topic")) {
            Q_EMIT window()->topic_list()->add_topic_requested();
        } else if (action == QLatin1String("dismiss tip")) {
            auto *banner = qobject_cast<TipBanner *>(m_controller->topic_controller()->home_view()->tip_banner());
            QVERIFY(banner && banner->isVisible());
            QTest::mouseClick(banner->dismiss_button(), Qt::LeftButton);
        } else if (action == QLatin1String("got it")) {
            // The tips dialog is modal and runs its own event loop, so the emit below does not
            // return until it closes. The timer is queued beforehand and fires inside that loop.
            QTimer::singleShot(0, this, [] {
                auto *dialog = qobject_cast<TipsDialog *>(QApplication::activeModalWidget());
                QVERIFY(dialog);
                QTest::mouseClick(dialog->got_it_for(QStringLiteral("build_roadmap")), Qt::LeftButton);
                // Without closing the dialog here, the emit that opened it would not come back and
                // the test would hang.
                dialog->reject();
            });
            Q_EMIT window()->app_bar()->tips_requested();
        }
        QVERIFY(settled());
        QCOMPARE(backend_requests(), requests);
        // No action may check the session again; that belongs to the start.
        QCOMPARE(backend_requests(QString::fromLatin1(USER)), 0);
        // The banner and the dialog must store the same single id. A new account begins with no
        // dismissals, so the set holds exactly this one.
        if (action == QLatin1String("dismiss tip") || action == QLatin1String("got it"))
            QCOMPARE(tips::dismissed_tip_ids(), QSet<QString>{QStringLiteral("build_roadmap")});
    }

    void heldWrite_windowKeepsHandlingEvents_andShowsTheTickAtOnce()
    {
        start_app();
        QVERIFY(loaded());
        ItemsPanel *panel = open_first_topic();
        const qint64 id = *panel->items().first().id;
        QVERIFY(localbase_admin::inject_stall(QString::fromLatin1(APPLY), QStringLiteral("POST"), 3000));

        bool event_ran = false;
        bool write_pending_then = false;
        click_circle(panel->card(id));
        QVERIFY(panel->card(id)->is_done()); // before any answer
        QTimer::singleShot(0, this, [&] {
            event_ran = true;
            write_pending_then = async::in_flight() > 0;
        });
        QTRY_VERIFY(event_ran);
        QVERIFY(write_pending_then); // the queued event ran while the backend held the write
        QVERIFY(settled());
        QVERIFY(repository::get_item_by_id(id)->is_done);
    }

    // Before the first load answers, the window says nothing wrong: no "no topics yet".
    void windowBeforeTheFirstLoad_showsNoEmptyState()
    {
        // Topics are held back for 1.5 seconds, which leaves the window visible while the model is
        // not loaded yet.
        QVERIFY(localbase_admin::inject_stall(QStringLiteral("/rest/v1/topics"), QStringLiteral("GET"), 1500));
        start_app();
        QVERIFY(window() && window()->isVisible());
        QVERIFY(!model()->loaded());
        // Both widgets already exist at this point, so what is checked is that they stay hidden
        // until the load has answered.
        for (const char *empty : {"EmptyStateWidget", "HomeEmptyState"})
            QVERIFY2(!window()->findChild<QWidget *>(QLatin1String(empty))->isVisible(), empty);
        QVERIFY(loaded());
        QCOMPARE(window()->topic_list()->findChildren<TopicRow *>().size(), model()->topics().size());
        // Rules out the comparison above passing as zero rows against zero topics.
        QVERIFY(!model()->topics().isEmpty());
    }

    void refusedTick_putsTheCardBack_andShowsTheError()
    {
        start_app();
        QVERIFY(loaded());
        ItemsPanel *panel = open_first_topic();
        const qint64 id = *panel->items().first().id;
        QVERIFY(localbase_admin::inject_fault(QString::fromLatin1(APPLY), QStringLiteral("POST"), 403, 0));
        click_circle(panel->card(id));
        QVERIFY(settled());
        QVERIFY(!panel->card(id)->is_done());
        QVERIFY(!model()->item(id)->is_done);
        auto *toast = window()->findChild<ErrorToast *>();
        QVERIFY(toast);
        QCOMPARE(toast->text(), ls::tr(strings::ERR_SAVE_ITEM));
    }

    void twoQuickTicks_endInTheStateTheUserLeft_data()
    {
        QTest::addColumn<bool>("first_refused");
        QTest::newRow("both stored") << false;
        QTest::newRow("the first refused") << true;
    }

    void twoQuickTicks_endInTheStateTheUserLeft()
    {
        QFETCH(bool, first_refused);
        start_app();
        QVERIFY(loaded());
        ItemsPanel *panel = open_first_topic();
        const qint64 id = *panel->items().first().id;
        localbase_admin::Fault fault;
        fault.path_prefix = QString::fromLatin1(APPLY);
        fault.method = QStringLiteral("POST");
        fault.stall_ms = 400;
        fault.status = first_refused ? 403 : 0;
        QVERIFY(localbase_admin::inject_fault(fault));

        click_circle(panel->card(id)); // done
        click_circle(panel->card(id)); // and not done again, before the first answer
        QVERIFY(settled());
        QVERIFY(!panel->card(id)->is_done());
        QVERIFY(!repository::get_item_by_id(id)->is_done);
    }

    void replica_showsTheStoredSessionAtOnce_thenRefreshesInPlace()
    {
        start_app();
        QVERIFY(loaded());
        const QList<Topic> topics = model()->topics();
        m_controller.reset();
        QVERIFY(QFile::exists(replica_path(m_user)));
        restart();

        // Another device renames a topic while this one is closed.
        auth::sign_in(m_user.email, m_user.password);
        repository::update_topic(*topics.first().id, QStringLiteral("Renamed elsewhere"), {}, topics.first().color);
        restart();

        QVERIFY(localbase_admin::inject_stall(QString::fromLatin1(USER), QStringLiteral("GET"), 2000));
        start_app();
        // Shown once the replica is read, before the backend has confirmed the session.
        QTRY_VERIFY(window() && window()->isVisible());
        QVERIFY(async::in_flight() > 0);
        QCOMPARE(model()->topics().first().name, topics.first().name);
        QVERIFY(settled());
        QCOMPARE(model()->topics().first().name, QStringLiteral("Renamed elsewhere"));
    }

    void replica_followsABudgetChangedOnItsOwn()
    {
        start_app();
        QVERIFY(loaded());
        TopicController *topics = m_controller->topic_controller();
        topics->set_dialog_runner([](QDialog &dialog) {
            dialog.show();
            auto &edit = static_cast<EditTopicDialog &>(dialog);
            QTest::mouseClick(edit.form()->budget_toggle(), Qt::LeftButton); // the default minutes
            QTest::mouseClick(edit.save_button(), Qt::LeftButton);
            return dialog.result();
        });
        topics->edit_topic(*model()->topics().first().id);
        QVERIFY(settled());
        // On this device's disk already, before the backend's answer.
        QCOMPARE(offline::Replica::open(m_user.id, client::get_client().url())->read().schedules.size(), 1);
    }

    void replica_ofAnotherUser_orCorrupt_isNeverShown_data()
    {
        QTest::addColumn<bool>("corrupt");
        QTest::newRow("another user's") << false;
        QTest::newRow("corrupt") << true;
    }

    void replica_ofAnotherUser_orCorrupt_isNeverShown()
    {
        QFETCH(bool, corrupt);
        start_app();
        QVERIFY(loaded());
        m_controller.reset();
        restart();
        QVERIFY(QFile::exists(replica_path(m_user)));
        if (corrupt) {
            QFile file(replica_path(m_user));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QByteArray(8192, 'x'));
        } else {
            // The next start belongs to another account; the first one's file is still there.
            QFile::remove(auth::session_file_path());
            m_user = testsupport::create_account(QStringLiteral("Second User"));
            auth::sign_in(m_user.email, m_user.password);
            restart();
        }
        QVERIFY(localbase_admin::inject_stall(QString::fromLatin1(USER), QStringLiteral("GET"), 1000));
        start_app();
        QVERIFY(!window() || !window()->isVisible()); // nothing to show before the backend answers
        QVERIFY(loaded());
        for (const Topic &topic : model()->topics())
            QVERIFY(topic.name != QStringLiteral("Renamed elsewhere"));
        QCOMPARE(model()->user()->email, m_user.email);
    }

    // Nothing of the account stays on the device after sign-out, unless changes still
    // wait for the backend: those stay for the account's next sign-in.
    void signOut_removesTheReplica_unlessChangesWait_data()
    {
        QTest::addColumn<bool>("waiting");
        QTest::newRow("all saved") << false;
        QTest::newRow("a change waiting") << true;
    }
    void signOut_removesTheReplica_unlessChangesWait()
    {
        QFETCH(bool, waiting);
        start_app();
        QVERIFY(loaded());
        QVERIFY(QFile::exists(replica_path(m_user)));
        if (waiting) {
            QVERIFY(localbase_admin::inject_fault(QString::fromLatin1(APPLY), QStringLiteral("POST"), 503, 0));
            ItemsPanel *panel = open_first_topic();
            click_circle(panel->card(*panel->items().first().id));
            QTRY_VERIFY(localbase_admin::request_count(QString::fromLatin1(APPLY)) > 0);
        }
        m_controller->set_sign_in_gate([] { return false; });
        // With a change waiting the user is asked, and keeps it for the next sign-in.
        int asked = 0;
        m_controller->set_sign_out_runner([&asked](QDialog &dialog) {
            ++asked;
            QTest::mouseClick(static_cast<PendingSignOutDialog &>(dialog).keep_button(), Qt::LeftButton);
            return dialog.result();
        });
        Q_EMIT m_controller->window()->app_bar()->sign_out_requested();
        QTRY_VERIFY(!QFile::exists(auth::session_file_path()));
        QCOMPARE(asked, waiting ? 1 : 0);
        QVERIFY(settled());
        m_controller.reset(); // the replica closes with the last of its work
        QCOMPARE(QFile::exists(replica_path(m_user)), waiting);
        // A tick: its flag, its reading-log entry and the step entering review.
        if (waiting)
            QCOMPARE(offline::Replica::open(m_user.id, client::get_client().url())->waiting_count(), 3);
    }

    void unreachableBackend_showsTheReplicaOffline_andRecovers()
    {
        start_app();
        QVERIFY(loaded());
        m_controller.reset();
        restart();
        QVERIFY(QFile::exists(replica_path(m_user)));

        QVERIFY(localbase_admin::inject_fault(QString::fromLatin1(USER), QStringLiteral("GET"), 503));
        start_app();
        QTRY_VERIFY(window() && window()->isVisible());
        QVERIFY(QTest::qWaitFor([this] { return m_controller->offline(); }, 20000));
        auto *banner = window()->findChild<OfflineBanner *>();
        QVERIFY(banner && banner->isVisible());
        QVERIFY(QFile::exists(auth::session_file_path())); // an outage does not sign anyone out

        QTest::mouseClick(banner->retry_button(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([this] { return !m_controller->offline(); }, 20000));
        QVERIFY(settled());
        QVERIFY(!window()->findChild<OfflineBanner *>() || !window()->findChild<OfflineBanner *>()->isVisible());
    }

    // Started while the backend is down: the window works on what the device keeps, a
    // tick shows and waits, and goes out once the backend answers again.
    void offline_changesShowAndWait_andGoOutOnceTheBackendAnswers()
    {
        start_app();
        QVERIFY(loaded());
        const qint64 topic = *model()->topics().first().id;
        const qint64 item = *model()->items_of(topic).first().id;
        m_controller.reset();
        restart();

        for (const char *prefix : {"/rest/v1", "/auth/v1"})
            QVERIFY(localbase_admin::inject_fault(QLatin1String(prefix), {}, 503, 0));
        start_app();
        QVERIFY(QTest::qWaitFor([this] { return m_controller->offline(); }, 20000));
        window()->topic_list()->select_topic(topic);
        auto *panel = qobject_cast<ItemsPanel *>(window()->content_area()->currentWidget());
        QVERIFY(panel);
        QVERIFY(!panel->items().isEmpty()); // the items open offline
        click_circle(panel->card(item));
        QVERIFY(panel->card(item)->is_done());
        QVERIFY(settled());
        QVERIFY(!window()->findChild<ErrorToast *>()); // waiting is no error
        QCOMPARE(offline::Replica::open(m_user.id, client::get_client().url())->waiting_count(), 3);

        QVERIFY(localbase_admin::clear_faults());
        QTest::mouseClick(window()->findChild<OfflineBanner *>()->retry_button(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!m_controller->offline(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(repository::get_item_by_id(item)->is_done, 20000);
        // The reading-log entry is the tick's second change: it may follow in the next send.
        QTRY_COMPARE_WITH_TIMEOUT(repository::get_progress_by_item(item).size(), 1, 20000);
        QVERIFY(panel->card(item)->is_done());
    }

    void refusedStoredSession_endsAtTheGate_andDropsAnEmptyReplica()
    {
        start_app();
        QVERIFY(loaded());
        m_controller.reset();
        restart();
        QVERIFY(QFile::exists(replica_path(m_user)));

        // The backend no longer knows the session's refresh token or access token.
        QVERIFY(localbase_admin::inject_fault(QString::fromLatin1(USER), QStringLiteral("GET"), 403));
        QVERIFY(localbase_admin::inject_fault(QStringLiteral("/auth/v1/token"), QStringLiteral("POST"), 400));
        int gates = 0;
        m_controller = std::make_unique<MainController>(qApp);
        m_controller->set_sign_in_gate([&gates] {
            ++gates;
            return false;
        });
        m_controller->set_event_loop([] { return 0; });
        m_controller->run();
        QTRY_COMPARE(gates, 1);
        QVERIFY(!window()->isVisible());
        QTRY_VERIFY(!QFile::exists(replica_path(m_user)));
    }
};

TW_TEST_MAIN(TestResponsiveSession)
#include "tst_responsive_session.moc"
