// The add and edit topic dialogs: what they start with, what they emit, the keyboard.
#include "testsupport.h"
#include "widget_pixels.h"

#include "categories.h"
#include "dialogs/add_topic_dialog.h"
#include "dialogs/confirm_dialog.h"
#include "dialogs/edit_topic_dialog.h"
#include "dialogs/topic_form.h"
#include "locale_service.h"
#include "string_keys.h"
#include "theme/theme.h"
#include "widgets/buttons.h"
#include "widgets/dialog_title_bar.h"
#include "widgets/toggles.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>

#include <memory>

namespace {

// The colours whose swatch shows as selected: a white ring at its edge, where another
// swatch shows its own colour.
QStringList selected_swatches(TopicForm *form)
{
    // The result keeps the form's swatch order. It is empty when no swatch shows the ring, which
    // is how a colour outside the swatches appears to the tests.
    QStringList out;
    for (QPushButton *swatch : form->swatches()) {
        // The drawn pixels are read rather than a property, so a swatch that counts as selected
        // but is not painted that way is left out.
        const QImage image = testsupport::paint_alone(swatch);
        // Samples the middle column one pixel below the top: an image 36 px wide is read at x 18,
        // y 1. The match is exact, so a ring pixel blended with its surroundings would not count.
        if (image.pixelColor(image.width() / 2, 1).rgb() == QColor(Qt::white).rgb())
            out << swatch->property("swatch_color").toString();
    }
    return out;
}

// The colour drawn at the middle of a field's leading edge, where its border is.
QRgb border_colour(QWidget *field)
{
    // Half the height keeps the sample clear of the corners. The value carries the image's alpha
    // as well, so comparing it with QColor::rgb(), which is opaque, needs an opaque border pixel.
    return testsupport::grab_argb(field).pixel(1, field->height() / 2);
}

// Builds the topic an edit dialog starts from. Id, name and description are fixed, and tests
// compare against "Physics" and "Mechanics first", so changing them here breaks those checks. A
// category of nullopt means none; any other text is stored as given, even a slug the form does not
// know.
Topic stored_topic(const QString &color, std::optional<QString> category)
{
    Topic t;
    t.id = 11;
    t.name = QStringLiteral("Physics");
    t.description = QStringLiteral("Mechanics first");
    t.color = color;
    t.category = std::move(category);
    return t;
}

} // namespace

