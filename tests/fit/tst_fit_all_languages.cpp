// Every dialog and settings page, in every interface language, on a 1440x900, a laptop's
// 1366x768 and 1280x720, and an 800x600 screen: each button's and each one-line label's
// text fits its width inside the dialog, and no dialog is taller or wider than the
// screen's available area. The main window opens within each screen it fits on. Labels
// that wrap or elide by design are not measured. scripts/setup.sh installs the fonts
// that cover every language, so the result does not depend on the machine.
#include "testsupport.h"

#include "comprehension_task.h"
#include "dialogs/add_item_dialog.h"
#include "dialogs/add_topic_dialog.h"
#include "dialogs/confirm_dialog.h"
#include "dialogs/edit_item_dialog.h"
#include "dialogs/edit_topic_dialog.h"
#include "dialogs/item_detail_dialog.h"
#include "dialogs/login_dialog.h"
#include "dialogs/pending_sign_out_dialog.h"
#include "dialogs/register_dialog.h"
#include "dialogs/settings_data_page.h"
#include "dialogs/settings_dialog.h"
#include "dialogs/settings_reminders_page.h"
#include "dialogs/settings_updates_page.h"
#include "dialogs/tips_dialog.h"
#include "locale_service.h"
#include "string_keys.h"
#include "theme/theme.h"
#include "views/main_window.h"
#include "widgets/labels.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QWindow>

#include <functional>
#include <memory>

namespace ls = locale_service;

namespace {

// The screens of the offscreen platform, side by side (see main()), in this order.
constexpr QSize LARGE(1440, 900);
constexpr QSize SMALL(800, 600);
constexpr QSize LAPTOP(1366, 768);
constexpr QSize HD(1280, 720);

// The offscreen screen of that size (the platform does not keep the configured order).
QScreen *screen_sized(QSize size)
{
    // Sizes are the only key, so the configured screens must differ in size.
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen->geometry().size() == size)
            return screen;
    }
    // Ends the process, which is why no return follows.
    qFatal("no %dx%d screen", size.width(), size.height());
}

// Holds a way to build the dialog rather than the dialog itself, because a dialog takes its texts
// in the language that is set when it is built.
struct Case
{
    // Shown in the failure line after the language code.
    QString name;
    std::function<std::unique_ptr<QDialog>()> make;
};

// A roadmap item with everything the detail dialog can show.
RoadmapItem long_item()
{
    RoadmapItem item;
    // The same id as the item_id in task_of(), so the tasks belong to this item.
    item.id = 7;
    item.topic_id = 1;
    item.title = QStringLiteral("Binary search on sorted arrays");
    item.body = QStringLiteral("Halve the range each step.\nRead chapter 3 and try the exercises.");
    item.item_order = 2;
    item.estimated_minutes = 45;
    return item;
}

ComprehensionTask task_of(const QString &type, const QString &body)
{
    ComprehensionTask task;
    task.id = 1;
    task.item_id = 7;
    task.task_type = type;
    task.body = body;
    return task;
}

Topic topic()
{
    Topic t;
    t.id = 1;
    t.name = QStringLiteral("Algorithms");
    t.description = QStringLiteral("Sorting, searching and graphs");
    t.color = QStringLiteral("#4285F4");
    return t;
}

ReminderSettings reminders_with_range()
{
    // Times, count, days and dates are all filled in, so the reminders page has a value for each
    // of them to show.
    ReminderSettings s;
    s.id = 1;
    s.enabled = true;
    s.start_time = QStringLiteral("09:00");
    s.end_time = QStringLiteral("21:00");
    s.count = 6;
    s.days_of_week = ReminderSettings::ALL_DAYS;
    s.start_date = QStringLiteral("2026-03-01");
    s.end_date = QStringLiteral("2026-03-08");
    return s;
}

