// The whole application across a session's life, driven as a person would: reminders
// that escalate on the test clock and stop when the item is ticked, sign-out silencing
// them until the next sign-in, theme and language switched from settings, the tray's
// pause and quit, the update offer, the start-up notification probe, and what a
// re-login must leave behind. Runs the real MainController against the local backend,
// with notifications going to the fake daemon on the test's private session bus.
#include "fakes/fake_notification_daemon.h"
#include "fakes/fake_update_host.h"
#include "localbase_admin.h"
#include "settle.h"
#include "shared_scheduler.h"
#include "test_users.h"
#include "testsupport.h"
#include "widget_pixels.h"

#include "app.h"
#include "async/async_task.h"
#include "auth/auth.h"
#include "client.h"
#include "dialogs/settings_dialog.h"
#include "dialogs/settings_updates_page.h"
#include "locale_service.h"
#include "main_controller.h"
#include "notifications/notification.h"
#include "notifications/notification_facility.h"
#include "prefs.h"
#include "repository.h"
#include "scheduling/scheduler.h"
#include "seeds/dsa.h"
#include "session/session_snapshot.h"
#include "string_keys.h"
#include "theme/motion.h"
#include "theme/theme.h"
#include "views/app_bar.h"
#include "views/item_card.h"
#include "views/items_panel.h"
#include "views/main_window.h"
#include "views/notification_permission_banner.h"
#include "views/tip_banner.h"
#include "views/topic_list_widget.h"
#include "views/tray_icon.h"
#include "views/update_banner.h"
#include "views/window_banners.h"
#include "widgets/dialog_title_bar.h"
#include "widgets/toggles.h"
#include "widgets/window_controls.h"

#include <QAbstractAnimation>
#include <QAbstractEventDispatcher>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

#include <deque>
#include <functional>

using namespace std::chrono_literals;
namespace ls = locale_service;
using testsupport::settle;

namespace {

// What the next start of the program sees: no session in memory, the file on disk.
void restart()
{
    client::get_client().discard_session();
    auth::reset_restore_flag();
}

// The sign-in dialog, answered by signing the queued accounts in, one per showing; an
// empty queue cancels. `while_signed_out` runs first, each time, while nobody is in.
struct ScriptedGate
{
    std::deque<testsupport::TestUser> users;
    std::function<void()> while_signed_out;
    std::function<void()> after_sign_in;
    int shown = 0;

    bool operator()()
    {
        ++shown;
        if (while_signed_out)
            while_signed_out();
        if (users.empty())
            return false;
        const testsupport::TestUser user = users.front();
        users.pop_front();
        auth::sign_in(user.email, user.password);
        if (after_sign_in)
            after_sign_in();
        return true;
    }
};

// Answers what pops up while the application runs its own nested event loop (a modal
// dialog's exec, a menu's exec): each new widget that `find` gives is handed once to
// `answer`, then closed if it is still open, so a failed check inside never leaves the
// test stuck in that loop.
class Answerer final
{
public:
    using Find = std::function<QWidget *()>;
    using Answer = std::function<void(QWidget *)>;

    Answerer(Find find, Answer answer) : m_find(std::move(find)), m_answer(std::move(answer))
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { poll(); });
        m_timer.start();
    }

    // Every modal dialog.
    static Answerer dialogs(Answer answer)
    {
        return Answerer([] { return QApplication::activeModalWidget(); }, std::move(answer));
    }
    // Every pop-up menu.
    static Answerer menus(Answer answer)
    {
        return Answerer([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); }, std::move(answer));
    }

    int seen() const { return m_seen; }

private:
    void poll()
    {
        QWidget *widget = m_find();
        if (!widget || !widget->isVisible() || widget->property("tw_answered").toBool())
            return;
        widget->setProperty("tw_answered", true);
        ++m_seen;
        QPointer<QWidget> alive(widget);
        if (m_answer)
            m_answer(widget);
        if (alive && alive->isVisible())
            alive->close();
    }

    Find m_find;
    Answer m_answer;
    QTimer m_timer;
    int m_seen = 0;
};

QToolButton *app_bar_button(MainWindow *window, const char *name)
{
    return window->app_bar()->findChild<QToolButton *>(QLatin1String(name));
}

