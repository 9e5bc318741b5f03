// The application's life against the local backend: the sign-in gate at start and after
// sign-out, the starter topic for each user (loaded in the background), the one window
// reused across sessions, and a sign-out that overtakes work still on its way.
#include "fakes/fake_ai_server.h"
#include "localbase_admin.h"
#include "settle.h"
#include "test_users.h"
#include "testsupport.h"

#include "async/async_task.h"
#include "auth/auth.h"
#include "client.h"
#include "dialogs/add_topic_dialog.h"
#include "dialogs/login_dialog.h"
#include "dialogs/pending_sign_out_dialog.h"
#include "dialogs/settings_dialog.h"
#include "dialogs/settings_reminders_page.h"
#include "dialogs/tips_dialog.h"
#include "dialogs/topic_form.h"
#include "locale_service.h"
#include "main_controller.h"
#include "repository.h"
#include "scheduling/scheduler.h"
#include "seeds/dsa.h"
#include "session/session_snapshot.h"
#include "string_keys.h"
#include "topic_controller.h"
#include "views/app_bar.h"
#include "views/home_view.h"
#include "views/main_window.h"
#include "views/tip_banner.h"
#include "views/topic_list_widget.h"
#include "views/tray_icon.h"
#include "widgets/buttons.h"
#include "widgets/error_toast.h"
#include "widgets/labels.h"
#include "widgets/toggles.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QThreadPool>
#include <QTimer>

#include <deque>

using testsupport::settle;

namespace {

// What the next start of the program sees: no session in memory, the file on disk.
void restart()
{
    client::get_client().discard_session();
    auth::reset_restore_flag();
}

const QString STARTER_NAME = QString::fromUtf8(seeds::dsa::DSA_SEED.name);

// Without a snapshot of the user's data, a stored session is confirmed in the background
// before the window shows.
bool window_shown(const MainController &controller)
{
    return QTest::qWaitFor([&controller] { return controller.window() && controller.window()->isVisible(); }, 20000);
}

// The names of the topics in the window's sidebar.
QStringList sidebar_names(MainWindow *window)
{
    QStringList names;
    for (const qint64 id : window->topic_list()->row_ids())
        names << window->topic_list()->row(id)->findChild<ElidedLabel *>(QStringLiteral("TopicRowName"))->text();
    return names;
}

// The settings dialogs on screen.
QList<SettingsDialog *> open_settings_dialogs()
{
    QList<SettingsDialog *> open;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<SettingsDialog *>(widget); dialog && dialog->isVisible())
            open.append(dialog);
    }
    return open;
}

bool has_starter_topic()
{
    const QString name = QString::fromUtf8(seeds::dsa::DSA_SEED.name);
    for (const Topic &topic : repository::get_all_topics()) {
        if (topic.name == name)
            return true;
    }
    return false;
}

// A gate answered by signing the queued accounts in, one per showing, as the dialog
// would; an empty queue cancels.
struct ScriptedGate
{
    std::deque<testsupport::TestUser> users;
    int shown = 0;

    bool operator()()
    {
        ++shown;
        if (users.empty())
            return false;
        const testsupport::TestUser user = users.front();
        users.pop_front();
        auth::sign_in(user.email, user.password);
        return true;
    }
};

} // namespace

