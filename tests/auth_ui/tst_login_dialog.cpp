// The sign-in dialog, wired to the backend as the application wires it, against the
// local backend: what is sent, what is shown, the background sign-in (a live window, no
// dismissal meanwhile, a teardown mid-request), the keyboard, and language and theme
// switches while it is open.
#include "auth_ui_support.h"
#include "test_users.h"

#include "async/async_task.h"
#include "auth_controller.h"
#include "dialogs/login_dialog.h"
#include "dialogs/register_dialog.h"
#include "string_keys.h"
#include "widgets/buttons.h"

#include <QCheckBox>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTimer>

using auth_ui::child;
using auth_ui::type_into;
namespace lc = locale_service;

namespace {

// Sign-in requests are faulted, stalled and counted under this one path, so a test can tell
// whether a click really sent something.
const QString TOKEN_PATH = QStringLiteral("/auth/v1/token");

// An account whose password has blanks at both ends.
testsupport::TestUser account_with_password(const QString &password)
{
    testsupport::TestUser user{QString(), testsupport::unique_email(QStringLiteral("login")), password, QString()};
    // Signs up through a client of its own, which keeps the new session out of the client the
    // dialog uses. The test then still starts signed out.
    SupabaseClient private_client(testsupport::localbase_url(), testsupport::localbase_key());
    user.id = private_client.sign_up(user.email, password).user.id;
    return user;
}

void click_sign_in(LoginDialog &dialog)
{
    // Sends real mouse events, so a button that is disabled while loading does not react, just as
    // for a user.
    QTest::mouseClick(child<Md3FilledButton>(&dialog, "SignInButton"), Qt::LeftButton);
}

} // namespace