// Every test builds its own dialogs, so what carries over between tests is application-wide: the
// locale and the theme. A slot ending in _data fills the table for the slot of the same name,
// which Qt Test then runs once per row.
class TestTopicDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after each test function and each data row, also after a failed check has
    // left the test early. A test may therefore switch to German without restoring English itself.
    void cleanup() { locale_service::set_locale(QStringLiteral("en")); }

    // Runs once, before the first test. Colour checks against colors_for(false) rely on the light
    // theme being in force, so a test that changes the theme has to set it back to light.
    void initTestCase() { theme::apply_theme(*qApp, theme::ThemeMode::LIGHT); }

    void addDialog_opensBlueWithoutCategoryOrAiAndCannotCreateYet()
    {
        AddTopicDialog dialog;
        dialog.show();
        TopicForm *form = dialog.form();
        QCOMPARE(dialog.width(), 520);
        QCOMPARE(form->selected_color(), QStringLiteral("#1A73E8"));
        QCOMPARE(selected_swatches(form), QStringList{QStringLiteral("#1A73E8")});
        QCOMPARE(form->swatches().size(), 6);
        QCOMPARE(form->swatches().at(1)->cursor().shape(), Qt::PointingHandCursor);
        // Index 0 is the entry for no category, and the count of 10 includes it.
        QCOMPARE(form->category_combo()->currentIndex(), 0);
        QCOMPARE(form->category_combo()->count(), 10);
        // isVisibleTo tells whether the strip would show together with the dialog, so the answer
        // rests on hidden flags and not on the state of the window on screen.
        QVERIFY(!form->suggestion_strip()->isVisibleTo(&dialog));
        QVERIFY(!dialog.ai_toggle()->isChecked());
        // The name is still empty, so creating is blocked, yet the error below stays hidden: a
        // blank name is only reported once the user tries to confirm it.
        QVERIFY(!dialog.create_button()->isEnabled());
        QVERIFY(!form->name_error()->isVisibleTo(&dialog));
    }

    void addDialog_categorySuggestionsFillTheName()
    {
        AddTopicDialog dialog;
        dialog.show();
        TopicForm *form = dialog.form();
        QComboBox *combo = form->category_combo();
        // The entry is found by its stored slug, not by its translated text. findData returns -1
        // for a slug that is not there, which would leave the combo box without a selection.
        combo->setCurrentIndex(combo->findData(QStringLiteral("languages")));
        QVERIFY(form->suggestion_strip()->isVisibleTo(&dialog));
        QCOMPARE(form->suggestion_chips().size(), 6);

        // Chips are matched by their English text, so their order in the strip does not matter.
        // The pointer stays null if no chip matches, and the check before the first click catches
        // that.
        QPushButton *japanese = nullptr;
        for (QPushButton *chip : form->suggestion_chips()) {
            if (chip->text() == QLatin1String("Japanese"))
                japanese = chip;
        }
        QPushButton *french = nullptr;
        for (QPushButton *chip : form->suggestion_chips()) {
            if (chip->text() == QLatin1String("French"))
                french = chip;
        }
        QVERIFY(japanese && french);
        // An empty name is filled, and a name a chip filled is replaced by the next chip.
        QTest::mouseClick(japanese, Qt::LeftButton);
        QCOMPARE(form->name_edit()->text(), QStringLiteral("Japanese"));
        QVERIFY(dialog.create_button()->isEnabled());
        QTest::mouseClick(french, Qt::LeftButton);
        QCOMPARE(form->name_edit()->text(), QStringLiteral("French"));
        // A name the user typed is never overwritten.
        form->name_edit()->clear();
        // Key events make the line edit emit textEdited, as a person's typing does, while setText
        // would emit textChanged alone. The field was cleared first because the keys would
        // otherwise be added to "French".
        QTest::keyClicks(form->name_edit(), QStringLiteral("Something else"));
        QTest::mouseClick(japanese, Qt::LeftButton);
        QCOMPARE(form->name_edit()->text(), QStringLiteral("Something else"));

        // Going back to the entry without a category takes the suggestions away again.
        combo->setCurrentIndex(0);
        QVERIFY(!form->suggestion_strip()->isVisibleTo(&dialog));
    }

    // The first five columns are what the test enters, the last three what the signal has to
    // carry. Category and ai serve as both, since they are expected to come out unchanged.
    void addDialog_emitsTrimmedValues_data()
    {
        QTest::addColumn<QString>("typed_name");
        QTest::addColumn<QString>("typed_description");
        QTest::addColumn<int>("swatch");
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("ai");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("color");
        // Trimming takes off outer blanks and line breaks only: "  Rust  " becomes "Rust", while
        // the spaces inside "Ownership and lifetimes" stay. The swatch value -1 leaves the
        // preselected blue alone.
        QTest::newRow("no category, blue, no AI")
            << QStringLiteral("  Rust  ") << QStringLiteral("\n  Ownership and lifetimes \n\n") << -1 << QString()
            << false << QStringLiteral("Rust") << QStringLiteral("Ownership and lifetimes")
            << QStringLiteral("#1A73E8");
        // Swatch 5 is the last of the six, and the description is left empty to show that a topic
        // can be created without one.
        QTest::newRow("science, purple, AI")
            << QStringLiteral("Optics") << QString() << 5 << QStringLiteral("science") << true
            << QStringLiteral("Optics") << QString() << QStringLiteral("#9C27B0");
    }
    void addDialog_emitsTrimmedValues()
    {
        QFETCH(QString, typed_name);
        QFETCH(QString, typed_description);
        QFETCH(int, swatch);
        QFETCH(QString, category);
        QFETCH(bool, ai);
        AddTopicDialog dialog;
        dialog.show();
        // The spy has to be connected before the click, because it records only what is emitted
        // after it was made.
        QSignalSpy created(&dialog, &AddTopicDialog::topic_created);
        TopicForm *form = dialog.form();
        QTest::keyClicks(form->name_edit(), typed_name);
        form->description_edit()->setPlainText(typed_description);
        if (swatch >= 0) {
            QTest::mouseClick(form->swatches().at(swatch), Qt::LeftButton);
            // Exactly one ring after the click means that the new choice also took the ring off
            // the blue swatch that was selected at the start.
            QCOMPARE(selected_swatches(form).size(), 1);
        }
        if (!category.isEmpty())
            form->category_combo()->setCurrentIndex(form->category_combo()->findData(category));
        // The toggle starts unchecked, so a single click turns it on; rows without AI leave it
        // untouched.
        if (ai)
            QTest::mouseClick(dialog.ai_toggle(), Qt::LeftButton);

        QTest::mouseClick(dialog.create_button(), Qt::LeftButton);
        QCOMPARE(created.count(), 1);
        const QList<QVariant> args = created.at(0);
        // QTEST compares with the column of that name in the current data row, which is why the
        // expected values are not fetched above.
        QTEST(args.at(0).toString(), "name");
        QTEST(args.at(1).toString(), "description");
        QTEST(args.at(2).toString(), "color");
        QCOMPARE(args.at(3).toString(), category);
        // QString treats null and empty as equal, so the line above accepts either. Here a row
        // with a category must deliver a string that is not null; in the first row the category is
        // itself null and both forms pass.
        QVERIFY(!args.at(3).toString().isNull() || category.isNull());
        QCOMPARE(args.at(4).toBool(), ai);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    void addDialog_returnInTheName_confirmsOrShowsTheBlankNameError()
    {
        AddTopicDialog dialog;
        dialog.show();
        // Keyboard focus belongs to the active window, and the hasFocus check further down would
        // be false without one.
        QApplication::setActiveWindow(&dialog);
        QSignalSpy created(&dialog, &AddTopicDialog::topic_created);
        QLineEdit *name = dialog.form()->name_edit();
        name->setFocus();

        // Three spaces make a name that is not empty but is blank once trimmed, and that must
        // count as no name at all.
        QTest::keyClicks(name, QStringLiteral("   "));
        QVERIFY(!dialog.create_button()->isEnabled());
        // The create button is disabled at this point, so Return has to be handled apart from it:
        // nothing is emitted, the dialog stays open and the error appears.
        QTest::keyClick(name, Qt::Key_Return);
        QCOMPARE(created.count(), 0);
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.form()->name_error()->isVisibleTo(&dialog));
        // The palette asked for is the light one, matching the theme set in initTestCase.
        const QRgb error = theme::color(theme::colors_for(false).error).rgb();
        QCOMPARE(border_colour(name), error);
        QVERIFY(name->hasFocus());

        // Typing a name clears the error at once.
        QTest::keyClicks(name, QStringLiteral("Go"));
        QVERIFY(!dialog.form()->name_error()->isVisibleTo(&dialog));
        QVERIFY(border_colour(name) != error);

        // A Return inside the description is a line break, not a confirmation.
        dialog.form()->description_edit()->setFocus();
        QTest::keyClick(dialog.form()->description_edit(), Qt::Key_Return);
        QCOMPARE(created.count(), 0);

        // Return confirms from the single-line name field, so the focus has to leave the
        // description first.
        name->setFocus();
        QTest::keyClick(name, Qt::Key_Return);
        QCOMPARE(created.count(), 1);
        // The test never clears the three spaces typed at the start, and the emitted name still
        // has to be exactly "Go".
        QCOMPARE(created.at(0).at(0).toString(), QStringLiteral("Go"));
    }

    // Every field label stands clear of the field above it, in German too ("Farbe" under
    // the description).
    void bothDialogs_fieldLabelsKeepClearOfTheFieldAbove()
    {
        // The language is set before the dialogs are built, so that their labels are created in
        // German. The lookup by translated text in the loop depends on the same locale.
        locale_service::set_locale(QStringLiteral("de"));
        AddTopicDialog add;
        EditTopicDialog edit(stored_topic(QStringLiteral("#1A73E8"), std::nullopt));
        // A braced list in a range-for needs elements of one type, hence the casts to the common
        // base.
        for (QDialog *dialog : {static_cast<QDialog *>(&add), static_cast<QDialog *>(&edit)}) {
            dialog->show();
            // Lets pending layout work finish, as the positions read below mean nothing before
            // that.
            QCoreApplication::processEvents();
            TopicForm *form = dialog == &add ? add.form() : edit.form();
            QLabel *colour = nullptr;
            // All the field labels share one object name, so the colour label is told apart by its
            // text.
            for (QLabel *label : dialog->findChildren<QLabel *>(QStringLiteral("FieldLabel"))) {
                if (label->text() == locale_service::tr(strings::DIALOG_ADD_TOPIC_COLOR_LABEL))
                    colour = label;
            }
            QVERIFY(colour);
            // Both positions are mapped into the dialog, so they compare whatever parents the
            // widgets have. A field at y 200 that is 90 px high ends at 290; a label starting at
            // 304 then leaves a gap of 14, which passes the limit of 12.
            const int description_bottom =
                form->description_edit()->mapTo(dialog, QPoint(0, form->description_edit()->height())).y();
            const int gap = colour->mapTo(dialog, QPoint(0, 0)).y() - description_bottom;
            QVERIFY2(gap >= 12, qPrintable(QStringLiteral("%1: %2 px").arg(dialog->objectName()).arg(gap)));
            // A label squeezed below its size hint could keep the gap and still have its text cut
            // off.
            QVERIFY(colour->height() >= colour->sizeHint().height());
        }
    }

    // The confirmation shared by item and topic deletion: the app's own card, the
    // question as plain text, Cancel by default (Return never destroys), a verb to go on.
    void confirmDialog_returnCancels_theVerbConfirms()
    {
        // The markup in the name shows whether the question treats it as text: the tags have to
        // arrive in the label unchanged, neither stripped nor escaped.
        const QString name = QStringLiteral("<b>Rust</b>");
        ConfirmDialog dialog(locale_service::tr(strings::DIALOG_DELETE_TOPIC_TITLE),
                             locale_service::tr(strings::DIALOG_DELETE_TOPIC_MSG, {{QStringLiteral("name"), name}}),
                             locale_service::tr(strings::DIALOG_BTN_DELETE));
        dialog.show();
        QVERIFY(dialog.property("card_window").toBool());
        QCOMPARE(dialog.text_label()->textFormat(), Qt::PlainText);
        QVERIFY(dialog.text_label()->text().contains(name));
        QCOMPARE(dialog.confirm_button()->text(), locale_service::tr(strings::DIALOG_BTN_DELETE));
        // The key goes to the dialog and not to a button, so the dialog's own choice of default
        // decides what Return does.
        QTest::keyClick(&dialog, Qt::Key_Return);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));

        // The first dialog is finished, so the other way out gets a fresh one. Its title and
        // question play no part in the check.
        ConfirmDialog again(QStringLiteral("t"), QStringLiteral("q"), QStringLiteral("Delete"));
        again.show();
        QTest::mouseClick(again.confirm_button(), Qt::LeftButton);
        QCOMPARE(again.result(), int(QDialog::Accepted));
    }

    // The button that destroys is drawn in the error colour, resting and under the
    // pointer alike, in both themes; Cancel stays a plain text button.
    void confirmDialog_destructiveButton_isTheErrorColour_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void confirmDialog_destructiveButton_isTheErrorColour()
    {
        QFETCH(bool, dark);
        // The theme belongs to the whole application and is applied before the dialog is built, so
        // the button is styled for it from the start.
        theme::apply_theme(*qApp, dark ? theme::ThemeMode::DARK : theme::ThemeMode::LIGHT);
        ConfirmDialog dialog(QStringLiteral("Delete topic?"), QStringLiteral("Rust"), QStringLiteral("Delete"));
        dialog.show();
        QCoreApplication::processEvents();
        const QColor error = theme::color(theme::colors_for(dark).error);
        // Reads one pixel of the button's fill. With a height of 40 the rounded end takes up 20
        // px, so x 22 lies just past it, and y 4 stays near the top.
        const auto fill = [](QWidget *button) {
            // Beside the text, inside the pill's straight part.
            return button->grab().toImage().pixelColor(button->height() / 2 + 2, 4);
        };
        // Of the error colour's hue (its hover shade is a touch lighter), not the primary's blue.
        const auto near = [](const QColor &a, const QColor &b) {
            // Hue is an angle, so the shorter way round counts: 355 and 5 are 350 apart, and 360 -
            // 350 gives 10, which is within the limit of 15.
            const int apart = qAbs(a.hslHue() - b.hslHue());
            // A grey has hue -1 and would pass as close to red without the saturation test. Only
            // the first colour is tested for it, so the sampled pixel goes first and the error
            // colour second.
            return a.hslSaturation() > 60 && qMin(apart, 360 - apart) < 15;
        };
        QVERIFY2(near(fill(dialog.confirm_button()), error), qPrintable(fill(dialog.confirm_button()).name()));
        // The attribute stands in for a pointer over the button, and the repolish that follows
        // makes the style sheet apply its hover look before the next grab.
        dialog.confirm_button()->setAttribute(Qt::WA_UnderMouse, true);
        theme::repolish(dialog.confirm_button());
        QVERIFY2(near(fill(dialog.confirm_button()), error), qPrintable(fill(dialog.confirm_button()).name()));
        QVERIFY(!near(fill(dialog.cancel_button()), error));
        // The theme outlives this test, and later ones expect the light one.
        theme::apply_theme(*qApp, theme::ThemeMode::LIGHT);
    }

    void bothDialogs_escapeRejects()
    {
        AddTopicDialog add;
        add.show();
        QTest::keyClick(&add, Qt::Key_Escape);
        QCOMPARE(add.result(), int(QDialog::Rejected));
        QVERIFY(!add.isVisible());

        EditTopicDialog edit(stored_topic(QStringLiteral("#1A73E8"), std::nullopt));
        edit.show();
        QTest::keyClick(&edit, Qt::Key_Escape);
        QVERIFY(!edit.isVisible());
    }

    void editDialog_keepsAColourOutsideTheSwatches()
    {
        // The colour matches none of the swatches. The science category brings the chips that are
        // clicked below, where first() needs a list that is not empty.
        EditTopicDialog dialog(stored_topic(QStringLiteral("#123456"), QStringLiteral("science")));
        dialog.show();
        QSignalSpy updated(&dialog, &EditTopicDialog::topic_updated);
        TopicForm *form = dialog.form();
        QVERIFY(selected_swatches(form).isEmpty());
        QCOMPARE(form->name_edit()->text(), QStringLiteral("Physics"));
        // New topic's chrome: a frameless card with its title bar.
        QVERIFY(dialog.property("card_window").toBool());
        auto *title_bar = dialog.findChild<DialogTitleBar *>();
        QVERIFY(title_bar);
        QCOMPARE(title_bar->_title_lbl->text(), locale_service::tr(strings::DIALOG_EDIT_TOPIC_TITLE));
        // The stored name is the user's own: a suggestion does not replace it.
        QTest::mouseClick(form->suggestion_chips().first(), Qt::LeftButton);
        QCOMPARE(form->name_edit()->text(), QStringLiteral("Physics"));
        QCOMPARE(form->description_edit()->toPlainText(), QStringLiteral("Mechanics first"));
        QCOMPARE(form->category_combo()->currentData().toString(), QStringLiteral("science"));
        // The expected count comes from the catalogue itself, so adding a suggestion for science
        // does not break this test.
        QCOMPARE(form->suggestion_chips().size(), categories::suggested_topics_for(QStringLiteral("science")).size());
        QVERIFY(dialog.save_button()->isEnabled());

        QTest::mouseClick(dialog.save_button(), Qt::LeftButton);
        QCOMPARE(updated.count(), 1);
        // No swatch was clicked, so saving has to hand back the stored colour and not a default
        // from the form.
        QCOMPARE(updated.at(0).at(2).toString(), QStringLiteral("#123456"));
        QCOMPARE(updated.at(0).at(3).toString(), QStringLiteral("science"));
    }

    // A slug the form does not know selects the entry without a category, and saving then emits
    // empty text in place of "underwater_basketry".
    void editDialog_unknownCategorySlugIsEmittedAsEmptyText()
    {
        EditTopicDialog dialog(stored_topic(QStringLiteral("#EA4335"), QStringLiteral("underwater_basketry")));
        dialog.show();
        QSignalSpy updated(&dialog, &EditTopicDialog::topic_updated);
        QCOMPARE(dialog.form()->category_combo()->currentIndex(), 0);
        QVERIFY(!dialog.form()->suggestion_strip()->isVisibleTo(&dialog));
        QCOMPARE(selected_swatches(dialog.form()), QStringList{QStringLiteral("#EA4335")});

        // Only the outer blanks go: the emitted name keeps the space inside "Physics II".
        dialog.form()->name_edit()->setText(QStringLiteral("  Physics II "));
        // Swatch 2 is the green one, which replaces the stored red in the emitted values.
        QTest::mouseClick(dialog.form()->swatches().at(2), Qt::LeftButton);
        QTest::mouseClick(dialog.save_button(), Qt::LeftButton);
        QCOMPARE(updated.count(), 1);
        QCOMPARE(updated.at(0).at(0).toString(), QStringLiteral("Physics II"));
        QCOMPARE(updated.at(0).at(2).toString(), QStringLiteral("#34A853"));
        QCOMPARE(updated.at(0).at(3).toString(), QString());
    }

    void editDialog_blankNameDisablesSaveAndReturnShowsTheError()
    {
        EditTopicDialog dialog(stored_topic(QStringLiteral("#1A73E8"), std::nullopt));
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        QSignalSpy updated(&dialog, &EditTopicDialog::topic_updated);
        QLineEdit *name = dialog.form()->name_edit();
        name->setFocus();
        // Selecting everything first lets a single Delete empty the field through a real key
        // event.
        name->selectAll();
        QTest::keyClick(name, Qt::Key_Delete);
        QVERIFY(!dialog.save_button()->isEnabled());
        QTest::keyClick(name, Qt::Key_Return);
        QCOMPARE(updated.count(), 0);
        QVERIFY(dialog.form()->name_error()->isVisibleTo(&dialog));
    }

    // The platform's own order differs (OK before Cancel elsewhere): the row must not.
    void buttonRow_isCancelThenTheConfirmButtonAtTheTrailingEnd_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::newRow("add, left to right") << false << Qt::LeftToRight;
        QTest::newRow("add, right to left") << false << Qt::RightToLeft;
        QTest::newRow("edit, left to right") << true << Qt::LeftToRight;
        QTest::newRow("edit, right to left") << true << Qt::RightToLeft;
    }
    void buttonRow_isCancelThenTheConfirmButtonAtTheTrailingEnd()
    {
        QFETCH(bool, edit);
        QFETCH(Qt::LayoutDirection, direction);
        // The pointer owns the dialog through its base class. Each branch hands its dialog over
        // before the first check, because a failing check returns from the function and would
        // otherwise leak it. The concrete pointer d is still needed for the button accessor, which
        // QDialog lacks.
        std::unique_ptr<QDialog> dialog;
        QPushButton *confirm = nullptr;
        if (edit) {
            auto *d = new EditTopicDialog(stored_topic(QStringLiteral("#1A73E8"), std::nullopt));
            dialog.reset(d);
            confirm = d->save_button();
            QCOMPARE(confirm->objectName(), QStringLiteral("SaveButton"));
            QCOMPARE(confirm->text(), QStringLiteral("Save"));
        } else {
            auto *d = new AddTopicDialog;
            dialog.reset(d);
            confirm = d->create_button();
            QCOMPARE(confirm->objectName(), QStringLiteral("CreateButton"));
            QCOMPARE(confirm->text(), QStringLiteral("Create"));
        }
        auto *cancel = dialog->findChild<QPushButton *>(QStringLiteral("CancelButton"));
        QVERIFY(cancel);
        QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
        QVERIFY(confirm->isDefault());

        // Set before the first show, so that the row is laid out in this direction from the start.
        dialog->setLayoutDirection(direction);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        // A button box is the parent of its buttons, so this cast finds the row and gives null for
        // any other parent. It also means that both buttons' geometry and the row's contentsRect
        // use the same coordinates.
        auto *row = qobject_cast<QDialogButtonBox *>(confirm->parentWidget());
        QVERIFY(row);
        QCOMPARE(row->buttonRole(cancel), QDialogButtonBox::RejectRole);
        QCOMPARE(row->buttonRole(confirm), QDialogButtonBox::AcceptRole);
        if (direction == Qt::LeftToRight) {
            // QRect::right() is the last column inside the rectangle: a button at x 100 that is 80
            // wide ends at 179. The strict comparison therefore rules out any overlap.
            QVERIFY(cancel->geometry().right() < confirm->geometry().left());
            QCOMPARE(confirm->geometry().right(), row->contentsRect().right());
        } else {
            // Right to left mirrors the row: the confirm button sits at the left end, with Cancel
            // to its right.
            QVERIFY(confirm->geometry().right() < cancel->geometry().left());
            QCOMPARE(confirm->geometry().left(), row->contentsRect().left());
        }
        QCOMPARE(cancel->geometry().top(), confirm->geometry().top());
        // As wide as the same button anywhere else: no room kept for an icon.
        QCOMPARE(confirm->width(), Md3FilledButton(confirm->text()).sizeHint().width());
    }
};

// The test class has Q_OBJECT inside a .cpp file, so its moc output has to be included here, after
// the class is complete.
TW_TEST_MAIN(TestTopicDialogs)
#include "tst_topic_dialogs.moc"
