// The question asked before signing out while changes wait for the server, answered as
// a person would (clicks and keys) through the runner the sign-out uses.
#include "testsupport.h"

#include "dialogs/pending_sign_out_dialog.h"
#include "locale_service.h"
#include "theme/theme.h"
#include "widgets/buttons.h"
#include "widgets/dialog_title_bar.h"

#include <QLabel>
#include <QToolButton>

#include <functional>

namespace lc = locale_service;

using Choice = PendingSignOutDialog::Choice;
using Answer = std::function<void(PendingSignOutDialog &)>;
// Test table columns keep their values through Qt's meta-type system. Registering the
// std::function alias there lets a row carry the code that answers the dialog next to the choice
// it should give.
Q_DECLARE_METATYPE(Answer)

namespace {

void key(Qt::Key k)
{
    // The key goes to whatever holds the focus, not to a named button, so each row that uses it
    // also tests where the focus is. focusWidget() is null while no window is active, hence the
    // wait for activation before an answer runs.
    QTest::keyClick(QApplication::focusWidget(), k);
}

} // namespace

class TestPendingSignOut final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test function and every data row, so the English texts compared below
    // don't depend on a locale an earlier test left behind.
    void init()
    {
        lc::set_locale(QStringLiteral("en"));
        theme::apply_theme(*qApp, theme::ThemeMode::LIGHT);
    }

    void eachAnswer_givesItsChoice_cancelIsTheDefault_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<Choice>("expected");
        QTest::newRow("keep them") << Answer([](PendingSignOutDialog &d) {
            QTest::mouseClick(d.keep_button(), Qt::LeftButton);
        }) << Choice::KeepForNextSignIn;
        QTest::newRow("discard them") << Answer([](PendingSignOutDialog &d) {
            QTest::mouseClick(d.discard_button(), Qt::LeftButton);
        }) << Choice::DiscardAndSignOut;
        QTest::newRow("Cancel") << Answer([](PendingSignOutDialog &d) {
            QTest::mouseClick(d.cancel_button(), Qt::LeftButton);
        }) << Choice::Cancel;
        QTest::newRow("Return on the default")
            << Answer([](PendingSignOutDialog &) { key(Qt::Key_Return); }) << Choice::Cancel;
        QTest::newRow("Enter on the default")
            << Answer([](PendingSignOutDialog &) { key(Qt::Key_Enter); }) << Choice::Cancel;
        QTest::newRow("Escape") << Answer([](PendingSignOutDialog &) { key(Qt::Key_Escape); }) << Choice::Cancel;
        // Return presses the focused button, as everywhere in the app: only a choice the
        // user moved the focus to on purpose.
        QTest::newRow("Return with the discard button focused") << Answer([](PendingSignOutDialog &d) {
            d.discard_button()->setFocus(Qt::TabFocusReason);
            key(Qt::Key_Return);
        }) << Choice::DiscardAndSignOut;
        // Space presses the focused button whatever the default is, so this row depends on the
        // focus alone.
        QTest::newRow("Space on the discard button") << Answer([](PendingSignOutDialog &d) {
            d.discard_button()->setFocus(Qt::TabFocusReason);
            key(Qt::Key_Space);
        }) << Choice::DiscardAndSignOut;
        QTest::newRow("the title bar's close light") << Answer([](PendingSignOutDialog &d) {
            // findChild returns the first match, so this relies on the close light being the first
            // QToolButton found in the title bar.
            QTest::mouseClick(d.findChild<DialogTitleBar *>()->findChild<QToolButton *>(), Qt::LeftButton);
        }) << Choice::Cancel;
    }

    void eachAnswer_givesItsChoice_cancelIsTheDefault()
    {
        QFETCH(Answer, answer);
        QFETCH(Choice, expected);
        // Set inside the runner but checked after ask() returns: QVERIFY leaves with a bare
        // return, which a lambda returning int can't hold. It stays false if the runner is never
        // called.
        bool cancel_first = false;
        const Choice choice = PendingSignOutDialog::ask(nullptr, 3, [&](QDialog &dialog) {
            auto &asked = static_cast<PendingSignOutDialog &>(dialog);
            // show() returns at once where exec() would block, so the answer can be given from
            // this same function.
            dialog.show();
            dialog.activateWindow();
            // Cancel starts with the keyboard focus and is the default.
            cancel_first = QTest::qWaitForWindowActive(&dialog) &&
                           QApplication::focusWidget() == asked.cancel_button() && asked.cancel_button()->isDefault();
            answer(asked);
            // QTest delivers clicks and keys before it returns, so the result is read after the
            // buttons have reacted.
            return dialog.result();
        });
        QVERIFY(cancel_first);
        QCOMPARE(choice, expected);
    }

    void question_countsTheWaitingChanges_asPlainText_inTheLanguage()
    {
        PendingSignOutDialog dialog(12);
        QVERIFY(dialog.property("card_window").toBool());
        QCOMPARE(dialog.message_label()->textFormat(), Qt::PlainText);
        QCOMPARE(dialog.message_label()->text(), QStringLiteral("Changes that haven't reached the server yet: 12."));
        QCOMPARE(dialog.keep_button()->text(), QStringLiteral("Sign out and keep them"));
        QCOMPARE(dialog.discard_button()->text(), QStringLiteral("Sign out and discard them"));
        QVERIFY(dialog.discard_button()->property("destructive").toBool());

        // The locale changes before the second dialog is built, so this covers texts chosen at
        // construction, not the retranslation of an open dialog.
        lc::set_locale(QStringLiteral("de"));
        PendingSignOutDialog german(2);
        QCOMPARE(german.message_label()->text(),
                 QStringLiteral("Änderungen, die den Server noch nicht erreicht haben: 2."));
        QCOMPARE(german.cancel_button()->text(), QStringLiteral("Abbrechen"));
    }
};

TW_TEST_MAIN(TestPendingSignOut)
#include "tst_pending_sign_out.moc"