class TestLifecycle final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(testsupport::load_localbase_env(), "the local backend fixture is not running"); }

    void init()
    {
        // A scripted event loop that ends with a cancelled gate calls QCoreApplication::exit
        // while no loop runs; Qt keeps that request, and a dialog's exec() in a later test
        // would return at once. A real loop started here takes it up.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        localbase_admin::clear_faults();
        restart();
        QFile::remove(auth::session_file_path());
        session_snapshot::remove();
    }

    // Work a test's controller dropped may still be running; it must not reach the next test.
    void cleanup()
    {
        QVERIFY(async::pool().waitForDone(20000));
        settle();
        localbase_admin::clear_faults();
    }

    void cancellingTheGateAtStart_exitsZero_withoutAWindowOrEventLoop()
    {
        MainController controller(qApp);
        ScriptedGate gate;
        bool loop_ran = false;
        controller.set_sign_in_gate(std::ref(gate));
        controller.set_event_loop([&loop_ran] {
            loop_ran = true;
            return 3;
        });
        QCOMPARE(controller.run(), 0);
        QCOMPARE(gate.shown, 1);
        QVERIFY(!loop_ran);
        QCOMPARE(controller.window(), nullptr);
    }

    void storedValidSession_opensTheWindowDirectly_andSeedsTheStarterTopic()
    {
        const testsupport::TestUser user = testsupport::create_account();
        auth::sign_in(user.email, user.password); // writes the session file
        restart();

        MainController controller(qApp);
        ScriptedGate gate;
        controller.set_sign_in_gate(std::ref(gate));
        bool shown = false;
        QStringList listed;
        bool seeded = false;
        controller.set_event_loop([&]() -> int {
            shown = window_shown(controller);
            if (shown && settle()) {
                listed = sidebar_names(controller.window());
                seeded = has_starter_topic();
            }
            return 7;
        });
        QCOMPARE(controller.run(), 7);
        QCOMPARE(gate.shown, 0);
        QVERIFY(shown);
        QVERIFY(seeded);
        QCOMPARE(listed, QStringList{STARTER_NAME});
    }

    // Ctrl+Q in the window ends the application, as the tray's Quit does, even where
    // closing the window would only hide it in the tray.
    void ctrlQ_quitsTheApplication()
    {
        const testsupport::TestUser user = testsupport::create_account();
        MainController controller(qApp);
        ScriptedGate gate;
        gate.users.push_back(user);
        controller.set_sign_in_gate(std::ref(gate));
        bool shown = false;
        bool hidden_after = false;
        controller.set_event_loop([&]() -> int {
            shown = window_shown(controller);
            if (!shown)
                return -1;
            MainWindow *window = controller.window();
            window->set_tray_mode(true);
            QTimer::singleShot(0, window, [window] {
                QApplication::setActiveWindow(window);
                QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
            });
            // Without the quit the loop would run on: it gives up with its own code.
            QTimer::singleShot(10000, window, [] { QCoreApplication::exit(1); });
            const int code = QCoreApplication::exec();
            hidden_after = !window->isVisible();
            return code == 0 ? 9 : code;
        });
        QCOMPARE(controller.run(), 9);
        QVERIFY(shown);
        QVERIFY(hidden_after);
    }

    void theRealSignInDialog_actsAsTheGate()
    {
        const testsupport::TestUser user = testsupport::create_account();
        MainController controller(qApp);
        bool shown = false;
        controller.set_event_loop([&]() -> int {
            shown = controller.window()->isVisible(); // at once after the gate
            return 0;
        });
        QTimer::singleShot(0, this, [user] {
            auto *dialog = qobject_cast<LoginDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("LoginEmail")), user.email);
            QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("LoginPassword")), user.password);
            QTest::mouseClick(dialog->findChild<Md3FilledButton *>(QStringLiteral("SignInButton")), Qt::LeftButton);
        });
        QCOMPARE(controller.run(), 0);
        QVERIFY(shown);
        QCOMPARE(auth::current_user()->id, user.id);
    }

    // While the person types, the window and a session's pages are built behind the
    // dialog; signing in shows that same window with those pages, and cancelling instead
    // leaves without showing it.
    void aGateThatLingers_hasTheWindowBuiltBehindIt()
    {
        const testsupport::TestUser user = testsupport::create_account();
        for (const bool signs_in : {false, true}) {
            MainController controller(qApp);
            MainWindow *behind_gate = nullptr;
            bool hidden_behind_gate = false;
            QList<QWidget *> pages_behind_gate;
            controller.set_sign_in_gate([&] {
                (void)QTest::qWaitFor(
                    [&controller] { return controller.window() && controller.window()->content_area()->count() == 2; },
                    20000);
                behind_gate = controller.window();
                if (behind_gate) {
                    hidden_behind_gate = !behind_gate->isVisible();
                    for (int i = 0; i < behind_gate->content_area()->count(); ++i)
                        pages_behind_gate << behind_gate->content_area()->widget(i);
                }
                if (signs_in)
                    auth::sign_in(user.email, user.password);
                return signs_in;
            });
            bool same_window_shown = false;
            bool same_home_page = false;
            controller.set_event_loop([&]() -> int {
                same_window_shown = window_shown(controller) && controller.window() == behind_gate;
                same_home_page = pages_behind_gate.contains(controller.topic_controller()->home_view());
                return 0;
            });
            QCOMPARE(controller.run(), 0);
            QVERIFY(behind_gate);
            QVERIFY(hidden_behind_gate);
            QCOMPARE(pages_behind_gate.size(), 2);
            QCOMPARE(same_window_shown, signs_in);
            QCOMPARE(same_home_page, signs_in);
        }
    }

    void signOutThenCancel_exitsZero_fromInsideTheEventLoop()
    {
        const testsupport::TestUser user = testsupport::sign_up_user();
        restart();
        MainController controller(qApp);
        ScriptedGate gate;
        controller.set_sign_in_gate(std::ref(gate));
        // Signs out from the real event loop once the window is up.
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&controller, &poll] {
            if (!controller.window() || !controller.window()->isVisible())
                return;
            poll.stop();
            Q_EMIT controller.window()->app_bar()->sign_out_requested();
        });
        poll.start(10);
        // A failing test must not hang the run: a late timer ends the loop with a code of its own.
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
        guard.start(60000);

        QCOMPARE(controller.run(), 0);
        QCOMPARE(gate.shown, 1);
        QVERIFY(!controller.window()->isVisible());
        QVERIFY(!QFile::exists(auth::session_file_path()));
        QCOMPARE(client::get_client().get_session(), std::nullopt);
    }

    void signOutAndInAsAnother_reusesTheWindow_seedsThatUser_andOneRequestRunsOnce()
    {
        testsupport::sign_up_user(QStringLiteral("First"));
        restart();
        MainController controller(qApp);
        ScriptedGate gate;
        const testsupport::TestUser second = testsupport::create_account(QStringLiteral("Second"));
        const testsupport::TestUser third = testsupport::create_account(QStringLiteral("Third"));
        gate.users = {second, third};
        controller.set_sign_in_gate(std::ref(gate));

        controller.set_event_loop([&]() -> int {
            if (!window_shown(controller))
                return 1;
            MainWindow *window = controller.window();
            AppBar *bar = window->app_bar();
            settle();

            // Each new user's window shows at once and fills with their own data.
            // The sign-out counts what waits on the replica's lane first; then the gate.
            Q_EMIT bar->sign_out_requested();
            [&] {
                QTRY_COMPARE(gate.shown, 1);
                QCOMPARE(controller.window(), window);
                QVERIFY(window->isVisible());
                QCOMPARE(auth::current_user()->id, second.id);
                QVERIFY(settle());
                QVERIFY(has_starter_topic());
                QCOMPARE(sidebar_names(window), QStringList{STARTER_NAME});
            }();

            Q_EMIT bar->sign_out_requested();
            [&] {
                QTRY_COMPARE(gate.shown, 2);
                QCOMPARE(controller.window(), window);
                QCOMPARE(auth::current_user()->id, third.id);
                QVERIFY(settle());
                QVERIFY(has_starter_topic());
                QCOMPARE(sidebar_names(window), QStringList{STARTER_NAME});
            }();

            // After two re-logins, one request signs out once (and the gate, now empty,
            // is shown once). The backend hears of sign-outs in the background: the
            // earlier ones have arrived before counting starts.
            [] {
                QVERIFY(async::pool().waitForDone(20000));
                QVERIFY(settle());
                QVERIFY(localbase_admin::reset_request_counts());
            }();
            Q_EMIT bar->sign_out_requested();
            [&] {
                QTRY_COMPARE(gate.shown, 3);
                QVERIFY(async::pool().waitForDone(20000));
                QCOMPARE(localbase_admin::request_count(QStringLiteral("/auth/v1/logout")), 1);
            }();
            return 5;
        });
        // The last gate was cancelled: whatever the loop says, the process ends with 0.
        QCOMPARE(controller.run(), 0);
        QCOMPARE(gate.shown, 3);
    }

    void failingSignOutAtTheBackend_stillShowsTheGate()
    {
        testsupport::sign_up_user();
        restart();
        MainController controller(qApp);
        ScriptedGate gate;
        controller.set_sign_in_gate(std::ref(gate));
        controller.set_event_loop([&]() -> int {
            if (!window_shown(controller))
                return 1;
            [] {
                QVERIFY(async::pool().waitForDone(20000));
                QVERIFY(localbase_admin::reset_request_counts());
                QVERIFY(localbase_admin::inject_fault(QStringLiteral("/auth/v1/logout"), QStringLiteral("POST"), 500));
            }();
            Q_EMIT controller.window()->app_bar()->sign_out_requested();
            // The gate follows once the sign-out has counted what waits (nothing here).
            if (!QTest::qWaitFor([&gate] { return gate.shown == 1; }, 20000))
                return 6;
            return 5;
        });
        QCOMPARE(controller.run(), 0);
        QCOMPARE(gate.shown, 1);
        QVERIFY(!QFile::exists(auth::session_file_path()));
        QVERIFY(!controller.window()->isVisible());
        // The refusal arrives later and changes nothing.
        QVERIFY(async::pool().waitForDone(20000));
        QTRY_COMPARE(localbase_admin::request_count(QStringLiteral("/auth/v1/logout")), 1);
        QVERIFY(!controller.window()->isVisible());
        QCOMPARE(client::get_client().get_session(), std::nullopt);
    }

    void failedLoad_showsTheErrorAndBothEmptyStates()
    {
        const testsupport::TestUser user = testsupport::create_account();
        QVERIFY(localbase_admin::inject_fault(QStringLiteral("/rest/v1/topics"), QStringLiteral("GET"), 500));
        MainController controller(qApp);
        ScriptedGate gate;
        gate.users = {user};
        controller.set_sign_in_gate(std::ref(gate));
        controller.set_event_loop([] { return 0; });
        QCOMPARE(controller.run(), 0);
        MainWindow *window = controller.window();
        QVERIFY(window->isVisible());
        QVERIFY(settle());

        QTRY_VERIFY(window->findChild<ErrorToast *>());
        QCOMPARE(window->findChild<ErrorToast *>()->text(), locale_service::tr(strings::ERR_LOAD_TOPICS));
        QVERIFY(window->topic_list()->row_ids().isEmpty());
        QVERIFY(window->topic_list()->findChild<QWidget *>(QStringLiteral("EmptyStateWidget"))->isVisible());
        HomeView *home = controller.topic_controller()->home_view();
        QCOMPARE(window->content_area()->currentWidget(), home);
        QVERIFY(home->findChild<QWidget *>(QStringLiteral("HomeEmptyState"))->isVisible());

        // Nothing was read, so the reminders page has nothing to show: it must not offer
        // the defaults for saving over the user's real settings.
        bool offered_save = true;
        QString said;
        QTimer::singleShot(0, this, [&] {
            const QList<SettingsDialog *> open = open_settings_dialogs();
            QCOMPARE(open.size(), 1);
            SettingsRemindersPage *page = open.first()->reminders_page();
            offered_save = page->save_button()->isEnabled() || page->enable_box()->isEnabled();
            said = page->result_label()->text();
            open.first()->reject();
        });
        Q_EMIT window->app_bar()->settings_requested();
        QVERIFY(!offered_save);
        QCOMPARE(said, locale_service::tr(strings::SETTINGS_REMINDERS_UNREAD));
    }

    // Dialogs, sidebar and tray follow the session: one settings dialog however often it
    // is asked for, none left over the gate after sign-out, no previous user's topics from
    // the tray, and the tray's pause (ticked while signed out) holds for the next session.
    void sessionEnd_leavesNoDialogTopicsOrUnpausedRemindersBehind()
    {
        TrayIcon::set_supported_for_testing(true);
        const testsupport::TestUser first = testsupport::create_account(QStringLiteral("First"));
        const testsupport::TestUser second = testsupport::create_account(QStringLiteral("Second"));
        MainController controller(qApp);
        int gates = 0;
        int dialogs_at_gate = -1;
        QStringList sidebar_at_gate{QStringLiteral("unread")};
        bool window_opened_from_tray = true;
        controller.set_sign_in_gate([&] {
            ++gates;
            if (gates == 2) {
                dialogs_at_gate = int(open_settings_dialogs().size());
                // Cleared here, so that a failing run still ends.
                for (SettingsDialog *dialog : open_settings_dialogs())
                    dialog->reject();
                sidebar_at_gate = sidebar_names(controller.window());
                controller.tray()->open_action()->trigger();
                window_opened_from_tray = controller.window()->isVisible();
                controller.tray()->pause_action()->trigger();
            }
            const testsupport::TestUser &user = gates == 1 ? first : second;
            auth::sign_in(user.email, user.password);
            return true;
        });
        // Should a dialog be left open (stacked ones), it is closed so the test fails
        // rather than waits for ever.
        QTimer unstick;
        connect(&unstick, &QTimer::timeout, this, [] {
            for (SettingsDialog *dialog : open_settings_dialogs())
                dialog->reject();
        });
        unstick.start(3000);
        int dialogs_after_second_ask = -1;
        QStringList rotation;
        controller.set_event_loop([&]() -> int {
            if (!window_shown(controller) || !settle())
                return 1;
            AppBar *bar = controller.window()->app_bar();
            QTimer::singleShot(0, this, [&] {
                QTimer::singleShot(0, this, [&] {
                    dialogs_after_second_ask = int(open_settings_dialogs().size());
                    Q_EMIT bar->sign_out_requested(); // the gate runs from here
                });
                Q_EMIT bar->settings_requested();
                Q_EMIT bar->update_button_clicked();
            });
            Q_EMIT bar->settings_requested();
            if (!settle())
                return 2;

            // A tip dismissed in the tips dialog leaves the home banner at once.
            QTimer::singleShot(0, this, [&] {
                auto *dialog = qobject_cast<TipsDialog *>(QApplication::activeModalWidget());
                QVERIFY(dialog);
                QTest::mouseClick(dialog->got_it_for(QStringLiteral("build_roadmap")), Qt::LeftButton);
                auto *banner = qobject_cast<TipBanner *>(controller.topic_controller()->home_view()->tip_banner());
                QVERIFY(banner);
                for (int i = 0; i < 8; ++i) {
                    if (const std::optional<Tip> tip = banner->current_tip())
                        rotation << tip->id;
                    banner->advance();
                }
                dialog->reject();
            });
            Q_EMIT bar->tips_requested();
            return 0;
        });
        QCOMPARE(controller.run(), 0);
        TrayIcon::set_supported_for_testing(false);

        QCOMPARE(dialogs_after_second_ask, 1);
        QCOMPARE(gates, 2);
        QCOMPARE(dialogs_at_gate, 0);
        QCOMPARE(sidebar_at_gate, QStringList{});
        QVERIFY(!window_opened_from_tray);
        QVERIFY(controller.tray()->pause_action()->isChecked());
        QVERIFY(scheduler::get_scheduler().paused());
        QVERIFY(!rotation.isEmpty());
        QVERIFY2(!rotation.contains(QStringLiteral("build_roadmap")), qPrintable(rotation.join(QLatin1Char(' '))));
    }

    // The first user's AI-drafted steps are still being stored when they sign out and the
    // next user signs in: the answer arrives during the next session and shows nowhere.
    void signOutWhileStoringDraftedSteps_theLateAnswerStaysOffTheNextUsersScreen()
    {
        FakeAiServer ai;
        ai.use_as_endpoint("sk-test-not-a-real-key");
        ai.push_text(QStringLiteral("Ownership\nBorrowing"), std::chrono::milliseconds(800));
        const testsupport::TestUser first = testsupport::sign_up_user(QStringLiteral("First"));
        const testsupport::TestUser second = testsupport::create_account(QStringLiteral("Second"));
        restart();
        MainController controller(qApp);
        ScriptedGate gate;
        gate.users = {second};
        controller.set_sign_in_gate(std::ref(gate));
        qint64 drafted_topic = -1;
        controller.set_event_loop([&]() -> int {
            if (!window_shown(controller) || !settle())
                return 1;
            MainWindow *window = controller.window();
            controller.topic_controller()->set_dialog_runner([](QDialog &dialog) {
                auto *add = qobject_cast<AddTopicDialog *>(&dialog);
                if (!add)
                    return int(QDialog::Rejected);
                add->show();
                QTest::keyClicks(add->form()->name_edit(), QStringLiteral("Rust"));
                QTest::mouseClick(add->ai_toggle(), Qt::LeftButton);
                QTest::mouseClick(add->create_button(), Qt::LeftButton);
                return add->result();
            });
            const QString apply = QStringLiteral("/rest/v1/rpc/apply_changes");
            Q_EMIT window->topic_list()->add_topic_requested();
            [&] {
                // The topic is stored while the AI drafts; the drafted steps then reach
                // the backend, which holds them a while.
                QTRY_VERIFY(controller.topic_controller()->selected_id().value_or(-1) > 0);
                drafted_topic = *controller.topic_controller()->selected_id();
                QVERIFY(controller.topic_controller()->drafting());
                QVERIFY(localbase_admin::reset_request_counts());
                QVERIFY(localbase_admin::inject_stall(apply, QStringLiteral("POST"), 1500));
                QTRY_COMPARE(localbase_admin::request_count(apply, QStringLiteral("POST")), 1);
                QCOMPARE(sidebar_names(window), (QStringList{STARTER_NAME, QStringLiteral("Rust")}));
            }();
            if (QTest::currentTestFailed())
                return 1;

            // The drafted steps still wait for the backend: the question is answered as
            // before it was asked, the changes kept for the first user's next sign-in.
            int asked = 0;
            controller.set_sign_out_runner([&asked](QDialog &dialog) {
                ++asked;
                auto &question = static_cast<PendingSignOutDialog &>(dialog);
                QTest::mouseClick(question.keep_button(), Qt::LeftButton);
                return dialog.result();
            });
            Q_EMIT window->app_bar()->sign_out_requested();
            [&] {
                QTRY_COMPARE(gate.shown, 1);
                QCOMPARE(asked, 1);
                QCOMPARE(auth::current_user()->id, second.id);
                // The held write finishes, its answer comes back, and the second user's
                // data loads.
                QVERIFY(async::pool().waitForDone(20000));
                QVERIFY(settle());
                QCOMPARE(sidebar_names(window), QStringList{STARTER_NAME});
                QVERIFY(!window->topic_list()->row(drafted_topic));
                QCOMPARE(window->content_area()->currentWidget(), controller.topic_controller()->home_view());
                QCOMPARE(controller.topic_controller()->home_view()->cards().size(), 1);
                QVERIFY(!controller.topic_controller()->drafting());
                QVERIFY(!window->findChild<ErrorToast *>());
                QCOMPARE(repository::get_all_topics().size(), 1);
            }();
            return 0;
        });
        QCOMPARE(controller.run(), 0);
        QVERIFY(!QTest::currentTestFailed());

        // The answer was real: the first user's topic got its steps.
        auth::sign_in(first.email, first.password);
        QCOMPARE(repository::get_items_by_topic(drafted_topic).size(), 2);
    }
};

TW_TEST_MAIN(TestLifecycle)
#include "tst_lifecycle.moc"
