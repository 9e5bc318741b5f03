// The sign-in gate while the backend cannot be reached, through a proxy that can take
// the backend away: creating an account says it needs a connection (on the link and on
// the account dialog's button), a sign-in that got no answer says so too, and the gate
// notices by itself when the backend is back, with one small request per check.
#include "auth_ui_support.h"
#include "fakes/fault_proxy.h"

#include "auth_controller.h"
#include "dialogs/login_dialog.h"
#include "dialogs/register_dialog.h"
#include "string_keys.h"
#include "widgets/buttons.h"

#include <QAbstractButton>
#include <QTimer>

using namespace std::chrono_literals;
using auth_ui::child;
using auth_ui::type_into;
namespace lc = locale_service;

class TestGateReach final : public QObject
{
    Q_OBJECT

    std::unique_ptr<FaultProxy> m_proxy;

    quint64 requests() const { return client::get_client().request_count(); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(testsupport::load_localbase_env(), "the local backend fixture is not running");
        m_proxy = std::make_unique<FaultProxy>(testsupport::localbase_url());
        QVERIFY(m_proxy->is_running());
        qputenv("SUPABASE_URL", m_proxy->url().toUtf8());
        client::get_client().set_timeouts(2s, 3s);
    }

    void init()
    {
        m_proxy->set_backend_down(false);
        auth_ui::start_signed_out();
        m_proxy->reset_counts();
    }

    void backendAway_createAccountNeedsAConnection_untilTheGateHearsItAgain()
    {
        m_proxy->set_backend_down(true);
        const quint64 before = requests();
        LoginDialog dialog;
        auth_controller::attach(&dialog);
        dialog.show();
        QAbstractButton *link = dialog.link_button();
        QTRY_VERIFY(!link->isEnabled());
        QCOMPARE(link->accessibleDescription(), lc::tr(strings::NEEDS_CONNECTION));
        QCOMPARE(requests() - before, 1u);                                     // the one check of the gate's opening
        QVERIFY(child<QAbstractButton>(&dialog, "SignInButton")->isEnabled()); // a sign-in asks itself

        // Back: noticed at the next check (a second after the first), not by polling faster.
        m_proxy->set_backend_down(false);
        m_proxy->reset_counts();
        QTRY_VERIFY_WITH_TIMEOUT(link->isEnabled(), 10000);
        QVERIFY(link->accessibleDescription().isEmpty());
        QCOMPARE(m_proxy->arrived(), 1);
        QTest::qWait(1500);
        QCOMPARE(m_proxy->arrived(), 1); // nothing more while it answers
    }

    // A sign-in without an answer says so and counts as a check; the account dialog,
    // opened while the backend is away, checks again and holds its button.
    void signInWithoutAnswer_andAccountDialogOpenedOffline_sayTheyNeedAConnection()
    {
        LoginDialog dialog;
        auth_controller::attach(&dialog);
        dialog.show();
        QAbstractButton *link = dialog.link_button();
        QTRY_COMPARE(m_proxy->arrived("GET", "/auth/v1/settings"), 1);
        QVERIFY(link->isEnabled());

        m_proxy->set_backend_down(true);
        type_into(&dialog, "LoginEmail", QStringLiteral("someone@example.test"));
        type_into(&dialog, "LoginPassword", QStringLiteral("secret-42"));
        QTest::mouseClick(child<QAbstractButton>(&dialog, "SignInButton"), Qt::LeftButton);
        QLabel *error = child<QLabel>(&dialog, "AuthError");
        QTRY_VERIFY(error->isVisible());
        QCOMPARE(error->text(), lc::tr(strings::ERR_NO_CONNECTION));
        QVERIFY(!link->isEnabled());

        // Back, and away again just as the user goes to create an account: the account
        // dialog's own check finds it away and holds its button.
        m_proxy->set_backend_down(false);
        QTRY_VERIFY_WITH_TIMEOUT(link->isEnabled(), 10000);
        m_proxy->set_backend_down(true);
        bool held = false;
        QTimer::singleShot(0, this, [&held] {
            auto *reg = qobject_cast<RegisterDialog *>(QApplication::activeModalWidget());
            QVERIFY(reg);
            held = QTest::qWaitFor([reg] { return !reg->primary_button()->isEnabled(); }, 10000) &&
                   reg->primary_button()->accessibleDescription() == lc::tr(strings::NEEDS_CONNECTION);
            reg->reject();
        });
        QTest::mouseClick(link, Qt::LeftButton);
        QVERIFY(held);
    }
};

TW_TEST_MAIN(TestGateReach)
#include "tst_gate_reach.moc"