// `section` is the page to open. The states of the data and updates pages are set whichever page
// that is, so the caller need not know which page they belong to.
std::unique_ptr<QDialog> settings_on(int section)
{
    auto dialog = std::make_unique<SettingsDialog>(section, QStringLiteral("2025-03-07T14:03:00+00:00"),
                                                   QStringLiteral("Desktop"), reminders_with_range());
    // The states with the most text: results shown, the update button offered.
    dialog->data_page()->sync_succeeded(false);
    // An available release with a download address is what makes the page offer its button;
    // nothing is downloaded here.
    UpdateResult release;
    release.available = true;
    release.version = QStringLiteral("9.1.0");
    release.download_url = QStringLiteral("https://example.invalid/t.AppImage");
    dialog->updates_page()->set_last_checked(QStringLiteral("2025-03-07 14:03 UTC"));
    dialog->updates_page()->check_finished(release, true, QStringLiteral("2025-03-07 14:03 UTC"));
    return dialog;
}

// The texts passed to the dialogs are looked up inside the lambdas, that is when make() runs, so
// the locale must be set before that and not before this call.
QList<Case> cases()
{
    QList<Case> all;
    all.append({QStringLiteral("sign-in"), [] { return std::make_unique<LoginDialog>(); }});
    all.append({QStringLiteral("sign-up"), [] { return std::make_unique<RegisterDialog>(); }});
    const QStringList sections{QStringLiteral("appearance"), QStringLiteral("data"), QStringLiteral("reminders"),
                               QStringLiteral("updates"), QStringLiteral("language")};
    // The place in `sections` is the number handed to SettingsDialog, so the list has to keep the
    // dialog's order; a wrong order would put the wrong name on a failure. `i` is captured by
    // value because the lambda runs after the loop.
    for (int i = 0; i < sections.size(); ++i)
        all.append({QStringLiteral("settings ") + sections.at(i), [i] { return settings_on(i); }});
    all.append({QStringLiteral("new topic"), [] { return std::make_unique<AddTopicDialog>(); }});
    all.append({QStringLiteral("edit topic"), [] { return std::make_unique<EditTopicDialog>(topic()); }});
    all.append({QStringLiteral("new item"), [] { return std::make_unique<AddItemDialog>(3); }});
    all.append({QStringLiteral("edit item"), [] { return std::make_unique<EditItemDialog>(long_item()); }});
    // The comprehension task is given with its text and an error is set for the practice exercise,
    // so one dialog shows both a task and an error message.
    all.append({QStringLiteral("item detail"), [] {
                    auto dialog = std::make_unique<ItemDetailDialog>(
                        long_item(),
                        task_of(QString::fromLatin1(ComprehensionTask::COMPREHENSION),
                                QStringLiteral("Why does the range halve?")),
                        std::nullopt);
                    dialog->set_generation_error(QString::fromLatin1(ComprehensionTask::PRACTICE_EXERCISE),
                                                 ls::tr(strings::ERR_NO_CONNECTION));
                    return dialog;
                }});
    all.append({QStringLiteral("tips"), [] { return std::make_unique<TipsDialog>(QSet<QString>{}); }});
    all.append({QStringLiteral("confirm delete"), [] {
                    return std::make_unique<ConfirmDialog>(
                        ls::tr(strings::DIALOG_DELETE_TOPIC_TITLE),
                        ls::tr(strings::DIALOG_DELETE_TOPIC_MSG, {{QStringLiteral("name"), topic().name}}),
                        ls::tr(strings::DIALOG_BTN_DELETE));
                }});
    // A four-digit count takes more room than the usual small one.
    all.append(
        {QStringLiteral("sign out with changes waiting"), [] { return std::make_unique<PendingSignOutDialog>(1234); }});
    return all;
}

// Whether the label shows one line that must fit: wrapping and eliding labels adapt.
bool measured_label(const QLabel *label)
{
    // An ElidedLabel shortens its text to the width it has, and a wrapping label grows in height,
    // so for these a width below the hint is no fault. An empty label has nothing to cut off.
    return !label->wordWrap() && !qobject_cast<const ElidedLabel *>(label) && !label->text().isEmpty();
}