// Drives a real LoginDialog against the local backend. Each test builds its own dialog, attaches
// auth_controller before showing it, and works through widgets found by object name. Faults and
// stalls set on the backend decide how it answers.
class TestLoginDialog final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // When this check fails, Qt Test runs none of the tests, since they depend on the fixture.
    void initTestCase() { QVERIFY2(testsupport::load_localbase_env(), "the local backend fixture is not running"); }

    // Runs before each test and each data row, so a fault, session file, language or theme left by
    // the one before cannot leak in.
    void init() { auth_ui::start_signed_out(); }

    void emptyField_isNamedHere_andNothingIsSent_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("key");
        // With both fields empty the e-mail is the one named, so the e-mail is checked before the
        // password.
        QTest::newRow("both empty") << QString() << QString() << QString(strings::AUTH_ERR_EMAIL_REQUIRED);
        // Three blanks count as an empty e-mail, because the address is trimmed before it is
        // checked.
        QTest::newRow("blank e-mail") << QStringLiteral("   ") << QStringLiteral("secret")
                                      << QString(strings::AUTH_ERR_EMAIL_REQUIRED);
        QTest::newRow("no password") << QStringLiteral("someone@example.test") << QString()
                                     << QString(strings::AUTH_ERR_PASSWORD_REQUIRED);
    }
    void emptyField_isNamedHere_andNothingIsSent()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, key);
        QVERIFY(localbase_admin::reset_request_counts());
        LoginDialog dialog;
        auth_controller::attach(&dialog);
        dialog.show();
        type_into(&dialog, "LoginEmail", email);
        type_into(&dialog, "LoginPassword", password);
        click_sign_in(dialog);
        QLabel *error = child<QLabel>(&dialog, "AuthError");
        // Checked without waiting: an empty field is refused inside the click itself, not by an
        // answer that arrives later.
        QVERIFY(error->isVisible());
        QCOMPARE(error->text(), lc::tr(key));
        QVERIFY(!child<Md3FilledButton>(&dialog, "SignInButton")->is_loading());
        // Lets background work finish before counting. A request sent by mistake could otherwise
        // still be on its way, and the count of 0 would prove nothing.
        QVERIFY(async::pool().waitForDone(5000));
        QCOMPARE(localbase_admin::request_count(TOKEN_PATH, QStringLiteral("POST")), 0);
        QVERIFY(dialog.isVisible());
    }

    void serverRefusals_areToldInTheUsersWords()
    {
        // A wrong password, and a server answer nobody mapped: its wording stays in the log.
        const testsupport::TestUser user = testsupport::create_account();
        LoginDialog dialog;
        auth_controller::attach(&dialog);
        dialog.show();
        QLabel *error = child<QLabel>(&dialog, "AuthError");
        type_into(&dialog, "LoginEmail", user.email);
        type_into(&dialog, "LoginPassword", QStringLiteral("wrong-password"));
        click_sign_in(dialog);
        QTRY_VERIFY(error->isVisible());
        QCOMPARE(error->text(), lc::tr(strings::AUTH_ERR_INVALID_CREDENTIALS));
        // Plain text keeps markup inside a message from being rendered.
        QCOMPARE(error->textFormat(), Qt::PlainText);

        localbase_admin::Fault fault;
        fault.path_prefix = TOKEN_PATH;
        fault.method = QStringLiteral("POST");
        fault.status = 400;
        // The legacy error shape: the refusal is recognised by error_code and shown as the
        // dialog's own e-mail text, not as the server's msg.
        fault.body = QStringLiteral(R"({"code":400,"error_code":"validation_failed","msg":"missing email or phone"})");
        QVERIFY(localbase_admin::inject_fault(fault));
        click_sign_in(dialog);
        // Waits for the text rather than for visibility, because the label may still show the
        // previous refusal when the click returns.
        QTRY_COMPARE(error->text(), lc::tr(strings::AUTH_ERR_EMAIL_REQUIRED));

        fault.status = 500;
        // An answer with no known code falls back to the general "try later" text, so the database
        // wording never reaches the label.
        fault.body = QStringLiteral(R"({"msg":"pq: relation auth.users is locked"})");
        QVERIFY(localbase_admin::inject_fault(fault));
        click_sign_in(dialog);
        QTRY_COMPARE(error->text(), lc::tr(strings::ERR_TRY_LATER));
    }

    void email_isTrimmed_passwordIsSentAsTyped_data()
    {
        QTest::addColumn<bool>("password_trimmed");
        QTest::newRow("password with its blanks") << false;
        // The counter-check: the same password without its blanks must be refused, which shows
        // that the blanks are part of what the backend compares.
        QTest::newRow("password without its blanks") << true;
    }
    void email_isTrimmed_passwordIsSentAsTyped()
    {
        QFETCH(bool, password_trimmed);
        const QString password = QStringLiteral("  spaced pass  ");
        const testsupport::TestUser user = account_with_password(password);

        LoginDialog dialog;

        auth_controller::attach(&dialog);
        QSignalSpy succeeded(&dialog, &LoginDialog::login_succeeded);
        dialog.show();
        // Blanks before the address and a tab and a blank after it. The sign-in can match the
        // account only if they are removed before sending.
        type_into(&dialog, "LoginEmail", QStringLiteral("  ") + user.email + QStringLiteral("\t "));
        type_into(&dialog, "LoginPassword", password_trimmed ? password.trimmed() : password);
        click_sign_in(dialog);
        if (password_trimmed) {
            QLabel *error = child<QLabel>(&dialog, "AuthError");
            QTRY_VERIFY(error->isVisible());
            QCOMPARE(error->text(), lc::tr(strings::AUTH_ERR_INVALID_CREDENTIALS));
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            // The fields keep what was typed.
            QCOMPARE(child<QLineEdit>(&dialog, "LoginPassword")->text(), password.trimmed());
        } else {
            QTRY_COMPARE(succeeded.count(), 1);
            QCOMPARE(succeeded.first().first().value<User>().email, user.email);
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            // The file was removed in init(), so finding it here shows that this sign-in stored
            // its session before the dialog ended accepted.
            QVERIFY(QFile::exists(auth::session_file_path()));
        }
    }

    void newAttempt_hidesTheOldError_andASecondFailureReplacesIt()
    {
        const testsupport::TestUser user = testsupport::create_account();
        LoginDialog dialog;
        auth_controller::attach(&dialog);
        dialog.show();
        QLabel *error = child<QLabel>(&dialog, "AuthError");
        auto *button = child<Md3FilledButton>(&dialog, "SignInButton");
        type_into(&dialog, "LoginEmail", user.email);
        type_into(&dialog, "LoginPassword", QStringLiteral("wrong-password"));
        click_sign_in(dialog);
        QTRY_VERIFY(error->isVisible());
        const QString first = error->text();

        // The next attempt is held at the backend so its in-flight state can be seen.
        localbase_admin::Fault fault;
        fault.path_prefix = TOKEN_PATH;
        fault.method = QStringLiteral("POST");
        fault.status = 503;
        fault.stall_ms = 1500;
        fault.body = QStringLiteral(R"({"msg":"Sign-in is resting for a moment"})");
        QVERIFY(localbase_admin::inject_fault(fault));
        click_sign_in(dialog);
        // The click returns while the backend still holds the answer for 1500 ms, so the checks
        // from here to isEnabled() see the attempt in flight: old error gone, button loading and
        // disabled.
        QVERIFY(!error->isVisible());
        QVERIFY(button->is_loading());
        QVERIFY(!button->isEnabled());
        QTRY_VERIFY(error->isVisible());
        QVERIFY(!button->is_loading());
        QCOMPARE(button->text(), lc::tr(strings::AUTH_SIGNIN_ACTION));
        // The 503 has its own message in the body, yet the label shows the general text. It also
        // differs from the first error, so this cannot be the old one shown again.
        QCOMPARE(error->text(), lc::tr(strings::ERR_TRY_LATER));
        QVERIFY(error->text() != first);
    }

    void returnKey_pressesSignIn_onlyWhileNotLoading()
    {
        const testsupport::TestUser user = testsupport::create_account();
        QVERIFY(localbase_admin::reset_request_counts());
        // Holds the first request for 1200 ms, long enough for the two further key presses to
        // arrive while it is still running.
        QVERIFY(localbase_admin::inject_stall(TOKEN_PATH, QStringLiteral("POST"), 1200));

        LoginDialog dialog;

        auth_controller::attach(&dialog);
        QSignalSpy succeeded(&dialog, &LoginDialog::login_succeeded);
        dialog.show();
        // Keyboard focus takes effect only in the active window; without this the setFocus() below
        // might not hold.
        QApplication::setActiveWindow(&dialog);
        type_into(&dialog, "LoginEmail", user.email);
        type_into(&dialog, "LoginPassword", user.password);
        auto *password = child<QLineEdit>(&dialog, "LoginPassword");
        password->setFocus();
        QTest::keyClick(password, Qt::Key_Return);
        QVERIFY(child<Md3FilledButton>(&dialog, "SignInButton")->is_loading());
        // While the first attempt runs, Return in either field does nothing.
        QTest::keyClick(password, Qt::Key_Return);
        QTest::keyClick(child<QLineEdit>(&dialog, "LoginEmail"), Qt::Key_Enter);
        QTRY_COMPARE(succeeded.count(), 1);
        // One request for three key presses: neither the second Return nor Enter in the e-mail
        // field started another sign-in.
        QCOMPARE(localbase_admin::request_count(TOKEN_PATH, QStringLiteral("POST")), 1);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    void escape_endsRejected()
    {
        LoginDialog dialog;
        auth_controller::attach(&dialog);
        dialog.show();
        // Nothing is being sent here, so Escape is free to end the dialog. During a sign-in the
        // same key is ignored, as the next test shows.
        QTest::keyClick(child<QLineEdit>(&dialog, "LoginEmail"), Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    void whileSigningIn_theWindowStaysLive_butCannotBeDismissed()
    {
        const testsupport::TestUser user = testsupport::create_account();
        QVERIFY(localbase_admin::inject_stall(TOKEN_PATH, QStringLiteral("POST"), 1500));
        LoginDialog dialog;
        auth_controller::attach(&dialog);
        QSignalSpy succeeded(&dialog, &LoginDialog::login_succeeded);
        dialog.show();
        type_into(&dialog, "LoginEmail", user.email);
        type_into(&dialog, "LoginPassword", user.password);
        auto *button = child<Md3FilledButton>(&dialog, "SignInButton");
        auto *create = child<Md3TextButton>(&dialog, "CreateAccountLink");

        // Queued after the click: it runs while the backend still holds the request.
        bool busy_when_events_ran = false;
        // The timer fires when the event loop next runs, inside QTRY_VERIFY below. Had the sign-in
        // blocked the window's thread, the answer would already be in by then and the flag would
        // stay false.
        QTimer::singleShot(0, this, [&] { busy_when_events_ran = button->is_loading() && succeeded.isEmpty(); });
        click_sign_in(dialog);
        QVERIFY(dialog.is_busy());
        QVERIFY(button->is_loading() && !button->isEnabled());
        QCOMPARE(button->toolTip(), lc::tr(strings::AUTH_SIGNING_IN));
        QVERIFY(!create->isEnabled());
        QTRY_VERIFY(busy_when_events_ran);

        // Neither Escape nor the window's close button ends it meanwhile.
        QTest::keyClick(child<QLineEdit>(&dialog, "LoginEmail"), Qt::Key_Escape);
        // close() returns false when the dialog ignores the close event, which is how it stays
        // open during the request.
        QVERIFY(!dialog.close());
        QVERIFY(dialog.isVisible());

        QTRY_COMPARE(succeeded.count(), 1);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // Success must undo the loading state too: the link works again and the "signing in"
        // tooltip is gone.
        QVERIFY(create->isEnabled());
        QVERIFY(button->toolTip().isEmpty());
    }

    void destroyedMidSignIn_dropsTheAnswer()
    {
        const testsupport::TestUser user = testsupport::create_account();
        QVERIFY(localbase_admin::reset_request_counts());
        QVERIFY(localbase_admin::inject_stall(TOKEN_PATH, QStringLiteral("POST"), 600));
        // Declared outside the inner scope because the lambda may still refer to it after the
        // dialog is destroyed.
        int answered = 0;
        {
            auto dialog = std::make_unique<LoginDialog>();
            auth_controller::attach(dialog.get());
            connect(dialog.get(), &LoginDialog::login_succeeded, this, [&answered] { ++answered; });
            dialog->show();
            type_into(dialog.get(), "LoginEmail", user.email);
            type_into(dialog.get(), "LoginPassword", user.password);
            click_sign_in(*dialog);
            // Makes sure a request is in flight when the scope ends; without one the teardown
            // would test nothing.
            QVERIFY(dialog->is_busy());
        } // torn down mid sign-in: returns at once, must not crash later
        // First the held request finishes in the pool, then processEvents() delivers whatever it
        // queued. Only after both steps does a count of 0 answers mean that the late answer was
        // dropped.
        QVERIFY(async::pool().waitForDone(15000));
        QCoreApplication::processEvents();
        QCOMPARE(localbase_admin::request_count(TOKEN_PATH, QStringLiteral("POST")), 1);
        QCOMPARE(answered, 0);
    }

    void languageSwitch_whileOpen_retranslatesEveryText_butNotTheError()
    {
        LoginDialog dialog;
        auth_controller::attach(&dialog);
        dialog.show();
        // Both fields are empty, so this click produces an error without needing an answer from
        // the backend.
        click_sign_in(dialog);
        QLabel *error = child<QLabel>(&dialog, "AuthError");
        QTRY_VERIFY(error->isVisible());
        const QString refusal = error->text();

        lc::set_locale(QStringLiteral("de"));
        const auto de = [](const char *key) { return lc::tr(key); };
        // Guards the comparisons below: if German were missing and fell back to English, they
        // would compare English with English and pass.
        QVERIFY(de(strings::AUTH_SIGNIN_HEADING) != QStringLiteral("Welcome back"));
        QCOMPARE(dialog.windowTitle(), de(strings::AUTH_SIGNIN_ACTION));
        QCOMPARE(child<QLabel>(&dialog, "AuthTitle")->text(), de(strings::AUTH_SIGNIN_HEADING));
        QCOMPARE(child<QLabel>(&dialog, "AuthSubtitle")->text(), de(strings::AUTH_SIGNIN_SUBHEADING));
        QCOMPARE(child<QLineEdit>(&dialog, "LoginEmail")->placeholderText(), de(strings::AUTH_EMAIL_PLACEHOLDER));
        QCOMPARE(child<QLineEdit>(&dialog, "LoginPassword")->placeholderText(), de(strings::AUTH_PASSWORD_PLACEHOLDER));
        QCOMPARE(child<Md3FilledButton>(&dialog, "SignInButton")->text(), de(strings::AUTH_SIGNIN_ACTION));
        QCOMPARE(child<Md3TextButton>(&dialog, "CreateAccountLink")->text(), de(strings::AUTH_CREATE_ACCOUNT_LINK));
        // The error keeps the language it was raised in, while the fixed texts around it change.
        QCOMPARE(error->text(), refusal);
    }

    void themeSwitch_whileOpen_restylesWithTheDarkPalette()
    {
        LoginDialog dialog;
        auth_controller::attach(&dialog);
        dialog.show();
        // What the person sees: the dialog's own background is the container colour of
        // the mode, and follows a switch while it is open.
        const QImage before = dialog.grab().toImage();
        // Samples a point 4 pixels from the left edge, half way down, where the dialog's own
        // background shows.
        QCOMPARE(before.pixelColor(4, before.height() / 2), QColor(QLatin1String(theme::SURFACE_CONTAINER_HIGH)));
        theme::apply_theme(*qApp, theme::ThemeMode::DARK);
        const QImage shot = dialog.grab().toImage();
        QCOMPARE(shot.pixelColor(4, shot.height() / 2), QColor(QLatin1String(theme::DARK_SURFACE_CONTAINER_HIGH)));
    }

    void createAccount_withSession_closesBothDialogsSignedIn_dismissingReturns()
    {
        LoginDialog dialog;
        auth_controller::attach(&dialog);
        QSignalSpy succeeded(&dialog, &LoginDialog::login_succeeded);
        dialog.show();
        const QString email = testsupport::unique_email(QStringLiteral("register"));

        // First the account dialog is dismissed: the sign-in dialog stays as it was.
        QTimer::singleShot(0, this, [] {
            auto *reg = qobject_cast<RegisterDialog *>(QApplication::activeModalWidget());
            QVERIFY(reg);
            reg->reject();
        });
        QTest::mouseClick(child<Md3TextButton>(&dialog, "CreateAccountLink"), Qt::LeftButton);
        QVERIFY(dialog.isVisible());
        QCOMPARE(succeeded.count(), 0);

        // Then an account is created and signed in at once.
        QTimer::singleShot(0, this, [email] {
            auto *reg = qobject_cast<RegisterDialog *>(QApplication::activeModalWidget());
            QVERIFY(reg);
            type_into(reg, "RegisterName", QStringLiteral("Grace"));
            type_into(reg, "RegisterEmail", email);
            type_into(reg, "RegisterPassword", QStringLiteral("secret-42"));
            child<QCheckBox>(reg, "AgreeCheck")->setChecked(true);
            QTest::mouseClick(child<Md3FilledButton>(reg, "CreateAccountButton"), Qt::LeftButton);
        });
        QTest::mouseClick(child<Md3TextButton>(&dialog, "CreateAccountLink"), Qt::LeftButton);
        // No waiting is needed: by the time the click returns, the account dialog has signed up
        // and closed, and the sign-in dialog has passed the user on.
        QCOMPARE(succeeded.count(), 1);
        // The name typed in the account dialog comes back in the User, so it travelled with the
        // sign-up.
        QCOMPARE(succeeded.first().first().value<User>().name, QStringLiteral("Grace"));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
        QVERIFY(QFile::exists(auth::session_file_path()));
    }
};

TW_TEST_MAIN(TestLoginDialog)
#include "tst_login_dialog.moc"
