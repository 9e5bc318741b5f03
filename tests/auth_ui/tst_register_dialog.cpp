// The account dialog, wired to the backend as the application wires it, against the
// local backend: the order of the input rules, what is sent, the confirmation path, the
// background request (a live window, no dismissal meanwhile, a teardown mid-request),
// the legal links and live theme and language switches.
#include "auth_ui_support.h"
#include "test_users.h"

#include "async/async_task.h"
#include "auth_controller.h"
#include "dialogs/register_dialog.h"
#include "string_keys.h"
#include "widgets/buttons.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTimer>

using auth_ui::child;
using auth_ui::type_into;
namespace lc = locale_service;

namespace {

// Used both to count requests and to stall them, so the tests measure the same endpoint they hold
// up.
const QString SIGNUP_PATH = QStringLiteral("/auth/v1/signup");

// Finds the inputs by object name and sets the box directly, so a test states the whole form in
// one call; nothing is submitted until click_create.
void fill(RegisterDialog &dialog, const QString &name, const QString &email, const QString &password, bool agree)
{
    type_into(&dialog, "RegisterName", name);
    type_into(&dialog, "RegisterEmail", email);
    type_into(&dialog, "RegisterPassword", password);
    child<QCheckBox>(&dialog, "AgreeCheck")->setChecked(agree);
}

// Goes through a simulated mouse press rather than a direct call, so a disabled button ignores it
// just as it would for a user.
void click_create(RegisterDialog &dialog)
{
    QTest::mouseClick(child<Md3FilledButton>(&dialog, "CreateAccountButton"), Qt::LeftButton);
}

// An empty result means that no message is on screen. isVisible also depends on the parents, so
// the dialog has to be shown before this can return a text.
QString message_of(RegisterDialog &dialog)
{
    QLabel *error = child<QLabel>(&dialog, "AuthError");
    return error->isVisible() ? error->text() : QString();
}

// Moves the pointer over the label until it shows the link cursor, then clicks there:
// the first link in reading order.
bool click_first_link(QLabel *label)
{
    // Rows are the outer loop, which makes the hit the topmost link first. The 3-pixel step is
    // finer than a line of text, so a link is not stepped over.
    for (int y = 2; y < label->height(); y += 3) {
        for (int x = 2; x < label->width(); x += 3) {
            // Mirrors the column for right-to-left text, where reading starts at the right edge:
            // in a label 200 wide, x = 2 probes 198.
            const QPoint at(label->isRightToLeft() ? label->width() - x : x, y);
            QTest::mouseMove(label, at);
            if (label->cursor().shape() == Qt::PointingHandCursor) {
                QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, at);
                return true;
            }
        }
    }
    // No point showed the link cursor and nothing was clicked, so callers have to check the
    // result.
    return false;
}

} // namespace

// Catches what the dialog hands to the desktop's browser.
class UrlCatcher final : public QObject
{
    Q_OBJECT
public:
    // Kept in the order of arrival, so a test can compare the whole list and notice a second,
    // unwanted opening as well.
    QList<QUrl> opened;
public Q_SLOTS:
    // Has to stay a slot with this name and a single QUrl parameter, because
    // QDesktopServices::setUrlHandler invokes it by the string "open".
    void open(const QUrl &url) { opened.append(url); }
};

