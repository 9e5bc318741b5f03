// The window's update and notification banners in a stand-in window frame (an app bar
// and a body in a vertical layout), with updates fetched from the fake update host.
#include "testsupport.h"

#include "async/async_task.h"
#include "fakes/fake_update_host.h"
#include "locale_service.h"
#include "needs_connection.h"
#include "string_keys.h"
#include "theme/theme.h"
#include "update/update_platform.h"
#include "update/update_service.h"
#include "update/update_verify.h"
#include "update_controller.h"
#include "views/notification_permission_banner.h"
#include "views/update_banner.h"
#include "views/window_banners.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

namespace ls = locale_service;

// Stands in for the browser and the system settings: records every address opened.
class UrlCatcher final : public QObject
{
    Q_OBJECT
public:
    // Tests compare this list as a whole, so the number of openings matters as well as the
    // addresses: a page opened twice fails the check.
    QList<QUrl> opened;
public Q_SLOTS:
    // QDesktopServices finds this method by its name as a string and calls it through the
    // meta-object system, so it has to stay an invokable slot taking one QUrl, and a rename must
    // be repeated in initTestCase().
    void open(const QUrl &url) { opened << url; }
};

// Qt Test runs every test function on the same object, so init() builds a new frame, banners and
// controller before each test and cleanup() takes them down. Hooks, locale, theme, connection
// state and URL handlers are process-wide and outlast a single test unless something puts them
// back.
class TestBanners final : public QObject
{
    Q_OBJECT

    std::unique_ptr<QWidget> m_frame;
    // Owned by m_frame, like m_app_bar, so both pointers are valid only between init() and the
    // destruction of the frame.
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_app_bar = nullptr;
    std::unique_ptr<WindowBanners> m_banners;
    // Kept apart from the banners: an update can still be running when the banner that asked for
    // it is gone, and one test destroys the banners and frame while this stays alive.
    std::unique_ptr<UpdateController> m_updates;
    UrlCatcher m_urls;
    // Programs the start_detached hook was asked to run. Nothing is really launched, so an empty
    // list means that no installer start was attempted through the hook.
    QStringList m_started;

    // Position in the vertical layout: the app bar is 0, so a banner directly below it is 1. A
    // widget outside the layout gives -1.
    int index_of(QWidget *w) const { return m_layout->indexOf(w); }

    // An installation that updates in place: Windows hooks whose installer signature
    // check answers `signed_installer` and whose installer start is only recorded.
    void use_windows(bool signed_installer)
    {
        // Starts from the system's hooks and replaces three of them, so the remaining ones keep
        // their normal behaviour. The replacement is global and lasts until reset_hooks().
        update_platform::Hooks hooks = update_platform::system_hooks();
        hooks.os = update_platform::Os::Windows;
        // Ignores the file it is asked about. The expected publisher makes the installer count as
        // properly signed; nullopt stands for a file without a usable signer, which the update
        // must reject.
        hooks.code_signer = [signed_installer](const QString &) {
            return signed_installer ? std::optional(update_verify::release_publisher()) : std::nullopt;
        };
        // Returning true reports a successful start, so the update carries on as if the installer
        // were running. The lambda holds this, which is why the hooks are reset after each test.
        hooks.start_detached = [this](const QString &program, const QStringList &) {
            m_started << program;
            return true;
        };
        update_platform::set_hooks_for_testing(hooks);
    }

    // Shows the update banner as the window does, served by the update controller.
    UpdateBanner *show_update_banner(const QString &version, const QString &download_url)
    {
        // If a banner is already showing, this call leaves it in place, so the banner attached and
        // returned below can be an older one with another version than the one passed in.
        m_banners->show_update_banner(version, download_url);
        m_updates->attach(m_banners->update_banner());
        return m_banners->update_banner();
    }

    QPushButton *button(QWidget *banner, const char *name) const
    {
        // Searches by object name, not by text, so it works in any language. The result is null
        // when the banner has no such button, which some tests use as the check itself.
        return banner->findChild<QPushButton *>(QLatin1String(name));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Covers web pages and the settings addresses of Windows and macOS. Without these handlers
        // a click in a test would open a real browser or settings window, and nothing would be
        // recorded.
        for (const char *scheme : {"http", "https", "ms-settings", "x-apple.systempreferences"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), &m_urls, "open");
    }

