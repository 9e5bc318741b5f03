// What a screen reader meets: every control that takes the keyboard focus, and every
// button, in the main window, each dialog and each settings page, has a name made of
// words (not a glyph such as "☰" or "+"), read through Qt's accessibility tree as an
// assistive technology reads it.
#include "testsupport.h"

#include "comprehension_task.h"
#include "dialogs/add_item_dialog.h"
#include "dialogs/add_topic_dialog.h"
#include "dialogs/confirm_dialog.h"
#include "dialogs/data_summary_dialog.h"
#include "dialogs/edit_item_dialog.h"
#include "dialogs/edit_topic_dialog.h"
#include "dialogs/item_detail_dialog.h"
#include "dialogs/local_backend_dialog.h"
#include "dialogs/login_dialog.h"
#include "dialogs/pending_sign_out_dialog.h"
#include "dialogs/register_dialog.h"
#include "dialogs/settings_dialog.h"
#include "dialogs/tips_dialog.h"
#include "locale_service.h"
#include "string_keys.h"
#include "theme/theme.h"
#include "views/home_view.h"
#include "views/items_panel.h"
#include "views/main_window.h"
#include "widgets/toggles.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QStackedWidget>

#include <functional>
#include <memory>

namespace ls = locale_service;

namespace {

using Maker = std::function<std::unique_ptr<QWidget>()>;

// Its `topic_id` of 1 matches `a_topic()`, and its `id` of 7 is what the item detail row's task
// points back to; change them together. `is_done` is left at its default here.
RoadmapItem an_item()
{
    RoadmapItem item;
    item.id = 7;
    item.topic_id = 1;
    item.title = QStringLiteral("Binary search");
    item.body = QStringLiteral("Halve the range each step.");
    item.item_order = 2;
    item.estimated_minutes = 45;
    return item;
}

Topic a_topic()
{
    Topic t;
    t.id = 1;
    t.name = QStringLiteral("Algorithms");
    t.color = QStringLiteral("#1A73E8");
    return t;
}

// The name check passes over disabled controls that are not buttons, so a page built with
// reminders switched off could leave some of its controls unchecked.
std::unique_ptr<QWidget> settings_on(int section)
{
    ReminderSettings reminders;
    reminders.enabled = true;
    reminders.start_time = QStringLiteral("09:00");
    reminders.end_time = QStringLiteral("21:00");
    reminders.count = 4;
    reminders.days_of_week = ReminderSettings::ALL_DAYS;
    reminders.start_date = QStringLiteral("2026-03-01");
    reminders.end_date = QStringLiteral("2026-03-08");
    return std::make_unique<SettingsDialog>(section, QStringLiteral("2025-03-07T14:03:00+00:00"),
                                            QStringLiteral("Desktop"), reminders);
}

// The name a screen reader announces for `w`, or why there is none.
QString spoken_name(QWidget *w)
{
    // Qt owns the interface and keeps it in its own cache, so it must not be deleted here.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    // No interface, a blank name and a name of spaces all come back as an empty string, which
    // `has_words` rejects, so each counts as unnamed.
    return iface ? iface->text(QAccessible::Name).trimmed() : QString();
}

// One letter or digit in any script is enough: "Add +" passes, while "+", "☰" and an empty name
// fail.
bool has_words(const QString &name)
{
    return std::any_of(name.begin(), name.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

// Identifies the widget in the failure message. Without an object name the class name stands in,
// so a bare button reads "QPushButton (QPushButton)".
QString describe(QWidget *w)
{
    return (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName()) +
           QStringLiteral(" (") + QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(')');
}

} // namespace

class TestAccessibleNames final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before any row. The locale has to be set before a maker runs, since the makers
    // build their widgets and call `ls::tr` only when their row is tested.
    void initTestCase()
    {
        ls::set_locale(QStringLiteral("en"));
        theme::apply_theme(*qApp, theme::ThemeMode::LIGHT);
    }

    // Each row holds a function that builds a window, not the window itself. Qt Test collects all
    // the rows first, so a window exists only while its own row runs.
    void everyControl_hasAName_data()
    {
        QTest::addColumn<Maker>("make");
        QTest::newRow("main window") << Maker([] {
            auto window = std::make_unique<MainWindow>(QList<Topic>{a_topic()});
            return window;
        });
        QTest::newRow("items panel") << Maker([] {
            auto panel = std::make_unique<ItemsPanel>();
            panel->set_topic(a_topic());
            // A copy with its own id, so the panel gets one open and one finished item rather than
            // the same item twice.
            RoadmapItem done = an_item();
            done.id = 8;
            done.is_done = true;
            panel->set_items({an_item(), done});
            return panel;
        });
        QTest::newRow("home") << Maker([] {
            auto home = std::make_unique<HomeView>();
            home->set_data({a_topic()}, {an_item()});
            return home;
        });
        QTest::newRow("sign-in") << Maker([] { return std::make_unique<LoginDialog>(); });
        QTest::newRow("sign-up") << Maker([] { return std::make_unique<RegisterDialog>(); });
        // Counting to `SECTION_COUNT` brings a new settings page into the test without a new row.
        // `section` is captured by value because the lambda runs after the loop has ended.
        for (int section = 0; section < SettingsDialog::SECTION_COUNT; ++section)
            QTest::newRow(qPrintable(QStringLiteral("settings page %1").arg(section)))
                << Maker([section] { return settings_on(section); });
        QTest::newRow("new topic") << Maker([] { return std::make_unique<AddTopicDialog>(); });
        QTest::newRow("edit topic") << Maker([] { return std::make_unique<EditTopicDialog>(a_topic()); });
        QTest::newRow("new item") << Maker([] { return std::make_unique<AddItemDialog>(3); });
        QTest::newRow("edit item") << Maker([] { return std::make_unique<EditItemDialog>(an_item()); });
        QTest::newRow("item detail") << Maker([] {
            ComprehensionTask task;
            task.id = 1;
            task.item_id = 7;
            task.task_type = QString::fromLatin1(ComprehensionTask::COMPREHENSION);
            task.body = QStringLiteral("Why does the range halve?");
            return std::make_unique<ItemDetailDialog>(an_item(), task, std::nullopt);
        });
        QTest::newRow("tips") << Maker([] { return std::make_unique<TipsDialog>(QSet<QString>{}); });
        QTest::newRow("confirm delete") << Maker([] {
            return std::make_unique<ConfirmDialog>(ls::tr(strings::DIALOG_DELETE_TOPIC_TITLE), QStringLiteral("Rust?"),
                                                   ls::tr(strings::DIALOG_BTN_DELETE));
        });
        QTest::newRow("sign out with changes waiting")
            << Maker([] { return std::make_unique<PendingSignOutDialog>(3); });
        QTest::newRow("restore summary") << Maker([] {
            return std::make_unique<DataSummaryDialog>(
                QStringLiteral("Restore"),
                QList<DataSummaryDialog::Row>{{QStringLiteral("Topics"), 2, {QStringLiteral("Rust")}}});
        });
        QTest::newRow("local backend") << Maker([] { return std::make_unique<LocalBackendDialog>(); });
    }

    // Builds the row's window, walks its descendants and gathers each control without a usable
    // name, so one failure lists them all instead of stopping at the first.
    void everyControl_hasAName()
    {
        QFETCH(Maker, make);
        std::unique_ptr<QWidget> window = make();
        window->show();
        // Delivers the events that showing the window has queued before the widgets are examined.
        QCoreApplication::processEvents();
        QStringList unnamed;
        for (QWidget *w : window->findChildren<QWidget *>()) {
            // Leaves out what is hidden inside the window, such as the pages of a stack that are
            // not current; those need a row of their own to be checked.
            if (!w->isVisibleTo(window.get()))
                continue;
            // `TabFocus` is one bit of the policy: `StrongFocus` contains it, `ClickFocus` does
            // not. A disabled control cannot take the focus.
            const bool focusable = (w->focusPolicy() & Qt::TabFocus) && w->isEnabled();
            // Buttons stay in even when disabled or outside the Tab order, because a screen reader
            // can still come across them.
            if (!focusable && !qobject_cast<QAbstractButton *>(w))
                continue;
            // A widget that hands its focus on is named by what takes it.
            if (w->focusProxy())
                continue;
            if (const QString name = spoken_name(w); !has_words(name))
                unnamed << describe(w) + QStringLiteral(": \"") + name + QLatin1Char('"');
        }
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("\n  "))));
    }

    // A switch reads as a check box that is on or off, and can be turned over from there.
    void aSwitch_readsAsACheckBox_withItsState()
    {
        AddTopicDialog dialog;
        dialog.show();
        auto *ai = dialog.findChild<AppleToggle *>(QStringLiteral("AiToggle"));
        // Gives null for a null object too, so the check below also catches a dialog that has no
        // "AiToggle".
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(ai);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::CheckBox);
        QVERIFY(iface->state().checkable && !iface->state().checked);
        // A failed `QVERIFY` returns from the test, which keeps the next line from using a null
        // pointer.
        QVERIFY(iface->actionInterface());
        // Toggles through the accessibility interface rather than by a click, as an assistive
        // technology would.
        iface->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(ai->isChecked());
        // Asks the same interface again: the state it reports has to follow the widget, not stay
        // as it was at the first query.
        QVERIFY(iface->state().checked);
    }
};

TW_TEST_MAIN(TestAccessibleNames)
#include "tst_accessible_names.moc"