// Qt Test runs the private slots as tests in the order they are declared. A slot ending in _data
// supplies the rows for the slot of the same name without that ending, and init and cleanup run
// around each row.
class TestRegisterDialog final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A failure here makes Qt Test skip the test functions, so a backend that is not running gives
    // one clear message instead of many timeouts.
    void initTestCase() { QVERIFY2(testsupport::load_localbase_env(), "the local backend fixture is not running"); }

    void init()
    {
        // The counters are cleared after the signed-out start, so the request counts compared in
        // the tests begin at zero for each test and each data row.
        auth_ui::start_signed_out();
        QVERIFY(localbase_admin::reset_request_counts());
    }

    // Runs after a failed test too, so neither the https handler nor the terms address carries
    // over into the next one.
    void cleanup()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        qunsetenv("TRAILWRIGHT_TERMS_URL");
    }

    // Several rows break more than one rule on purpose, and the expected key fixes which rule
    // speaks first: name, then e-mail, then password, then agreement. The first row breaks all
    // four and still expects the name message.
    void brokenRule_showsTheFirstMessage_andSendsNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("agree");
        QTest::addColumn<QString>("key");
        const QString ok_email = QStringLiteral("someone@example.test");
        QTest::newRow("blank name before empty e-mail")
            << QStringLiteral("   ") << QString() << QString() << false << QString(strings::AUTH_ERR_NAME_REQUIRED);
        QTest::newRow("blank e-mail") << QStringLiteral("Ada") << QStringLiteral("  ") << QStringLiteral("secret")
                                      << true << QString(strings::AUTH_ERR_EMAIL_REQUIRED);
        // Both the address and the three-character password are wrong here; expecting the address
        // message pins the e-mail rule ahead of the password rule.
        QTest::newRow("e-mail without a domain, before a short password")
            << QStringLiteral("Ada") << QStringLiteral("ada@") << QStringLiteral("123") << true
            << QString(strings::AUTH_ERR_EMAIL_INVALID);
        QTest::newRow("e-mail without a dotted domain")
            << QStringLiteral("Ada") << QStringLiteral("ada@example") << QStringLiteral("secret") << true
            << QString(strings::AUTH_ERR_EMAIL_INVALID);
        QTest::newRow("e-mail with a blank inside")
            << QStringLiteral("Ada") << QStringLiteral("ada lovelace@example.test") << QStringLiteral("secret") << true
            << QString(strings::AUTH_ERR_EMAIL_INVALID);
        QTest::newRow("5 characters, before the agreement")
            << QStringLiteral("Ada") << ok_email << QStringLiteral("12345") << false
            << QString(strings::AUTH_ERR_PASSWORD_TOO_SHORT);
        // The password is six characters only if its blanks count: trimmed, it would be the four
        // of "ab c" and the length rule would answer instead of the agreement rule.
        QTest::newRow("6 characters with blanks pass; agreement missing")
            << QStringLiteral("Ada") << ok_email << QStringLiteral(" ab c ") << false
            << QString(strings::AUTH_ERR_MUST_AGREE);
        // Each emoji takes two UTF-16 units, so QString::size() gives 3 * 2 + 2 = 8 while a person
        // sees 5. A check on size() would let this password through.
        QTest::newRow("5 characters counted as a person would")
            << QStringLiteral("Ada") << ok_email << QStringLiteral("\U0001F600\U0001F600\U0001F600ab") << true
            << QString(strings::AUTH_ERR_PASSWORD_TOO_SHORT);
    }
    void brokenRule_showsTheFirstMessage_andSendsNothing()
    {
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(bool, agree);
        QFETCH(QString, key);
        RegisterDialog dialog;
        auth_controller::attach(&dialog);
        dialog.show();
        fill(dialog, name, email, password, agree);
        click_create(dialog);
        // Compared without waiting: the rules have to answer within the click itself, before any
        // request could be involved.
        QCOMPARE(message_of(dialog), lc::tr(key));
        QVERIFY(dialog.isVisible());
        QCOMPARE(localbase_admin::request_count(SIGNUP_PATH), 0);
    }

    void validInput_createsTheAccount_withTrimmedNameAndAddress()
    {
        RegisterDialog dialog;
        auth_controller::attach(&dialog);
        QSignalSpy succeeded(&dialog, &RegisterDialog::register_succeeded);
        dialog.show();
        // A fresh address for each run, since an account left by an earlier run would make the
        // backend refuse the sign-up.
        const QString email = testsupport::unique_email(QStringLiteral("reg"));
        // Six characters with blanks are enough, and they are sent as typed.
        fill(dialog, QStringLiteral("  Ada Lovelace "), QStringLiteral(" ") + email + QStringLiteral(" "),
             QStringLiteral(" ab c "), true);
        click_create(dialog);
        // Keeps the event loop turning until the signal arrives; a plain comparison would run
        // before the background request could answer.
        QTRY_COMPARE(succeeded.count(), 1);
        // The outer first() is the first emission, the inner one its first argument, which carries
        // the created user.
        const User user = succeeded.first().first().value<User>();
        QCOMPARE(user.name, QStringLiteral("Ada Lovelace"));
        QCOMPARE(user.email, email);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(QFile::exists(auth::session_file_path()));

        // Drops the session from the sign-up, then signs in with the password exactly as typed.
        // Had the dialog trimmed the blanks, this sign-in would be refused; the equal id shows it
        // is the same account.
        client::get_client().discard_session();
        QCOMPARE(auth::sign_in(email, QStringLiteral(" ab c ")).id, user.id);
    }

    void confirmationRequired_keepsTheDialogOpen_withTheCheckEmailText_andNoSessionFile()
    {
        QVERIFY(localbase_admin::set_require_email_confirmation(true));
        RegisterDialog dialog;
        auth_controller::attach(&dialog);
        QSignalSpy succeeded(&dialog, &RegisterDialog::register_succeeded);
        dialog.show();
        fill(dialog, QStringLiteral("Bea"), testsupport::unique_email(QStringLiteral("confirm")),
             QStringLiteral("secret-42"), true);
        click_create(dialog);
        // The notice appears in the same label as the errors, which is why message_of can read it.
        QTRY_COMPARE(message_of(dialog), lc::tr(strings::AUTH_REGISTER_CHECK_EMAIL));
        QCOMPARE(succeeded.count(), 0);
        QVERIFY(dialog.isVisible());
        QVERIFY(!QFile::exists(auth::session_file_path()));
        // One request did reach the backend, so the missing success signal comes from the pending
        // confirmation and not from an input rule.
        QCOMPARE(localbase_admin::request_count(SIGNUP_PATH), 1);
    }

    void backendRefusal_isToldInTheUsersWords_andTheInputKept()
    {
        // The server says "User already registered"; the dialog says it as the app does.
        const testsupport::TestUser existing = testsupport::create_account();
        RegisterDialog dialog;

        auth_controller::attach(&dialog);
        dialog.show();
        fill(dialog, QStringLiteral("Cy"), existing.email, QStringLiteral("another-42"), true);
        click_create(dialog);
        QTRY_COMPARE(message_of(dialog), lc::tr(strings::AUTH_ERR_USER_EXISTS));
        // The address has to survive the refusal, so the user can correct it instead of typing it
        // again.
        QCOMPARE(child<QLineEdit>(&dialog, "RegisterEmail")->text(), existing.email);
        QVERIFY(dialog.isVisible());
    }

    void whileCreating_theWindowStaysLive_butCannotBeDismissed()
    {
        // Holds the answer for 1.5 seconds: long enough for the checks on the busy state, yet well
        // within the default five-second wait of QTRY_COMPARE.
        QVERIFY(localbase_admin::inject_stall(SIGNUP_PATH, QStringLiteral("POST"), 1500));
        RegisterDialog dialog;
        auth_controller::attach(&dialog);
        QSignalSpy succeeded(&dialog, &RegisterDialog::register_succeeded);
        dialog.show();
        fill(dialog, QStringLiteral("Dee"), testsupport::unique_email(QStringLiteral("busy")),
             QStringLiteral("secret-42"), true);
        auto *button = child<Md3FilledButton>(&dialog, "CreateAccountButton");
        auto *sign_in = child<Md3TextButton>(&dialog, "SignInLink");

        // Queued after the click: it runs while the backend still holds the request.
        bool busy_when_events_ran = false;
        // The flag turns true only if the event loop runs before the answer. If the click blocked
        // until the request ended, the timer would find the loading state over or the success
        // already signalled, and the flag would stay false.
        QTimer::singleShot(0, this, [&] { busy_when_events_ran = button->is_loading() && succeeded.isEmpty(); });
        click_create(dialog);
        QVERIFY(dialog.is_busy());
        QVERIFY(button->is_loading() && !button->isEnabled());
        QCOMPARE(button->toolTip(), lc::tr(strings::AUTH_CREATING_ACCOUNT));
        QVERIFY(!sign_in->isEnabled());
        QTRY_VERIFY(busy_when_events_ran);
        // A second press, Escape and the close button change nothing meanwhile.
        click_create(dialog);
        QTest::keyClick(child<QLineEdit>(&dialog, "RegisterName"), Qt::Key_Escape);
        // close() returns false when the dialog ignores the close event, which is how it refuses
        // to go while busy.
        QVERIFY(!dialog.close());
        QVERIFY(dialog.isVisible());

        QTRY_COMPARE(succeeded.count(), 1);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // Still one request after two presses, so the second press sent nothing.
        QCOMPARE(localbase_admin::request_count(SIGNUP_PATH), 1);
    }

    void destroyedMidRequest_dropsTheAnswer()
    {
        QVERIFY(localbase_admin::inject_stall(SIGNUP_PATH, QStringLiteral("POST"), 600));
        // Declared outside the inner scope because it has to outlive the dialog and still be
        // readable once the late answer has been handled.
        int answered = 0;
        {
            RegisterDialog dialog;
            auth_controller::attach(&dialog);
            connect(&dialog, &RegisterDialog::register_succeeded, this, [&answered] { ++answered; });
            dialog.show();
            fill(dialog, QStringLiteral("Eve"), testsupport::unique_email(QStringLiteral("gone")),
                 QStringLiteral("secret-42"), true);
            click_create(dialog);
            // Makes sure the scope really ends during the request; otherwise the test would pass
            // without touching the case it is for.
            QVERIFY(dialog.is_busy());
        } // torn down mid-request: returns at once, must not crash later
        // The order matters: first the worker has to finish, then the events it posted to this
        // thread are delivered. Only after both could a late answer have reached the destroyed
        // dialog.
        QVERIFY(async::pool().waitForDone(15000));
        QCoreApplication::processEvents();
        // Proves that the request went out, so the zero below means a dropped answer and not one
        // that was never asked for.
        QCOMPARE(localbase_admin::request_count(SIGNUP_PATH), 1);
        QCOMPARE(answered, 0);
    }

    void termsLink_opensInTheBrowser_andDoesNotTickTheBox()
    {
        // Set before the dialog is built, so the address is in place whenever the dialog reads it.
        qputenv("TRAILWRIGHT_TERMS_URL", "https://terms.example.test/read");
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
        RegisterDialog dialog;
        auth_controller::attach(&dialog);
        dialog.show();
        // The scan for the link relies on the label's final size and position, which are settled
        // only once the window is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QLabel *agreement = child<QLabel>(&dialog, "AgreementLabel");
        QVERIFY(click_first_link(agreement));
        QCOMPARE(catcher.opened, QList<QUrl>{QUrl(QStringLiteral("https://terms.example.test/read"))});
        // The label sits beside the check box, and a click on its link must not count as
        // agreement.
        QVERIFY(!child<QCheckBox>(&dialog, "AgreeCheck")->isChecked());
    }

    // A value that is not an acceptable web address falls back to the default instead of being
    // repaired. The last row has an https scheme but contains a quote, which would end the link's
    // attribute in the label's HTML.
    void legalAddresses_takeOnlyWebAddressesFromTheEnvironment_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unset") << QByteArray() << QString(register_dialog::DEFAULT_TERMS_URL);
        QTest::newRow("https") << QByteArray("https://example.test/t") << QStringLiteral("https://example.test/t");
        QTest::newRow("script") << QByteArray("javascript:alert(1)") << QString(register_dialog::DEFAULT_TERMS_URL);
        QTest::newRow("local file") << QByteArray("file:///etc/passwd") << QString(register_dialog::DEFAULT_TERMS_URL);
        QTest::newRow("quote breaking the anchor")
            << QByteArray("https://example.test/\"onmouseover=x") << QString(register_dialog::DEFAULT_TERMS_URL);
    }
    void legalAddresses_takeOnlyWebAddressesFromTheEnvironment()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, expected);
        // An empty value stands for a variable that does not exist, so the "unset" row removes it
        // instead of setting it to an empty text.
        if (value.isEmpty())
            qunsetenv("TRAILWRIGHT_TERMS_URL");
        else
            qputenv("TRAILWRIGHT_TERMS_URL", value);
        QCOMPARE(register_dialog::terms_url(), expected);
    }

    void darkTheme_recoloursTheLinks_andLanguageSwitchRetranslates_butKeepsTheMessage()
    {
        RegisterDialog dialog;
        auth_controller::attach(&dialog);
        dialog.show();
        QLabel *agreement = child<QLabel>(&dialog, "AgreementLabel");
        // The link colour is written into the label's HTML, so a palette change alone cannot alter
        // it; the dialog has to rebuild the text when the theme changes.
        QVERIFY(agreement->text().contains(QLatin1String(theme::PRIMARY)));
        theme::save_theme_preference(theme::ThemeMode::DARK);
        theme::apply_theme(*qApp, theme::ThemeMode::DARK);
        QVERIFY(agreement->text().contains(QLatin1String(theme::DARK_PRIMARY)));
        QVERIFY(!agreement->text().contains(QLatin1String(theme::PRIMARY)));

        click_create(dialog); // nothing filled in: the name rule speaks, in English
        // Kept from before the language switch, to show at the end that a message already on
        // screen is left as it was.
        const QString english_message = message_of(dialog);
        QCOMPARE(english_message, QStringLiteral("Please enter your name."));

        lc::set_locale(QStringLiteral("fr"));
        QCOMPARE(dialog.windowTitle(), lc::tr(strings::AUTH_CREATE_ACCOUNT_ACTION));
        QCOMPARE(child<QLabel>(&dialog, "AuthTitle")->text(), lc::tr(strings::AUTH_REGISTER_HEADING));
        QCOMPARE(child<QLabel>(&dialog, "AuthSubtitle")->text(), lc::tr(strings::AUTH_REGISTER_SUBHEADING));
        QCOMPARE(child<QLineEdit>(&dialog, "RegisterName")->placeholderText(), lc::tr(strings::AUTH_NAME_PLACEHOLDER));
        QCOMPARE(child<QLineEdit>(&dialog, "RegisterEmail")->placeholderText(),
                 lc::tr(strings::AUTH_EMAIL_PLACEHOLDER));
        QCOMPARE(child<QLineEdit>(&dialog, "RegisterPassword")->placeholderText(),
                 lc::tr(strings::AUTH_PASSWORD_PLACEHOLDER));
        QCOMPARE(child<Md3FilledButton>(&dialog, "CreateAccountButton")->text(),
                 lc::tr(strings::AUTH_CREATE_ACCOUNT_ACTION));
        QCOMPARE(child<Md3TextButton>(&dialog, "SignInLink")->text(), lc::tr(strings::AUTH_SIGNIN_LINK));
        // Compared in escaped form because the label holds HTML, where a character such as & is
        // written as an entity.
        QVERIFY(agreement->text().contains(lc::tr(strings::AUTH_PRIVACY_POLICY).toHtmlEscaped()));
        // The language switch rebuilds the label's text again, and that must not bring back the
        // light link colour.
        QVERIFY(agreement->text().contains(QLatin1String(theme::DARK_PRIMARY)));
        // Guards the comparisons above: if French were missing and tr() fell back to English, they
        // would all match without anything having been translated.
        QVERIFY(lc::tr(strings::AUTH_REGISTER_HEADING) != QStringLiteral("Create your account"));
        QCOMPARE(message_of(dialog), english_message);
    }

    void signInLink_endsRejected()
    {
        RegisterDialog dialog;
        auth_controller::attach(&dialog);
        dialog.show();
        QTest::mouseClick(child<Md3TextButton>(&dialog, "SignInLink"), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        // A QDialog's result is Rejected from the start, so it is the hidden window that shows the
        // link really ended the dialog.
        QVERIFY(!dialog.isVisible());
    }
};

TW_TEST_MAIN(TestRegisterDialog)
#include "tst_register_dialog.moc"