// What is wrong with `w` in `dialog`: text wider than the widget, or the widget reaching
// past the side of something holding it (content may scroll down, never sideways).
QString misfit(QWidget *w, QWidget *dialog)
{
    // For a button or a label of one line, the size hint covers the whole text with its margins,
    // so a smaller width cuts something off. A button 90 px wide with a hint of 104 gives "90 px
    // wide, its text needs 104".
    if (w->width() < w->sizeHint().width())
        return QStringLiteral("%1 px wide, its text needs %2").arg(w->width()).arg(w->sizeHint().width());
    // A widget can be wide enough and still be cut off by something that holds it, such as the
    // viewport of a scroll area, so each holder up to the dialog is checked and not just the
    // direct parent.
    for (QWidget *holder = w->parentWidget(); holder; holder = holder->parentWidget()) {
        const QRect inside(w->mapTo(holder, QPoint(0, 0)), w->size());
        // QRect::right() is the last column inside, hence the - 1: in a holder 300 px wide, a
        // widget at 200 that is 100 wide ends at 299 and fits, while one of 101 ends at 300 and
        // does not.
        if (inside.left() < 0 || inside.right() > holder->width() - 1)
            return QStringLiteral("reaches past the side of %1 (%2..%3 of %4)")
                .arg(holder->objectName().isEmpty() ? QString::fromLatin1(holder->metaObject()->className())
                                                    : holder->objectName())
                .arg(inside.left())
                .arg(inside.right())
                .arg(holder->width());
        // The dialog itself is checked as the last holder.
        if (holder == dialog)
            break;
    }
    // An empty string means that the widget fits; misfits() relies on that.
    return {};
}

QString describe(QWidget *w, const QString &text)
{
    // Widgets without an object name are told apart by their class and text.
    const QString name =
        w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    return name + QStringLiteral(" \"") + text + QStringLiteral("\"");
}

QStringList misfits(QDialog *dialog, QScreen *screen)
{
    QStringList found;
    // The available area leaves out panels and docks, and frameGeometry() counts the window's
    // frame, so these two are what has to match. A dialog exactly as large as the area still fits.
    const QRect available = screen->availableGeometry();
    if (dialog->frameGeometry().height() > available.height())
        found << QStringLiteral("dialog %1 px tall on a %2 px screen")
                     .arg(dialog->frameGeometry().height())
                     .arg(available.height());
    if (dialog->frameGeometry().width() > available.width())
        found << QStringLiteral("dialog %1 px wide on a %2 px screen")
                     .arg(dialog->frameGeometry().width())
                     .arg(available.width());
    for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>()) {
        // Asks whether the button would show when the dialog does. A hidden widget may never have
        // been laid out, so its width would say nothing; this is also why each settings page has a
        // case of its own.
        if (!button->isVisibleTo(dialog) || button->text().isEmpty())
            continue;
        if (const QString wrong = misfit(button, dialog); !wrong.isEmpty())
            found << describe(button, button->text()) + QStringLiteral(": ") + wrong;
    }
    for (QLabel *label : dialog->findChildren<QLabel *>()) {
        if (!label->isVisibleTo(dialog) || !measured_label(label))
            continue;
        if (const QString wrong = misfit(label, dialog); !wrong.isEmpty())
            found << describe(label, label->text()) + QStringLiteral(": ") + wrong;
    }
    return found;
}

// The test log's handler, which every other message still reaches.
QtMessageHandler g_test_log = nullptr;

// The offscreen platform says it cannot pass size hints on for every dialog shown.
void drop_size_hint_notices(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Everything but this one notice goes on to the handler saved in initTestCase().
    if (!message.contains(QLatin1String("does not support propagateSizeHints")))
        g_test_log(type, context, message);
}

} // namespace

