// The application's life against the local backend: the sign-in gate at start and after
// sign-out, the starter topic for each user, the one window reused across sessions.
#include "localbase_admin.h"
#include "test_users.h"
#include "testsupport.h"

#include "controllers/main_controller.h"
#include "db/client.h"
#include "db/repository.h"
#include "db/seeds/dsa.h"
#include "services/auth.h"
#include "strings.h"
#include "views/app_bar.h"
#include "views/buttons.h"
#include "views/dialogs/login_dialog.h"
#include "views/main_window.h"

#include <QFile>
#include <QLineEdit>
#include <QTimer>

#include <deque>

namespace {

// What the next start of the program sees: no session in memory, the file on disk.
void restart()
{
    client::get_client().discard_session();
    auth::reset_restore_flag();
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
    void initTestCase()
    {
        QVERIFY2(testsupport::load_localbase_env(), "the local backend fixture is not running");
    }

    void init()
    {
        localbase_admin::clear_faults();
        restart();
        QFile::remove(auth::session_file_path());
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
        bool window_shown = false;
        bool seeded = false;
        controller.set_event_loop([&]() -> int {
            window_shown = controller.window() && controller.window()->isVisible();
            seeded = has_starter_topic();
            return 7;
        });
        QCOMPARE(controller.run(), 7);
        QCOMPARE(gate.shown, 0);
        QVERIFY(window_shown);
        QVERIFY(seeded);
    }

    void theRealSignInDialog_actsAsTheGate()
    {
        const testsupport::TestUser user = testsupport::create_account();
        MainController controller(qApp);
        bool window_shown = false;
        controller.set_event_loop([&]() -> int {
            window_shown = controller.window()->isVisible();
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
        QVERIFY(window_shown);
        QCOMPARE(auth::current_user()->id, user.id);
    }

    void signOutThenCancel_exitsZero_fromInsideTheEventLoop()
    {
        const testsupport::TestUser user = testsupport::sign_up_user();
        restart();
        MainController controller(qApp);
        ScriptedGate gate;
        controller.set_sign_in_gate(std::ref(gate));
        QTimer::singleShot(0, this, [&controller] { Q_EMIT controller.window()->app_bar()->sign_out_requested(); });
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
            MainWindow *window = controller.window();
            AppBar *bar = window->app_bar();

            Q_EMIT bar->sign_out_requested();
            [&] {
                QCOMPARE(gate.shown, 1);
                QCOMPARE(controller.window(), window);
                QVERIFY(window->isVisible());
                QCOMPARE(auth::current_user()->id, second.id);
                QVERIFY(has_starter_topic());
            }();

            Q_EMIT bar->sign_out_requested();
            [&] {
                QCOMPARE(gate.shown, 2);
                QCOMPARE(controller.window(), window);
                QCOMPARE(auth::current_user()->id, third.id);
                QVERIFY(has_starter_topic());
            }();

            // After two re-logins, one request signs out once (and the gate, now empty,
            // is shown once).
            [] { QVERIFY(localbase_admin::reset_request_counts()); }();
            Q_EMIT bar->sign_out_requested();
            [&] {
                QCOMPARE(gate.shown, 3);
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
            [] { QVERIFY(localbase_admin::inject_fault(QStringLiteral("/auth/v1/logout"), QStringLiteral("POST"), 500)); }();
            Q_EMIT controller.window()->app_bar()->sign_out_requested();
            return 5;
        });
        QCOMPARE(controller.run(), 0);
        QCOMPARE(gate.shown, 1);
        QVERIFY(!QFile::exists(auth::session_file_path()));
    }
};

TW_TEST_MAIN(TestLifecycle)
#include "tst_lifecycle.moc"