    void cleanupTestCase()
    {
        for (const char *scheme : {"http", "https", "ms-settings", "x-apple.systempreferences"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }

    void init()
    {
        // Expected texts are looked up in the current language, and one test switches to German,
        // so each test starts from a known locale.
        ls::set_locale(QStringLiteral("en"));
        theme::apply_theme(*qApp, theme::ThemeMode::LIGHT);
        // An AppImage sets this variable for the program it runs. Clearing it keeps the
        // environment of the test run from passing for an installation of that kind.
        qunsetenv("APPIMAGE");
        update_platform::reset_hooks();
        m_urls.opened.clear();
        m_started.clear();

        m_frame = std::make_unique<QWidget>();
        m_frame->resize(1000, 600);
        m_layout = new QVBoxLayout(m_frame.get());
        // Without margins and spacing, positions follow from the heights alone: the app bar ends
        // at y = 64, and the first banner starts exactly there.
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(0);
        m_app_bar = new QWidget(m_frame.get());
        m_app_bar->setFixedHeight(64);
        m_layout->addWidget(m_app_bar);
        // The body takes all the stretch, so a banner inserted above it keeps its own height and
        // the body gives up the space.
        m_layout->addWidget(new QWidget(m_frame.get()), 1);
        m_banners = std::make_unique<WindowBanners>(m_layout, m_app_bar);
        m_updates = std::make_unique<UpdateController>();
        // Child widgets count as visible only while their window is shown, so the isVisible()
        // checks depend on this.
        m_frame->show();
    }

    void cleanup()
    {
        // The banners object was given the frame's layout, so it goes before the frame that owns
        // that layout. The controller goes last, after the banners it was attached to.
        m_banners.reset();
        m_frame.reset();
        m_updates.reset();
        update_platform::reset_hooks();
        ls::set_locale(QStringLiteral("en"));
    }

    void updateBanner_showsOneAtATime_andAFreshOneAfterDismissal()
    {
        show_update_banner(QStringLiteral("1.2.0"), QStringLiteral("https://example.org/t.deb"));
        UpdateBanner *first = m_banners->update_banner();
        QVERIFY(first);
        // A second request with another version must neither replace nor alter the banner on
        // screen: the pointer stays the same and the version remains 1.2.0.
        show_update_banner(QStringLiteral("1.3.0"), QStringLiteral("https://example.org/u.deb"));
        QCOMPARE(m_banners->update_banner(), first);
        QCOMPARE(m_frame->findChildren<UpdateBanner *>().size(), 1);
        QCOMPARE(first->version(), QStringLiteral("1.2.0"));

        QSignalSpy dismissed(first, &UpdateBanner::dismissed);
        QTest::mouseClick(button(first, "UpdateBannerDismiss"), Qt::LeftButton);
        QCOMPARE(dismissed.size(), 1);
        // Reads the banner after its dismissal, so dismissing may hide it and schedule its
        // deletion but must not delete it within the click.
        QVERIFY(first->isHidden());
        QVERIFY(!m_banners->update_banner());

        show_update_banner(QStringLiteral("1.3.0"), QStringLiteral("https://example.org/u.deb"));
        UpdateBanner *second = m_banners->update_banner();
        QVERIFY(second && second != first);
        QVERIFY(second->isVisible());
        QCOMPARE(index_of(second), 1);
        QCOMPARE(second->version(), QStringLiteral("1.3.0"));
    }

    void updateBanner_sitsDirectlyBelowTheAppBarInEitherOrder_data()
    {
        QTest::addColumn<bool>("update_first");
        QTest::newRow("update, then notification") << true;
        QTest::newRow("notification, then update") << false;
    }

    void updateBanner_sitsDirectlyBelowTheAppBarInEitherOrder()
    {
        QFETCH(bool, update_first);
        const auto show_update = [this] {
            show_update_banner(QStringLiteral("1.2.0"), QStringLiteral("https://example.org/t.deb"));
        };
        const auto show_notification = [this] {
            m_banners->show_notification_permission_banner(NotificationAvailability::SEND_FAILED);
        };
        if (update_first) {
            show_update();
            show_notification();
        } else {
            show_notification();
            show_update();
        }
        UpdateBanner *update = m_banners->update_banner();
        NotificationPermissionBanner *notification = m_banners->notification_banner();
        QVERIFY(update && notification);
        QCOMPARE(index_of(update), 1);
        QCOMPARE(index_of(notification), 2);
        // The layout gets its final geometry while events run, so this comparison retries. Once it
        // holds, the notification below has been placed by the same layout and needs no wait.
        QTRY_COMPARE(update->geometry(), QRect(0, 64, 1000, UpdateBanner::HEIGHT));
        // The app bar's 64 plus the update banner's 36 gives y = 100. The 36 is written out, so a
        // change to UpdateBanner::HEIGHT must be made here too.
        QCOMPARE(notification->geometry(), QRect(0, 64 + 36, 1000, NotificationPermissionBanner::HEIGHT));

        // A second notification request while one shows changes nothing.
        m_banners->show_notification_permission_banner(NotificationAvailability::MISSING_DEPENDENCY);
        // The second request carried a different reason, so this also shows that the first banner
        // is kept and not rebuilt for the new one.
        QCOMPARE(m_banners->notification_banner(), notification);
        QCOMPARE(m_frame->findChildren<NotificationPermissionBanner *>().size(), 1);
    }

    void notificationBanner_settingsButtonOnlyWhereSettingsCanHelp_data()
    {
        using Os = NotificationPermissionBanner::Os;
        // The enums travel as plain integers, which Qt Test can store in a column without a
        // metatype declaration; the test casts them back.
        QTest::addColumn<int>("os");
        QTest::addColumn<int>("reason_value");
        QTest::addColumn<QString>("settings_link");
        const int missing = int(NotificationAvailability::MISSING_DEPENDENCY);
        const int failed = int(NotificationAvailability::SEND_FAILED);
        QTest::newRow("linux, nothing installed") << int(Os::Linux) << missing << "";
        QTest::newRow("linux, sending failed") << int(Os::Linux) << failed << "";
        QTest::newRow("macos, nothing installed") << int(Os::MacOS) << missing << "";
        QTest::newRow("macos, sending failed")
            << int(Os::MacOS) << failed << "x-apple.systempreferences:com.apple.preference.notifications";
        QTest::newRow("windows, sending failed") << int(Os::Windows) << failed << "ms-settings:notifications";
    }

    void notificationBanner_settingsButtonOnlyWhereSettingsCanHelp()
    {
        QFETCH(int, os);
        QFETCH(int, reason_value);
        QFETCH(QString, settings_link);
        const auto reason = static_cast<NotificationAvailability>(reason_value);
        // The system is passed in, so the macOS and Windows rows run on every platform. The banner
        // stands alone here, without the frame or WindowBanners.
        NotificationPermissionBanner banner(reason, static_cast<NotificationPermissionBanner::Os>(os));
        banner.show();
        auto *message = banner.findChild<QLabel *>(QStringLiteral("NotificationBannerMessage"));
        QCOMPARE(message->text(), ls::tr(reason == NotificationAvailability::MISSING_DEPENDENCY
                                             ? strings::NOTIF_BANNER_MSG_MISSING_DEPENDENCY
                                             : strings::NOTIF_BANNER_MSG_SEND_FAILED));
        QPushButton *settings = button(&banner, "NotificationBannerSettings");
        // Works in both directions: a row with a link fails if the button is absent, and a row
        // without one fails if the button exists.
        QCOMPARE(settings != nullptr, !settings_link.isEmpty());
        if (settings) {
            QCOMPARE(settings->text(), ls::tr(strings::NOTIF_BANNER_OPEN_SETTINGS));
            QTest::mouseClick(settings, Qt::LeftButton);
            QCOMPARE(m_urls.opened, QList<QUrl>{QUrl(settings_link)});
        }
    }

    void notificationBanner_onThisLinuxDesktop_neverOffersSettings()
    {
        if (NotificationPermissionBanner::current_os() != NotificationPermissionBanner::Os::Linux)
            QSKIP("Linux only");
        // Goes through WindowBanners, which is not told a system here, so this covers the banner
        // as the window creates it and not one with a chosen Os.
        m_banners->show_notification_permission_banner(NotificationAvailability::SEND_FAILED);
        NotificationPermissionBanner *banner = m_banners->notification_banner();
        QVERIFY(banner);
        QVERIFY(!button(banner, "NotificationBannerSettings"));
        QSignalSpy dismissed(banner, &NotificationPermissionBanner::dismissed);
        QTest::mouseClick(button(banner, "NotificationBannerDismiss"), Qt::LeftButton);
        QCOMPARE(dismissed.size(), 1);
        QVERIFY(!m_banners->notification_banner());

        m_banners->show_notification_permission_banner(NotificationAvailability::MISSING_DEPENDENCY);
        QVERIFY(m_banners->notification_banner() && m_banners->notification_banner() != banner);
        QVERIFY(!button(m_banners->notification_banner(), "NotificationBannerSettings"));
    }

    void updateBanner_withoutInPlaceUpdating_opensTheDownloadPage()
    {
        // A Linux package installation (no AppImage) cannot replace itself.
        update_platform::Hooks hooks = update_platform::system_hooks();
        hooks.os = update_platform::Os::Other;
        update_platform::set_hooks_for_testing(hooks);
        show_update_banner(QStringLiteral("1.2.0"), QStringLiteral("https://example.org/t-1.2.0.deb"));
        UpdateBanner *banner = m_banners->update_banner();
        // Checked first because it decides what the action button does: a banner that cannot
        // update in place shows the download text and opens the address on a click.
        QVERIFY(!banner->can_update_in_place());
        QPushButton *action = button(banner, "UpdateBannerAction");
        QCOMPARE(action->text(), ls::tr(strings::UPDATE_BANNER_DOWNLOAD));
        QTest::mouseClick(action, Qt::LeftButton);
        QCOMPARE(m_urls.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/t-1.2.0.deb"))});
        // Opening a page starts no update, so the button stays usable and the user can open the
        // page again.
        QVERIFY(action->isEnabled());
    }

    // Out of reach, the install says it needs a connection on itself, a click does
    // nothing, and it is offered again once the backend answers.
    void updateBanner_outOfReach_installNeedsAConnection()
    {
        use_windows(true);
        UpdateBanner *banner =
            show_update_banner(QStringLiteral("1.2.0"), QStringLiteral("https://example.org/t-1.2.0.exe"));
        QVERIFY(banner->can_update_in_place());
        QPushButton *action = button(banner, "UpdateBannerAction");
        QSignalSpy asked(banner, &UpdateBanner::update_requested);
        // The button is checked straight after this call with no event processing between, so a
        // change of reachability has to reach it synchronously.
        needs_connection::set_reachable(false);
        QVERIFY(!action->isEnabled());
        QCOMPARE(action->accessibleDescription(), ls::tr(strings::NEEDS_CONNECTION));
        QTest::mouseClick(action, Qt::LeftButton);
        QCOMPARE(asked.count(), 0);
        needs_connection::set_reachable(true);
        QVERIFY(action->isEnabled());
        QVERIFY(action->accessibleDescription().isEmpty());
    }

    // A release with no package for this system: nothing to download or install here.
    void updateBanner_withoutAPackageForThisSystem_offersNoAction_data()
    {
        QTest::addColumn<bool>("in_place");
        QTest::newRow("download") << false;
        QTest::newRow("in place") << true;
    }
    void updateBanner_withoutAPackageForThisSystem_offersNoAction()
    {
        QFETCH(bool, in_place);
        show_update_banner(QStringLiteral("1.2.0"), QString());
        UpdateBanner *banner = m_banners->update_banner();
        // Sets the mode after the banner is shown, so both rows run on any system and switching
        // the mode must not bring the action back.
        banner->set_can_update_in_place(in_place);
        QVERIFY(banner->isVisible());
        // The button still exists and is merely hidden, unlike the settings button of the
        // notification banner, which is not created where it cannot help.
        QVERIFY(!button(banner, "UpdateBannerAction")->isVisible());
        QVERIFY(button(banner, "UpdateBannerDismiss")->isVisible());
    }

    // Closing the banner ends a download the host holds: the worker is free at once (the
    // host would hold it far longer), nothing is started and no download page opens.
    void dismissingMidUpdate_stopsTheDownloadAtOnce()
    {
        FakeUpdateHost host;
        QVERIFY(host.is_running());
        const QString path = QStringLiteral("/Trailwright-Setup-1.2.0.exe");
        // Has to be set before the click, so that the request is already held when it arrives and
        // the download cannot finish early.
        host.set_stalled(path, true);
        use_windows(true);
        // Longer than the 5 seconds allowed below, so a worker that ends in time was stopped by
        // the dismissal and not by the network wait running out.
        update_service::set_network_wait(std::chrono::seconds(30));
        show_update_banner(QStringLiteral("1.2.0"), host.url(path));
        UpdateBanner *banner = m_banners->update_banner();
        QTest::mouseClick(button(banner, "UpdateBannerAction"), Qt::LeftButton);
        // Makes sure the request has reached the host. Dismissing earlier could catch the update
        // before its download began and would prove nothing about stopping one.
        QTRY_COMPARE(host.hits(path), 1);

        QTest::mouseClick(button(banner, "UpdateBannerDismiss"), Qt::LeftButton);
        // Blocks this thread without running its events, so the worker has to end without any help
        // from the main thread's event loop.
        const bool ended = async::pool().waitForDone(5000);
        // Restored before the result is checked, because a failing QVERIFY returns from the test
        // at once and would leave the long wait to the tests after it.
        update_service::set_network_wait(update_service::DEFAULT_NETWORK_WAIT);
        QVERIFY(ended);
        // Delivers whatever the worker queued for this thread. Without it, a page opened or an
        // installer started by a late result would come after the checks and go unnoticed.
        QCoreApplication::processEvents();
        QVERIFY(m_urls.opened.isEmpty());
        QVERIFY(m_started.isEmpty());
    }

    void languageSwitchDuringAnUpdate_keepsUpdating_thenAFailureOpensTheDownloadPage()
    {
        FakeUpdateHost host;
        QVERIFY(host.is_running());
        const QString path = QStringLiteral("/Trailwright-Setup-1.2.0.exe");
        host.set_stalled(path, true);
        use_windows(true);

        show_update_banner(QStringLiteral("1.2.0"), host.url(path));
        UpdateBanner *banner = m_banners->update_banner();
        QVERIFY(banner->can_update_in_place());
        QPushButton *action = button(banner, "UpdateBannerAction");
        auto *message = banner->findChild<QLabel *>(QStringLiteral("UpdateBannerMessage"));
        QCOMPARE(action->text(), ls::tr(strings::UPDATE_BANNER_UPDATE_RESTART));
        bool restarted = false;
        // Replaces the real restart, which would otherwise hit the test program itself. The flag
        // has to stay false, since a failed download must not restart anything.
        m_updates->set_restart_for_testing([&restarted] { restarted = true; });

        // Queued after the click: it runs while the host still holds the download.
        bool busy_when_events_ran = false;
        // The timer can fire only once the event loop runs. Had the click blocked this thread
        // until the download ended, the banner would no longer be updating by then and the flag
        // would stay false.
        QTimer::singleShot(0, this, [&] { busy_when_events_ran = banner->is_updating() && !action->isEnabled(); });
        QTest::mouseClick(action, Qt::LeftButton);
        // Read directly after the click: the banner turns busy within the click itself, which
        // leaves no moment for a second click to start another update.
        QVERIFY(banner->is_updating());
        QVERIFY(!action->isEnabled());
        QCOMPARE(action->text(), ls::tr(strings::UPDATE_BANNER_UPDATING));
        QTRY_VERIFY(busy_when_events_ran);
        QTRY_COMPARE(host.hits(path), 1);

        ls::set_locale(QStringLiteral("de"));
        const QString german_updating = ls::tr(strings::UPDATE_BANNER_UPDATING);
        // Guards the next check: if German had the same text as English, a button that ignored the
        // language switch would pass as translated.
        QVERIFY(german_updating != QStringLiteral("Updating…"));
        QCOMPARE(action->text(), german_updating);
        QVERIFY(!action->isEnabled());
        // The version is filled in again from what the banner keeps, so a retranslated message
        // must not lose it or show the bare placeholder.
        QCOMPARE(message->text(),
                 ls::tr(strings::UPDATE_BANNER_MSG, {{QStringLiteral("version"), QStringLiteral("1.2.0")}}));
        QVERIFY(message->text().contains(QStringLiteral("1.2.0")));
        QCOMPARE(button(banner, "UpdateBannerDismiss")->text(), ls::tr(strings::UPDATE_BANNER_DISMISS));

        // The host lets the request go with nothing to serve: the download fails.
        host.set_stalled(path, false);
        QTRY_VERIFY_WITH_TIMEOUT(!banner->is_updating(), 15000);
        // The fallback opens the very address the download used, and just once. The button is then
        // ready for another try, with its text still in German.
        QCOMPARE(m_urls.opened, QList<QUrl>{QUrl(host.url(path))});
        QVERIFY(action->isEnabled());
        QCOMPARE(action->text(), ls::tr(strings::UPDATE_BANNER_UPDATE_RESTART));
        QVERIFY(!restarted);
        QVERIFY(m_started.isEmpty());
    }

    void windowClosedMidUpdate_neitherRestartsNorOpensTheDownloadPage()
    {
        FakeUpdateHost host;
        const QString path = QStringLiteral("/Trailwright-Setup-1.2.0.exe");
        // The file exists and the signature check accepts it, so once released this download could
        // go through to a restart. What must prevent that is the banner being gone.
        host.set_file(path, QByteArray("installer bytes"));
        host.set_stalled(path, true);
        use_windows(true);
        show_update_banner(QStringLiteral("1.2.0"), host.url(path));
        int restarts = 0;
        m_updates->set_restart_for_testing([&restarts] { ++restarts; });
        QTest::mouseClick(button(m_banners->update_banner(), "UpdateBannerAction"), Qt::LeftButton);
        QTRY_COMPARE(host.hits(path), 1);

        // The same order as in cleanup(), whose later resets find empty pointers and do nothing.
        // The controller is left alive, so a late result can still reach it.
        m_banners.reset();
        m_frame.reset(); // the banner goes while the download is held
        host.set_stalled(path, false);
        QVERIFY(async::pool().waitForDone(15000));
        // The worker has finished, but a result it queued for this thread arrives only now, so the
        // checks have to come after this.
        QCoreApplication::processEvents();
        QCOMPARE(restarts, 0);
        QVERIFY(m_urls.opened.isEmpty());
    }

    void installedUpdate_restarts_andARejectedOneOpensTheDownloadPage_data()
    {
        QTest::addColumn<bool>("signed_installer");
        QTest::newRow("signed installer") << true;
        QTest::newRow("unsigned installer") << false;
    }

    void installedUpdate_restarts_andARejectedOneOpensTheDownloadPage()
    {
        QFETCH(bool, signed_installer);
        FakeUpdateHost host;
        const QString path = QStringLiteral("/Trailwright-Setup-1.2.0.exe");
        host.set_file(path, QByteArray("installer bytes"));
        use_windows(signed_installer);

        UpdateBanner *banner = show_update_banner(QStringLiteral("1.2.0"), host.url(path));
        // The window serves its banner again after every update check: still one install.
        m_updates->attach(banner);
        // A counter and not a flag: if attaching the same banner twice connected it twice, one
        // click would give two restarts, which a flag could not show.
        int restarts = 0;
        m_updates->set_restart_for_testing([&restarts] { ++restarts; });
        QTest::mouseClick(button(banner, "UpdateBannerAction"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!banner->is_updating(), 15000);
        // The banner leaving its busy state is not enough; waiting until no task is in flight lets
        // a second install, if there were one, show up in the counts.
        QTRY_COMPARE_WITH_TIMEOUT(async::in_flight(), 0, 15000);

        // A signed installer gives one restart, one installer start and no page. An unsigned one
        // gives none of the first two and one opened page, so exactly one outcome happens.
        QCOMPARE(restarts, signed_installer ? 1 : 0);
        QCOMPARE(m_started.size(), signed_installer ? 1 : 0);
        QCOMPARE(m_urls.opened.size(), signed_installer ? 0 : 1);
    }

    void updateBanner_followsTheTheme_notificationBannerKeepsItsRed()
    {
        show_update_banner(QStringLiteral("1.2.0"), QStringLiteral("https://example.org/t.deb"));
        m_banners->show_notification_permission_banner(NotificationAvailability::SEND_FAILED);
        UpdateBanner *update = m_banners->update_banner();
        NotificationPermissionBanner *notification = m_banners->notification_banner();
        // Waits for the layout, so that the banners have their real size before they are painted
        // into an image.
        QTRY_COMPARE(update->height(), UpdateBanner::HEIGHT);

        // grab() paints the widget on the spot, so a theme change shows without waiting for a
        // repaint. The pixel lies near the top left corner, where the plain background is
        // expected.
        const auto background = [](QWidget *w) { return w->grab().toImage().pixelColor(2, 2); };
        QCOMPARE(background(update), QColor(theme::PRIMARY_CONTAINER));
        QCOMPARE(background(notification), QColor(theme::ERROR));
        theme::apply_theme(*qApp, theme::ThemeMode::DARK);
        QCOMPARE(background(update), QColor(theme::DARK_PRIMARY_CONTAINER));
        // Compared with the same constant as in the light theme: the update banner moves to its
        // dark colour while the notification banner must not change.
        QCOMPARE(background(notification), QColor(theme::ERROR));
    }
};

// Both classes with Q_OBJECT are defined in this source file, so their generated meta-object code
// has to be included after them, or the program does not link.
TW_TEST_MAIN(TestBanners)
#include "tst_banners.moc"