class TestFitAllLanguages final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The four screens come from the configuration written in main(). If the platform did not
        // read it, this fails first, before screen_sized() would end the whole process.
        QCOMPARE(QGuiApplication::screens().size(), 4);
        // Applied before any widget exists, so the measures are taken with the app's own styling.
        theme::apply_theme(*qApp, theme::ThemeMode::LIGHT);
        // The handler that was there before is kept, both for passing messages on and for putting
        // it back at the end.
        g_test_log = qInstallMessageHandler(&drop_size_hint_notices);
    }

    void cleanupTestCase()
    {
        // The handler, the locale and the layout direction belong to the whole process, so all
        // three are put back.
        qInstallMessageHandler(g_test_log);
        ls::set_locale(QStringLiteral("en"));
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    void everyDialog_fitsItsTexts_andTheScreen_data()
    {
        QTest::addColumn<QSize>("screen_size");
        QTest::newRow("1440x900") << LARGE;
        QTest::newRow("800x600") << SMALL;
        QTest::newRow("1366x768") << LAPTOP;
        QTest::newRow("1280x720") << HD;
    }

    // Misfits are collected over all languages and dialogs and reported at the end, so one run
    // lists every one of them instead of stopping at the first.
    void everyDialog_fitsItsTexts_andTheScreen()
    {
        QFETCH(QSize, screen_size);
        QScreen *screen = screen_sized(screen_size);
        QStringList failures;
        QElapsedTimer timer;
        timer.start();
        for (const auto &[code, name] : ls::SUPPORTED_LOCALES()) {
            ls::set_locale(code);
            // Set before the dialogs are built. In a mirrored layout a text that is too long may
            // reach past the left side, which is why misfit() checks both sides.
            QApplication::setLayoutDirection(ls::is_rtl(code) ? Qt::RightToLeft : Qt::LeftToRight);
            for (const Case &c : cases()) {
                // Built anew in each language, as each dialog is when it opens.
                std::unique_ptr<QDialog> dialog = c.make();
                // show() then does its layout and marks the widgets visible without putting a
                // window on the screen.
                dialog->setAttribute(Qt::WA_DontShowOnScreen);
                // Creates the native window. Until then windowHandle() is null, and the next line
                // would fail.
                dialog->winId();
                dialog->windowHandle()->setScreen(screen);
                // The screens lie side by side, so their left edges differ: the laptop's is at
                // 1440 + 800 = 2240. The dialog is moved into its screen before it is shown.
                dialog->move(screen->availableGeometry().topLeft());
                dialog->show();
                // Delivers the layout requests that showing has posted; without this the widths
                // could be those from before the layout.
                QCoreApplication::sendPostedEvents();
                for (const QString &wrong : misfits(dialog.get(), screen))
                    failures << code + QStringLiteral(" / ") + c.name + QStringLiteral(": ") + wrong;
            }
        }
        qInfo("checked %lld languages in %lld ms", static_cast<long long>(ls::SUPPORTED_LOCALES().size()),
              static_cast<long long>(timer.elapsed()));
        // One warning for each misfit, as the failure message itself gives just their number.
        for (const QString &failure : std::as_const(failures))
            qWarning("%s", qUtf8Printable(failure));
        QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("%1 misfits").arg(failures.size())));
    }

    // Each screen down to 1280x720 holds the whole window, the round add button included
    // (800x600 is below the window's minimum).
    void mainWindow_opensWithinTheScreen_data()
    {
        QTest::addColumn<QSize>("screen_size");
        QTest::newRow("1440x900") << LARGE;
        QTest::newRow("1366x768") << LAPTOP;
        QTest::newRow("1280x720") << HD;
    }

    void mainWindow_opensWithinTheScreen()
    {
        QFETCH(QSize, screen_size);
        QScreen *screen = screen_sized(screen_size);
        // The dialog test runs before this one and leaves the last language and its direction set,
        // so both are set again here.
        ls::set_locale(QStringLiteral("en"));
        QApplication::setLayoutDirection(Qt::LeftToRight);
        MainWindow window;
        window.setAttribute(Qt::WA_DontShowOnScreen);
        // Needed for windowHandle(), as with the dialogs. The screen is chosen before show(), so
        // that the window can size itself for it when it opens.
        window.winId();
        window.windowHandle()->setScreen(screen);
        window.show();
        QCoreApplication::sendPostedEvents();
        const QRect available = screen->availableGeometry();
        // Checks the place as well as the size: a window that is small enough but reaches over an
        // edge, or lies on the neighbouring screen, fails too.
        QVERIFY2(available.contains(window.frameGeometry()),
                 qPrintable(QStringLiteral("window at %1,%2 %3x%4 on a %5x%6 screen at %7,%8")
                                .arg(window.frameGeometry().x())
                                .arg(window.frameGeometry().y())
                                .arg(window.frameGeometry().width())
                                .arg(window.frameGeometry().height())
                                .arg(available.width())
                                .arg(available.height())
                                .arg(available.x())
                                .arg(available.y())));
        // As large as it wants to be where there is room for that.
        QCOMPARE(window.size(), MainWindow::PREFERRED_SIZE.boundedTo(available.size()));
    }
};

