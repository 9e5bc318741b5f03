// The add and edit item dialogs, filled in and answered as a person would.
#include "testsupport.h"

#include "dialogs/add_item_dialog.h"
#include "dialogs/edit_item_dialog.h"
#include "theme/theme.h"
#include "widgets/buttons.h"
#include "widgets/dialog_title_bar.h"
#include "widgets/minutes_field.h"
#include "widgets/stepper.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QToolButton>

#include <memory>

namespace {

// Builds the saved item the edit dialog opens on. Title and notes are fixed and not blank, so
// confirm is usable without typing; only the minutes vary, and may go past what the dialog
// accepts.
RoadmapItem stored_item(int minutes)
{
    RoadmapItem item;
    item.id = 11;
    item.topic_id = 2;
    item.title = QStringLiteral("Binary search");
    item.body = QStringLiteral("Chapter 4");
    item.estimated_minutes = minutes;
    return item;
}

} // namespace

// Each test builds its own dialogs, so no typed text or result carries over. The tests that count
// signals attach the spy before answering, since a spy records only what is emitted after it is
// made. A slot ending in _data supplies the rows for the slot it is named after.
class TestItemDialogs final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each test and again before each data row, so every row starts from
    // the light theme.
    void init() { theme::apply_theme(*qApp, theme::ThemeMode::LIGHT); }

    void confirm_enabledExactlyForNonBlankTitle_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("blanks") << QStringLiteral("   ") << false;
        QTest::newRow("tab and blank") << QStringLiteral("\t ") << false;
        QTest::newRow("one character") << QStringLiteral("a") << true;
        QTest::newRow("padded") << QStringLiteral("  a  ") << true;
    }

    void confirm_enabledExactlyForNonBlankTitle()
    {
        QFETCH(QString, typed);
        QFETCH(bool, enabled);
        AddItemDialog dialog(3);
        dialog.show();
        // Nothing has been typed yet, so confirm must start disabled, before any change of text
        // could have updated it.
        QVERIFY(!dialog.confirm_button()->isEnabled());
        QTest::keyClicks(dialog.title_field(), typed);
        QCOMPARE(dialog.confirm_button()->isEnabled(), enabled);
        // For the rows that enabled the button, this shows it is switched off again once the title
        // is gone, not only switched on.
        dialog.title_field()->clear();
        QVERIFY(!dialog.confirm_button()->isEnabled());
    }

    void add_confirm_emitsTrimmedValues_andAccepts()
    {
        AddItemDialog dialog(7);
        dialog.show();
        QCOMPARE(dialog.minutes_stepper()->value(), 30);
        // The number given to the constructor is the order the dialog first offers.
        QCOMPARE(dialog.order_stepper()->value(), 7);
        QCOMPARE(dialog.title_field()->placeholderText(), QStringLiteral("e.g. Read chapter 3"));
        QSignalSpy created(&dialog, &AddItemDialog::item_created);

        QTest::keyClicks(dialog.title_field(), QStringLiteral("  Read chapter 3 \t"));
        dialog.notes_field()->setPlainText(QStringLiteral("\n  pages 40-60  \n"));
        dialog.minutes_stepper()->step_up();      // five minutes a step
        // Out of range on purpose: the value is held at the upper bound, so 9999 is what the
        // signal carries.
        dialog.order_stepper()->setValue(100000); // kept inside 1..9999
        QTest::mouseClick(dialog.confirm_button(), Qt::LeftButton);

        QCOMPARE(created.size(), 1);
        // Comparing the whole list fixes the argument order as title, notes, minutes, order. Title
        // and notes lose the blanks, tab and line breaks at their ends, and the minutes are the
        // initial 30 plus one step of 5.
        QCOMPARE(created.at(0),
                 (QList<QVariant>{QStringLiteral("Read chapter 3"), QStringLiteral("pages 40-60"), 35, 9999}));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
    }

    void add_emptyNotes_areEmittedEmpty()
    {
        AddItemDialog dialog;
        dialog.show();
        QSignalSpy created(&dialog, &AddItemDialog::item_created);
        QTest::keyClicks(dialog.title_field(), QStringLiteral("Heaps"));
        dialog.notes_field()->setPlainText(QStringLiteral("   "));
        QTest::mouseClick(dialog.confirm_button(), Qt::LeftButton);
        QCOMPARE(created.size(), 1);
        // Notes of blanks only are trimmed to nothing. The comparison treats a null and an empty
        // string as equal, so either passes.
        QCOMPARE(created.at(0).at(1).toString(), QString());
        // With no constructor argument the order defaults to 1.
        QCOMPARE(created.at(0).at(3).toInt(), 1);
    }

    void edit_overlongMinutes_openAt1440_andSaveAs1440()
    {
        EditItemDialog dialog(stored_item(2000));
        dialog.show();
        QCOMPARE(dialog.title_field()->text(), QStringLiteral("Binary search"));
        QCOMPARE(dialog.notes_field()->toPlainText(), QStringLiteral("Chapter 4"));
        // The stored 2000 is already lowered on opening, so confirming without touching the field
        // saves 1440 in its place.
        QCOMPARE(dialog.minutes_stepper()->value(), 1440);
        QVERIFY(dialog.confirm_button()->isEnabled());
        QSignalSpy updated(&dialog, &EditItemDialog::item_updated);
        QTest::mouseClick(dialog.confirm_button(), Qt::LeftButton);
        QCOMPARE(updated.size(), 1);
        // The signal carries title, notes and minutes only; the item's id is not among them, so a
        // receiver has to know which item was being edited.
        QCOMPARE(updated.at(0), (QList<QVariant>{QStringLiteral("Binary search"), QStringLiteral("Chapter 4"), 1440}));
    }

    void returnInTitle_movesToNotesWithoutConfirming()
    {
        EditItemDialog dialog(stored_item(45));
        dialog.show();
        // A widget has keyboard focus only in the active window, so the focus check below depends
        // on this wait.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QSignalSpy updated(&dialog, &EditItemDialog::item_updated);
        dialog.title_field()->setFocus();
        QTest::keyClick(dialog.title_field(), Qt::Key_Return);
        // The stored title leaves confirm enabled, so a Return that reached the default button
        // would have been counted here.
        QCOMPARE(updated.size(), 0);
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.notes_field()->hasFocus());
    }

    void dismissing_emitsNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("escape") << QStringLiteral("escape");
        QTest::newRow("cancel") << QStringLiteral("cancel");
        QTest::newRow("close light") << QStringLiteral("close");
    }

    void dismissing_emitsNothing()
    {
        QFETCH(QString, how);
        // Both dialogs go through each way of dismissing, using the base type for everything but
        // the signal.
        for (const bool add : {true, false}) {
            std::unique_ptr<ItemFormDialog> dialog;
            // Declared after the dialog, so it is destroyed first, while the object it watches
            // still exists.
            std::unique_ptr<QSignalSpy> spy;
            if (add) {
                // The concrete pointer is needed to name the subclass's signal; the unique_ptr
                // takes ownership two lines on.
                auto *d = new AddItemDialog(2);
                spy = std::make_unique<QSignalSpy>(d, &AddItemDialog::item_created);
                dialog.reset(d);
                // A valid title makes confirming possible, so silence comes from the dismissal and
                // not from an empty form. The edit dialog already has one from its stored item.
                QTest::keyClicks(d->title_field(), QStringLiteral("Typed but not wanted"));
            } else {
                auto *d = new EditItemDialog(stored_item(30));
                spy = std::make_unique<QSignalSpy>(d, &EditItemDialog::item_updated);
                dialog.reset(d);
            }
            dialog->show();
            QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
            // Any row value other than these two falls through to the title bar's close button.
            if (how == QLatin1String("escape"))
                QTest::keyClick(dialog.get(), Qt::Key_Escape);
            else if (how == QLatin1String("cancel"))
                QTest::mouseClick(dialog->cancel_button(), Qt::LeftButton);
            else
                QTest::mouseClick(dialog->title_bar()->close_button(), Qt::LeftButton);
            QCOMPARE(dialog->result(), int(QDialog::Rejected));
            // A QDialog's result is Rejected even before it is answered, so this is the check that
            // shows it really closed.
            QVERIFY(!dialog->isVisible());
            QCOMPARE(spy->size(), 0);
        }
    }

    void chrome_isTheFramelessCard()
    {
        AddItemDialog add;
        EditItemDialog edit(stored_item(30));
        QCOMPARE(add.width(), 520);
        QVERIFY(add.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(add.isModal());
        QVERIFY(add.findChild<QFrame *>("AddItemCard"));
        QVERIFY(edit.findChild<QFrame *>("EditItemCard"));
        QCOMPARE(add.windowTitle(), QStringLiteral("New item"));
        QCOMPARE(edit.title_bar()->_title_lbl->text(), QStringLiteral("Edit item"));
        QCOMPARE(add.confirm_button()->text(), QStringLiteral("Add"));
        QCOMPARE(edit.confirm_button()->text(), QStringLiteral("Save"));
        QVERIFY(add.confirm_button()->isDefault());
        QVERIFY(add.error_label()->isHidden());

        add.show();
        // The layout gives the buttons their final places when the dialog is shown, so positions
        // are compared only after this.
        QVERIFY(QTest::qWaitForWindowExposed(&add));
        QCOMPARE(add.cancel_button()->objectName(), QStringLiteral("CancelButton"));
        // Strictly less, so cancel lies wholly to the left of confirm with no overlap.
        QVERIFY(add.cancel_button()->geometry().right() < add.confirm_button()->geometry().left());
    }
};

TW_TEST_MAIN(TestItemDialogs)
#include "tst_item_dialogs.moc"