void click(QWidget *widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// On the indicator: check boxes and radio buttons stretch across the page but take
// clicks only on their indicator and text.
void click_indicator(QWidget *box)
{
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

// A stored session without a snapshot is confirmed in the background before the window
// shows; then the session's data loads. True once both are done.
bool window_up_and_loaded(const MainController &controller)
{
    return QTest::qWaitFor([&controller] { return controller.window() && controller.window()->isVisible(); }, 20000) &&
           settle();
}

// What in the window's object tree would wake the UI thread: its active timers and
// running animations, by class and object name.
QStringList wakers(QWidget *window)
{
    QList<QObject *> objects = window->findChildren<QObject *>();
    objects.prepend(window);
    QStringList found;
    for (QObject *object : std::as_const(objects)) {
        QString name = QString::fromLatin1(object->metaObject()->className()) + QLatin1Char(' ') +
                       (object->parent() ? object->parent()->objectName() : QString());
        if (const auto *property = qobject_cast<QPropertyAnimation *>(object); property && property->targetObject())
            name += QStringLiteral(" of %1 %2")
                        .arg(QString::fromLatin1(property->targetObject()->metaObject()->className()),
                             QString::fromLatin1(property->propertyName()));
        if (!QAbstractEventDispatcher::instance()->registeredTimers(object).isEmpty())
            found.append(QStringLiteral("timer of ") + name);
        const auto *animation = qobject_cast<QAbstractAnimation *>(object);
        if (animation && animation->state() == QAbstractAnimation::Running)
            found.append(QStringLiteral("animation ") + name);
    }
    return found;
}

// The account menu's "Sign out", clicked.
void sign_out_through_menu(MainWindow *window)
{
    Answerer menu = Answerer::menus([](QWidget *widget) {
        auto *popup = static_cast<QMenu *>(widget);
        QAction *sign_out = popup->findChild<QAction *>(QStringLiteral("SignOutAction"));
        QVERIFY(sign_out);
        QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(sign_out).center());
    });
    click(app_bar_button(window, "AvatarLabel"));
    QCOMPARE(menu.seen(), 1);
}

// The sign-out counts what waits on the replica's lane before the gate shows: events
// are handled until `done`, deferred deletions not (the old session's pages stay to be
// tried).
bool until_gate(const std::function<bool()> &done)
{
    QDeadlineTimer deadline(20000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

qint64 starter_topic_id()
{
    const QString name = QString::fromUtf8(seeds::dsa::DSA_SEED.name);
    for (const Topic &topic : repository::get_all_topics()) {
        if (topic.name == name)
            return *topic.id;
    }
    return -1;
}

// The item every reminder is about: the first not done in roadmap order over all topics.
RoadmapItem earliest_open_item()
{
    for (const RoadmapItem &item : repository::get_all_items()) {
        if (!item.is_done)
            return item;
    }
    return {};
}

QStringList bodies(const fakes::FakeNotificationDaemon &daemon)
{
    QStringList out;
    for (const auto &n : daemon.notifications())
        out << n.body;
    return out;
}

QColor app_bar_colour(MainWindow *window)
{
    AppBar *bar = window->app_bar();
    // Above the search field, clear of every button: the bar's own background.
    return testsupport::grab_argb(bar).pixelColor(bar->width() / 2, 2);
}

QColor palette_colour(bool dark, theme::PaletteColor colour)
{
    return theme::color(theme::colors_for(dark).*colour);
}

QByteArray update_offer(const QString &version)
{
    const QJsonObject urls{{QStringLiteral("linux_appimage"), QStringLiteral("https://example.invalid/t.AppImage")},
                           {QStringLiteral("linux_deb"), QStringLiteral("https://example.invalid/t.deb")},
                           {QStringLiteral("windows"), QStringLiteral("https://example.invalid/t.exe")},
                           {QStringLiteral("macos"), QStringLiteral("https://example.invalid/t.dmg")}};
    return QJsonDocument(QJsonObject{{QStringLiteral("version"), version}, {QStringLiteral("download_urls"), urls}})
        .toJson();
}

const QByteArray CLOSED_UPDATE_ENDPOINT = "http://127.0.0.1:9/api/version";

} // namespace

class TestE2eSession final : public QObject
{
    Q_OBJECT

    std::shared_ptr<scheduler::ManualClock> m_clock;
    std::unique_ptr<fakes::FakeNotificationDaemon> m_daemon;

    void advance(std::chrono::milliseconds by)
    {
        m_clock->advance(by);
        QVERIFY(scheduler::get_scheduler().wait_until_idle(10s));
    }

    // Signs a new account up (its session stored, as after an earlier run) and starts
    // the application on it; the event loop is left to the test.
    static testsupport::TestUser start(MainController &controller, ScriptedGate &gate,
                                       const std::function<void()> &before_run = {})
    {
        const testsupport::TestUser user = testsupport::sign_up_user(QStringLiteral("Ada"));
        if (before_run)
            before_run();
        restart();
        controller.set_sign_in_gate(std::ref(gate));
        controller.set_event_loop([] { return 0; });
        controller.run();
        [&controller] { QVERIFY(window_up_and_loaded(controller)); }();
        return user;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(testsupport::load_localbase_env(), "the local backend fixture is not running");
        // What the application object does at start-up.
        app::follow_locale_direction(*qApp);
    }

    // A fresh account per test, English and light, a desktop with a tray, no update on
    // offer, and the shared scheduler stopped, emptied and put on a manual clock at
    // Monday 08:00.
    void init()
    {
        localbase_admin::clear_faults();
        restart();
        QFile::remove(auth::session_file_path());
        session_snapshot::remove();
        ls::set_locale(QStringLiteral("en"));
        theme::save_theme_preference(theme::ThemeMode::LIGHT);
        theme::apply_theme(*qApp, theme::ThemeMode::LIGHT);
        TrayIcon::set_supported_for_testing(true);
        qputenv("TRAILWRIGHT_UPDATE_ENDPOINT", CLOSED_UPDATE_ENDPOINT);
        notification::set_facility(notification::make_session_dbus_facility());

        m_clock = testsupport::reset_shared_scheduler(QDateTime(QDate(2026, 3, 2), QTime(8, 0), Qt::LocalTime));
        m_daemon = std::make_unique<fakes::FakeNotificationDaemon>();
        QVERIFY(m_daemon->is_registered());
    }

    void cleanup()
    {
        QVERIFY(testsupport::stop_shared_scheduler());
        m_daemon.reset();
        ls::set_locale(QStringLiteral("en"));
        theme::apply_theme(*qApp, theme::ThemeMode::LIGHT);
    }

    void reminders_escalateUntilTicked_andSignOutSilencesThemUntilTheNextSignIn()
    {
        MainController controller(qApp);
        ScriptedGate gate;
        start(controller, gate);
        MainWindow *window = controller.window();
        QCOMPARE(m_daemon->count(), 0); // no settings yet: no probe

        // Reminders on from settings: 09:00 to 21:00, six a day, every day.
        Answerer settings = Answerer::dialogs([](QWidget *widget) {
            auto *dialog = qobject_cast<SettingsDialog *>(widget);
            QVERIFY(dialog);
            click(dialog->segment_button(SettingsDialog::SECTION_REMINDERS));
            auto *enable = dialog->findChild<QCheckBox *>(QStringLiteral("RemindersEnableBox"));
            click_indicator(enable);
            QVERIFY(enable->isChecked());
            click(dialog->findChild<QPushButton *>(QStringLiteral("RemindersSaveButton")));
            // Saved in the background; the dialog tells when the backend has them.
            QTRY_COMPARE(dialog->findChild<QLabel *>(QStringLiteral("RemindersResultLabel"))->text(),
                         ls::tr(strings::SETTINGS_REMINDERS_SAVED));
            click(dialog->title_bar()->close_button());
        });
        click(app_bar_button(window, "SettingsButton"));
        QTRY_COMPARE(settings.seen(), 1);
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY(settle());
        QVERIFY(repository::get_reminder_settings()->enabled);
        // Switched on for the first time: one notification shows that delivery works.
        QTRY_COMPARE(m_daemon->count(), 1);
        QCOMPARE(m_daemon->notifications().first().body, ls::tr(strings::NOTIF_TEST_BODY));
        m_daemon->clear();

        const qint64 topic_id = starter_topic_id();
        const QString topic_name = QString::fromUtf8(seeds::dsa::DSA_SEED.name);
        const RoadmapItem first = earliest_open_item();
        QVERIFY(first.id);
        TopicRow *row = window->topic_list()->row(topic_id);
        QVERIFY(row);
        QLabel *dot = row->findChild<QLabel *>(QStringLiteral("NotifDot"));
        QVERIFY(dot->isHidden());

        // 09:00: the earliest open item, under its topic's name; its topic gets a dot.
        advance(1h);
        QCOMPARE(m_daemon->count(), 1);
        QCOMPARE(m_daemon->notifications().first().summary, topic_name);
        QCOMPARE(m_daemon->notifications().first().body, first.title);
        QCOMPARE(notification::pending_ids(), QList<qint64>{*first.id});
        QTRY_VERIFY(!dot->isHidden());

        // Every 5 minutes again; the fourth repeat is urgent and the next comes 2 minutes later.
        const QString urgent = ls::tr(strings::NOTIFICATION_URGENT_PREFIX) + first.title;
        for (int i = 0; i < 4; ++i)
            advance(5min);
        advance(2min);
        QCOMPARE(bodies(*m_daemon), (QStringList{first.title, first.title, first.title, first.title, urgent, urgent}));

        // Ticked on its card: once the backend has the tick, the repeats stop and the dot goes.
        click(row);
        auto *page = qobject_cast<ItemsPanel *>(window->content_area()->currentWidget());
        QVERIFY(page);
        QVERIFY(page->card(*first.id));
        QVERIFY(settle());
        click(page->card(*first.id)->findChild<AppleCheckCircle *>());
        QVERIFY(settle());
        QVERIFY(repository::get_item_by_id(*first.id)->is_done);
        QVERIFY(notification::pending_ids().isEmpty());
        QTRY_VERIFY(dot->isHidden());
        advance(30min);
        QCOMPARE(m_daemon->count(), 6);

        // 11:00: the next open item; the user signs out while it is pending.
        const RoadmapItem second = earliest_open_item();
        advance(68min);
        QCOMPARE(m_daemon->count(), 7);
        QCOMPARE(notification::pending_ids(), QList<qint64>{*second.id});

        const testsupport::TestUser bob = testsupport::create_account(QStringLiteral("Bob"));
        gate.users = {bob};
        bool running_while_out = true;
        int sent_while_out = -1;
        gate.while_signed_out = [&] {
            running_while_out = scheduler::get_scheduler().running();
            m_clock->advance(24h); // a whole day of slots and repeats
            sent_while_out = m_daemon->count();
        };
        // Bob wants one reminder a day, at 15:00.
        gate.after_sign_in = [] { repository::upsert_reminder_settings(true, "09:00", "21:00", 1, 127); };
        m_daemon->clear();
        sign_out_through_menu(window);
        QVERIFY(until_gate([&gate] { return gate.shown == 1; }));
        QCOMPARE(auth::current_user()->id, bob.id);
        QVERIFY(!running_while_out);
        QCOMPARE(sent_while_out, 0);

        // Tuesday 11:00, Bob's session: nothing of Ada's fires or stays pending, and the
        // start-up probe shows nothing; his own reminder comes at 15:00.
        QVERIFY(settle());
        QVERIFY(scheduler::get_scheduler().wait_until_idle(10s));
        QCOMPARE(m_daemon->count(), 0);
        QVERIFY(notification::pending_ids().isEmpty());
        const RoadmapItem bobs = earliest_open_item();
        advance(3h + 59min);
        QCOMPARE(m_daemon->count(), 0);
        advance(1min);
        QCOMPARE(m_daemon->count(), 1);
        QCOMPARE(m_daemon->notifications().last().body, bobs.title);
        QCOMPARE(notification::pending_ids(), QList<qint64>{*bobs.id});
        QVERIFY(*bobs.id != *second.id);
    }

    void themeAndLanguage_switchTheOpenWindowFromSettings()
    {
        MainController controller(qApp);
        ScriptedGate gate;
        start(controller, gate);
        MainWindow *window = controller.window();
        auto *heading = window->topic_list()->findChild<QLabel *>(QStringLiteral("TopicsHeading"));
        const QString english_heading = heading->text();
        QCOMPARE(app_bar_colour(window), palette_colour(false, &theme::Palette::surface_container_low));

        Answerer settings = Answerer::dialogs([&](QWidget *widget) {
            auto *dialog = qobject_cast<SettingsDialog *>(widget);
            QVERIFY(dialog);
            click_indicator(dialog->findChild<QRadioButton *>(QStringLiteral("ThemeDarkRadio")));
            QCOMPARE(app_bar_colour(window), palette_colour(true, &theme::Palette::surface_container_low));

            click(dialog->segment_button(SettingsDialog::SECTION_LANGUAGE));
            auto *languages = dialog->findChild<QComboBox *>(QStringLiteral("LanguageCombo"));
            // Chosen from the list, as its pop-up would.
            languages->setCurrentIndex(languages->findData(QStringLiteral("ar")));
            QTRY_VERIFY(window->isRightToLeft());
            QVERIFY(dialog->isRightToLeft());
            QCOMPARE(heading->text(), ls::tr(strings::TOPICS_HEADING));
            QVERIFY(heading->text() != english_heading);
            QCOMPARE(dialog->windowTitle(), ls::tr(strings::SETTINGS_DIALOG_TITLE));
            QCOMPARE(controller.tray()->open_action()->text(), ls::tr(strings::TRAY_OPEN));

            languages->setCurrentIndex(languages->findData(QStringLiteral("en")));
            QTRY_VERIFY(!window->isRightToLeft());
            QCOMPARE(heading->text(), english_heading);
            click(dialog->title_bar()->close_button());
        });
        click(app_bar_button(window, "SettingsButton"));
        QTRY_COMPARE(settings.seen(), 1);
        QVERIFY(!QTest::currentTestFailed());
        // Both choices outlast the dialog.
        QCOMPARE(app_bar_colour(window), palette_colour(true, &theme::Palette::surface_container_low));
        QCOMPARE(prefs::read_settings().value(QStringLiteral("theme")).toString(),
                 theme::mode_value(theme::ThemeMode::DARK));
        QCOMPARE(prefs::read_settings().value(QStringLiteral("locale")).toString(), QStringLiteral("en"));
    }

    void trayPauseHoldsRepeats_andQuitClearsPendingAndEndsTheLoop()
    {
        MainController controller(qApp);
        ScriptedGate gate;
        testsupport::sign_up_user();
        QVERIFY(repository::upsert_reminder_settings(true, "09:00", "21:00", 6, 127));
        restart();
        controller.set_sign_in_gate(std::ref(gate));
        controller.set_event_loop([] { return QApplication::exec(); });

        QList<qint64> pending_before_quit;
        int sent_while_paused = -1;
        int sent_after_resume = -1;
        QTimer::singleShot(0, this, [&] {
            [&] {
                QVERIFY(window_up_and_loaded(controller));
                TrayIcon *tray = controller.tray();
                QVERIFY(tray);
                QVERIFY(tray->isVisible());
                QVERIFY(controller.window()->tray_mode());
                m_daemon->clear(); // the start-up probe
                advance(1h);       // 09:00: a cycle starts
                QCOMPARE(m_daemon->count(), 1);

                tray->pause_action()->trigger();
                QVERIFY(tray->pause_action()->isChecked());
                m_clock->advance(10min);
                sent_while_paused = m_daemon->count() - 1;
                tray->pause_action()->trigger();
                QVERIFY(scheduler::get_scheduler().wait_until_idle(10s));
                sent_after_resume = m_daemon->count() - 1;
                pending_before_quit = notification::pending_ids();
            }();
            controller.tray()->quit_action()->trigger();
        });
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
        guard.start(60000);

        QCOMPARE(controller.run(), 0);
        QCOMPARE(sent_while_paused, 0);
        QCOMPARE(sent_after_resume, 1); // the missed repeats, once
        QCOMPARE(pending_before_quit.size(), 1);
        QVERIFY(notification::pending_ids().isEmpty());
        QVERIFY(!scheduler::get_scheduler().get_job(notification::job_id(pending_before_quit.first())));
        QVERIFY(!scheduler::get_scheduler().running());
        QVERIFY(!controller.window()->isVisible());
    }

    // Out of sight, the window costs the UI thread no wake-up: no timer of its own is active
    // and no animation runs (the realtime heartbeat, retries and reminders live outside
    // it). Where the desktop asks for no animations, nothing animates either.
    void windowOutOfSight_runsNoTimerOrAnimation_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("closed to the tray") << "tray";
        QTest::newRow("minimised") << "minimised";
        QTest::newRow("no animations wanted") << "no animations";
    }
    void windowOutOfSight_runsNoTimerOrAnimation()
    {
        QFETCH(QString, how);
        MainController controller(qApp);
        ScriptedGate gate;
        start(controller, gate);
        MainWindow *window = controller.window();
        QVERIFY(window->tray_mode());
        auto *glyph = window->findChild<TipGlyph *>();
        QVERIFY(glyph);
        QTRY_VERIFY(glyph->isVisible()); // the home page's tip, breathing as it came into sight
        QVERIFY(glyph->is_animating());
        QVERIFY(!wakers(window).isEmpty());

        if (how == QLatin1String("tray"))
            window->close();
        else if (how == QLatin1String("minimised"))
            window->showMinimized();
        else
            theme::motion::set_animations_enabled(false);
        QCoreApplication::processEvents();
        if (how == QLatin1String("no animations")) {
            QVERIFY(window->isVisible());
            QVERIFY(!glyph->is_animating());
            // The tips still take turns, unfaded: only that timer is left.
            const QStringList left = wakers(window);
            QVERIFY2(left == QStringList{QStringLiteral("timer of QTimer TipBanner")}, qPrintable(left.join(u", ")));
            theme::motion::set_animations_enabled(true);
        } else {
            const QStringList left = wakers(window);
            QVERIFY2(left.isEmpty(), qPrintable(left.join(u", ")));
        }
        controller.tray()->quit_action()->trigger();
    }

    void withoutASystemTray_noIcon_andClosingTheWindowEndsTheLoop()
    {
        TrayIcon::set_supported_for_testing(false);
        MainController controller(qApp);
        ScriptedGate gate;
        testsupport::sign_up_user();
        restart();
        controller.set_sign_in_gate(std::ref(gate));
        controller.set_event_loop([] { return QApplication::exec(); });
        bool had_tray = true;
        bool tray_mode = true;
        QTimer::singleShot(0, this, [&] {
            [&] { QVERIFY(window_up_and_loaded(controller)); }();
            had_tray = controller.tray() != nullptr;
            tray_mode = controller.window()->tray_mode();
            click(controller.window()->app_bar()->window_controls()->close_button());
        });
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
        guard.start(60000);

        QCOMPARE(controller.run(), 0);
        QVERIFY(!had_tray);
        QVERIFY(!tray_mode);
        QVERIFY(!controller.window()->isVisible());
    }

    void startUpProbe_onlyWithRemindersEnabled_data()
    {
        QTest::addColumn<int>("stored"); // 0 none, 1 disabled, 2 enabled
        QTest::addColumn<bool>("facility_missing");
        QTest::addColumn<int>("probes");
        QTest::addColumn<bool>("banner");
        QTest::newRow("no settings") << 0 << false << 0 << false;
        QTest::newRow("disabled") << 1 << false << 0 << false;
        QTest::newRow("disabled, no notification service") << 1 << true << 0 << false;
        // The probe asks the server quietly: a start never shows a notification.
        QTest::newRow("enabled") << 2 << false << 0 << false;
        QTest::newRow("enabled, no notification service") << 2 << true << 0 << true;
    }

    void startUpProbe_onlyWithRemindersEnabled()
    {
        QFETCH(int, stored);
        QFETCH(bool, facility_missing);
        QFETCH(int, probes);
        QFETCH(bool, banner);
        if (facility_missing)
            notification::set_facility(notification::make_missing_facility());
        MainController controller(qApp);
        ScriptedGate gate;
        start(controller, gate, [stored] {
            if (stored)
                QVERIFY(repository::upsert_reminder_settings(stored == 2, "09:00", "21:00", 6, 127));
        });
        QCOMPARE(m_daemon->count(), probes);
        if (probes)
            QCOMPARE(m_daemon->notifications().first().body, ls::tr(strings::NOTIF_TEST_BODY));
        NotificationPermissionBanner *shown = controller.window()->banners()->notification_banner();
        QCOMPARE(shown != nullptr, banner);
        if (shown) {
            QVERIFY(shown->isVisibleTo(controller.window()));
            QCOMPARE(shown->reason(), NotificationAvailability::MISSING_DEPENDENCY);
        }
        // No update on offer (the endpoint is closed): no banner, no indicator.
        QVERIFY(!controller.window()->banners()->update_banner());
        QVERIFY(app_bar_button(controller.window(), "UpdateIndicatorButton")->isHidden());
    }

    void updateOnOffer_showsBannerAndIndicator_whichOpensSettingsOnUpdates()
    {
        FakeUpdateHost host;
        QVERIFY(host.is_running());
        host.set_version_answer(update_offer(QStringLiteral("9.9.9")));
        qputenv("TRAILWRIGHT_UPDATE_ENDPOINT", host.version_url().toUtf8());
        MainController controller(qApp);
        ScriptedGate gate;
        start(controller, gate);
        MainWindow *window = controller.window();
        QCOMPARE(host.hits(QString::fromLatin1(FakeUpdateHost::VERSION_PATH)), 1);

        UpdateBanner *banner = window->banners()->update_banner();
        QVERIFY(banner);
        QVERIFY(banner->isVisibleTo(window));
        QVERIFY(banner->findChild<QLabel *>(QStringLiteral("UpdateBannerMessage"))
                    ->text()
                    .contains(QStringLiteral("9.9.9")));
        QToolButton *indicator = app_bar_button(window, "UpdateIndicatorButton");
        QVERIFY(indicator->isVisible());

        int section = -1;
        bool updates_shown = false;
        Answerer settings = Answerer::dialogs([&](QWidget *widget) {
            auto *dialog = qobject_cast<SettingsDialog *>(widget);
            QVERIFY(dialog);
            section = dialog->current_section();
            updates_shown = dialog->updates_page()->isVisible();
        });
        click(indicator);
        QTRY_COMPARE(settings.seen(), 1);
        QCOMPARE(section, SettingsDialog::SECTION_UPDATES);
        QVERIFY(updates_shown);
    }

    void afterReLogins_theOldRoadmapPageIsDeaf_andOneClickOpensOneSettingsDialog()
    {
        MainController controller(qApp);
        ScriptedGate gate;
        start(controller, gate);
        MainWindow *window = controller.window();
        // Ada's roadmap page, open on her starter topic.
        click(window->topic_list()->row(starter_topic_id()));
        QVERIFY(settle());
        QPointer<ItemsPanel> old_page = qobject_cast<ItemsPanel *>(window->content_area()->currentWidget());
        QVERIFY(old_page);
        const qint64 ada_item = *earliest_open_item().id;

        gate.users = {testsupport::create_account(QStringLiteral("Bob")),
                      testsupport::create_account(QStringLiteral("Cy"))};
        QVERIFY(localbase_admin::reset_request_counts());
        // Tried from the gate, right after Bob signed in, before the event loop gets to
        // delete it: whatever the old page asks, nobody listens (no job, no dialog, and
        // below no request). Bob's data loads after; his load neither changes nor deletes
        // items, nor reads tasks.
        bool page_tried = false;
        gate.after_sign_in = [&] {
            if (page_tried)
                return; // Cy's sign-in below
            QVERIFY2(old_page, "the old page is gone before it could be tried");
            const int jobs_before = async::in_flight();
            Answerer dialogs = Answerer::dialogs({});
            Q_EMIT old_page->item_toggled(ada_item, true);
            Q_EMIT old_page->open_item_requested(ada_item);
            Q_EMIT old_page->add_item_requested();
            Q_EMIT old_page->edit_item_requested(ada_item);
            Q_EMIT old_page->delete_item_requested(ada_item);
            Q_EMIT old_page->reorder_item_requested(ada_item, 1);
            QCOMPARE(dialogs.seen(), 0);
            QCOMPARE(async::in_flight(), jobs_before);
            page_tried = true;
        };
        sign_out_through_menu(window);
        QVERIFY(until_gate([&gate] { return gate.shown == 1; }));
        QVERIFY(page_tried);
        QVERIFY(settle());
        for (const char *method : {"PATCH", "DELETE"})
            QCOMPARE(localbase_admin::request_count(QStringLiteral("/rest/v1/roadmap_items"), QLatin1String(method)),
                     0);
        QCOMPARE(localbase_admin::request_count(QStringLiteral("/rest/v1/comprehension_tasks"), QStringLiteral("GET")),
                 0);
        QVERIFY(window->content_area()->currentWidget() != old_page.data());

        sign_out_through_menu(window);
        QVERIFY(until_gate([&gate] { return gate.shown == 2; }));
        QVERIFY(settle());

        // One click, one dialog, built from the session's data without a request.
        QVERIFY(localbase_admin::reset_request_counts());
        Answerer settings = Answerer::dialogs({});
        click(app_bar_button(window, "SettingsButton"));
        QTRY_COMPARE(settings.seen(), 1);
        QVERIFY(settle());
        QCOMPARE(settings.seen(), 1);
        QCOMPARE(localbase_admin::request_count(QStringLiteral("/rest/v1")), 0);
        QCOMPARE(localbase_admin::request_count(QStringLiteral("/auth/v1")), 0);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }
};

TW_TEST_MAIN(TestE2eSession)
#include "tst_e2e_session.moc"