// Four offscreen screens side by side at 96 dpi.
int main(int argc, char *argv[])
{
    testsupport::isolate_home();
    // The file is removed when this object goes away at the end of main(), so it is there for as
    // long as the application runs. The X's are replaced to give a free name.
    QTemporaryFile config(QDir::temp().filePath(QStringLiteral("tw-screens-XXXXXX.json")));
    if (!config.open())
        return 2;
    // Describes one screen. The fixed 96 dpi and a pixel ratio of 1 keep a text's width in pixels
    // the same for all four.
    const auto screen = [](const char *name, int x, QSize size) {
        return QJsonObject{{QStringLiteral("name"), QLatin1String(name)},
                           {QStringLiteral("x"), x},
                           {QStringLiteral("y"), 0},
                           {QStringLiteral("width"), size.width()},
                           {QStringLiteral("height"), size.height()},
                           {QStringLiteral("logicalDpi"), 96},
                           {QStringLiteral("logicalBaseDpi"), 96},
                           {QStringLiteral("dpr"), 1}};
    };
    // Each screen starts where the one before it ends, at x = 0, 1440, 2240 and 3606, so they
    // never overlap and a position belongs to one screen.
    config.write(
        QJsonDocument(QJsonObject{{QStringLiteral("screens"),
                                   QJsonArray{screen("large", 0, LARGE), screen("small", LARGE.width(), SMALL),
                                              screen("laptop", LARGE.width() + SMALL.width(), LAPTOP),
                                              screen("hd", LARGE.width() + SMALL.width() + LAPTOP.width(), HD)}}})
            .toJson());
    // Writes out what is still buffered, since the platform plugin opens the file by its name.
    // Closing does not remove it.
    config.close();
    // The platform is chosen when the QApplication is constructed, so this has to be set before
    // that.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());

    // Only the fonts scripts/setup.sh installs, so other fonts on the machine (a Roboto,
    // say) do not change the measures; the system's rules still pick among them.
    QTemporaryDir fonts;
    // Lies in the temporary directory, which is deleted with its contents when `fonts` goes out of
    // scope after the tests.
    QFile fonts_conf(fonts.filePath(QStringLiteral("fonts.conf")));
    if (!fonts.isValid() || !fonts_conf.open(QIODevice::WriteOnly))
        return 2;
    // Only the listed font directories are searched, while conf.d still brings the rules for
    // choosing a font. The second cache directory is inside the temporary one, for a machine where
    // the first can't be written.
    fonts_conf.write(QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                                "  <dir>/usr/share/fonts/truetype/dejavu</dir>\n"
                                "  <dir>/usr/share/fonts/truetype/noto</dir>\n"
                                "  <dir>/usr/share/fonts/opentype/noto</dir>\n"
                                "  <include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n"
                                "  <cachedir>/var/cache/fontconfig</cachedir>\n"
                                "  <cachedir>" +
                                fonts.path().toUtf8() + "/cache</cachedir>\n</fontconfig>\n"));
    // As with the screens, the text must be on disk before fontconfig reads it by name.
    fonts_conf.close();
    // Fontconfig reads this variable when it loads its configuration, so it must be set before the
    // application first asks for a font.
    qputenv("FONTCONFIG_FILE", fonts_conf.fileName().toLocal8Bit());
    // Constructed by hand and not by a test macro, because both environment variables must be in
    // place first.
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestFitAllLanguages tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_fit_all_languages.moc"
