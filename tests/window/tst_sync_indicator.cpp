// The app bar's sync indicator: what each state says and explains, that a click or a
// key asks for a sync, how it lays out right to left and in little room, and its colours.
#include "testsupport.h"
#include "widget_pixels.h"

#include "locale_service.h"
#include "sync_status.h"
#include "theme/theme.h"
#include "views/app_bar.h"
#include "views/sync_indicator.h"

#include <QSignalSpy>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

namespace lc = locale_service;

using State = SyncStatus::State;

namespace {

// A fixed afternoon: "today" is 7 March 2025.
const QDateTime NOW(QDate(2025, 3, 7), QTime(16, 30));

// A frameless top-level holding only the bar, as the main window does.
struct Host
{
    // The window owns the bar through parenting, and the indicator is found beneath that bar, so
    // both raw pointers die with this member. Nothing here deletes them, and they must not be used
    // once the Host is gone.
    QWidget window;
    AppBar *bar;
    SyncIndicator *indicator;

    explicit Host(Qt::LayoutDirection direction = Qt::LeftToRight, int width = 1280)
    {
        window.setLayoutDirection(direction);
        window.setWindowFlag(Qt::FramelessWindowHint);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        bar = new AppBar(&window);
        layout->addWidget(bar);
        // The stretch takes the height the bar doesn't need, so the bar stays at the top of the
        // 120 px window instead of being stretched over it.
        layout->addStretch(1);
        window.resize(width, 120);
        indicator = bar->findChild<SyncIndicator *>(QStringLiteral("SyncIndicator"));
        // The clock goes in before the first status arrives. Whether a time shows alone or with
        // its date depends on what "today" is, so the real date would make the expected labels
        // wrong.
        indicator->set_clock([] { return NOW; });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    void show(const SyncStatus &status)
    {
        bar->set_sync_status(status);
        QCoreApplication::sendPostedEvents(); // the bar's layout takes the new width
    }
};

// Builds the expected time through QLocale instead of a literal, since the exact characters of the
// short format come from Qt's locale data. The "en" here has to match the locale that init() sets.
QString short_time(const QTime &time)
{
    return QLocale(QStringLiteral("en")).toString(time, QLocale::ShortFormat);
}

// The columns holding a pixel close to `colour`, as [first, last], or {-1, -1}.
QPair<int, int> columns_of(const QImage &image, const QColor &colour)
{
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(x, y);
            // Adds up the three channel differences, so slightly blended edge pixels still count.
            // A pixel 10 off in each channel totals 30 and matches; one 15 off in each totals 45
            // and doesn't.
            if (qAbs(c.red() - colour.red()) + qAbs(c.green() - colour.green()) + qAbs(c.blue() - colour.blue()) < 40) {
                // Columns are visited left to right, so `first` is set once and `last` moves on
                // with each match. Matches in columns 12, 13 and 20 give {12, 20}; the gap between
                // them is not reported. One matching pixel settles a column, hence the break.
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
        }
    return {first, last};
}

} // namespace

class TestSyncIndicator final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test function and each data row. Language and theme are shared by the whole
    // process, so this undoes the German that languageSwitch leaves behind and the dark theme left
    // by alertStates.
    void init()
    {
        lc::set_locale(QStringLiteral("en"));
        theme::apply_theme(*qApp, theme::ThemeMode::LIGHT);
    }

    void eachState_saysItAtAGlance_andExplainsInItsToolTip_data()
    {
        // The column names have to match the variables that the test reads with QFETCH, and the
        // types have to match too.
        QTest::addColumn<SyncStatus>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QStringList>("detail");

        const QString sync_now = QStringLiteral("Click to sync now.");
        SyncStatus saved;
        QTest::newRow("saved, never synced")
            << saved << QStringLiteral("All changes saved")
            << QStringList{QStringLiteral("The server has all your changes."), sync_now};
        // 600 seconds before 16:30 is 16:20 on the same day, so no date is expected. The row above
        // already holds its own copy of `saved`, so this change doesn't reach it.
        saved.last_synced = NOW.addSecs(-600);
        QTest::newRow("saved, synced today: the time alone")
            << saved << QStringLiteral("All changes saved")
            << QStringList{QStringLiteral("The server has all your changes."),
                           QStringLiteral("Last synced: ") + short_time(QTime(16, 20)), sync_now};

        QTest::newRow("waiting: the count in the label, not again below")
            << SyncStatus{State::Waiting, 3, {}, {}, {}} << QStringLiteral("Changes waiting: 3")
            << QStringList{QStringLiteral("Your changes are kept on this computer until the server confirms them."),
                           sync_now};

        const QString offline = QStringLiteral("The server can't be reached. Your changes are kept on this computer "
                                               "and go out when the connection is back.");
        // The values are the state, the number waiting, the start of the outage, the refusal text
        // and the last sync. 14:05 falls on NOW's own day, so the label gives the time alone, and
        // the 12 waiting changes get a line in the detail because this label has no count.
        QTest::newRow("offline since this afternoon, changes waiting")
            << SyncStatus{State::Offline, 12, QDateTime(NOW.date(), QTime(14, 5)), {}, {}}
            << QStringLiteral("Offline since ") + short_time(QTime(14, 5))
            << QStringList{offline, QStringLiteral("Changes waiting: 12"), sync_now};
        // 6 March is not NOW's day, so both the label and the last sync carry the date. With a
        // count of 0 the detail leaves out the line about waiting changes.
        const QDateTime yesterday(NOW.date().addDays(-1), QTime(18, 40));
        QTest::newRow("offline since yesterday: the date too")
            << SyncStatus{State::Offline, 0, yesterday, {}, yesterday}
            << QStringLiteral("Offline since ") + lc::format_date_time(yesterday)
            << QStringList{offline, QStringLiteral("Last synced: ") + lc::format_date_time(yesterday), sync_now};
        QTest::newRow("offline, since when unknown")
            << SyncStatus{State::Offline, 0, {}, {}, {}} << QStringLiteral("Offline") << QStringList{offline, sync_now};

        // The angle brackets and the ampersand are there to test escaping: the tool tip is read as
        // rich text, while the accessible description has to hold the characters unchanged.
        QTest::newRow("refused: what was not saved, as written")
            << SyncStatus{State::Refused, 0, {}, QStringLiteral("Your tick of “<b>Rust</b> & more” was put back."), {}}
            << QStringLiteral("A change was refused")
            << QStringList{QStringLiteral("The server refused a change, so it was not saved."),
                           QStringLiteral("Your tick of “<b>Rust</b> & more” was put back."), sync_now};

        QTest::newRow("project needs an update: how to give it one")
            << SyncStatus{State::ProjectNeedsUpdate, 4, {}, {}, {}}
            << QStringLiteral("The Supabase project needs an update")
            << QStringList{QStringLiteral("Apply the new migrations to the Supabase project (see README). Until "
                                          "then, your changes wait on this computer."),
                           QStringLiteral("Changes waiting: 4"), sync_now};

        QTest::newRow("session refused: sign in again")
            << SyncStatus{State::SignInNeeded, 6, {}, {}, {}} << QStringLiteral("Sign in again to save changes")
            << QStringList{QStringLiteral("Your session has ended. Your changes are kept on this computer and go out "
                                          "when you sign in again."),
                           QStringLiteral("Changes waiting: 6"), sync_now};
    }

    void eachState_saysItAtAGlance_andExplainsInItsToolTip()
    {
        QFETCH(SyncStatus, status);
        QFETCH(QString, label);
        QFETCH(QStringList, detail);
        Host host;
        host.show(status);

        QCOMPARE(host.indicator->text(), label);
        QCOMPARE(host.indicator->accessibleName(), label);
        QCOMPARE(host.indicator->accessibleDescription(), detail.join(QLatin1Char('\n')));
        // The tool tip shows the same lines, any markup in them as plain text.
        QTextDocument tip;
        // Reading the tip as HTML and taking its plain text back undoes the escaping. Unescaped,
        // the <b> tags would vanish from the result, and bare newlines would collapse into spaces;
        // either would fail the comparison.
        tip.setHtml(host.indicator->toolTip());
        QCOMPARE(tip.toPlainText(), detail.join(QLatin1Char('\n')));
        QCOMPARE(host.indicator->property("state").toString(), SyncIndicator::state_name(status.state));
        // At the width it asks for, the whole label shows.
        QTRY_COMPARE(host.indicator->width(), host.indicator->sizeHint().width());
        // elidedText() gives the text back unchanged only when it fits the width, so equality
        // means that the label's rectangle has room for all of it.
        QCOMPARE(host.indicator->fontMetrics().elidedText(label, Qt::ElideRight, host.indicator->text_rect().width()),
                 label);
    }

    void savedAndWaiting_takeTheSameRoom_soTheSearchFieldStaysPut()
    {
        Host host;
        const auto *search = host.bar->findChild<QLineEdit *>(QStringLiteral("AppBarSearch"));
        host.show(SyncStatus{});
        // Waits for the layout to settle before the geometry is recorded, otherwise a late first
        // layout could look like a shift caused by the change of state.
        QTRY_COMPARE(host.indicator->width(), host.indicator->sizeHint().width());
        const QRect before = search->geometry();
        const int width = host.indicator->width();
        host.show(SyncStatus{State::Waiting, 1, {}, {}, {}});
        QCoreApplication::sendPostedEvents();
        // The two labels differ in length, so equal widths mean that the indicator doesn't size
        // itself to the current label alone in these states. If it did, the search field would
        // move whenever a change was queued or sent.
        QCOMPARE(host.indicator->width(), width);
        QCOMPARE(search->geometry(), before);
        host.show(SyncStatus{});
        QCoreApplication::sendPostedEvents();
        QCOMPARE(host.indicator->width(), width);
    }

    void hiddenUntilTheFirstStatus_thenClickSpaceAndReturn_askForASync()
    {
        Host host;
        // Nothing is claimed about the changes before the session tells.
        QVERIFY(!host.indicator->isVisible());
        host.show(SyncStatus{State::Offline, 2, NOW, {}, {}});
        QVERIFY(host.indicator->isVisible());
        // The spy listens to the bar, not the indicator, so the test also covers the bar passing
        // the request on.
        QSignalSpy requested(host.bar, &AppBar::sync_requested);

        QTest::mouseClick(host.indicator, Qt::LeftButton);
        QCOMPARE(requested.count(), 1);
        // A click does not take the keyboard focus, as with the bar's other buttons.
        QVERIFY(!host.indicator->hasFocus());

        // Keyboard focus needs an active window. Without one, focusWidget() could be null and the
        // Tab below would have no receiver.
        host.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host.window));
        // Starting from the search field also fixes the tab order: one Tab has to land on the
        // indicator.
        host.bar->findChild<QLineEdit *>(QStringLiteral("AppBarSearch"))->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), host.indicator);
        QTest::keyClick(host.indicator, Qt::Key_Space);
        QTest::keyClick(host.indicator, Qt::Key_Return);
        QTest::keyClick(host.indicator, Qt::Key_Enter);
        // One mouse click plus Space, Return and Enter makes four requests, one for each.
        QCOMPARE(requested.count(), 4);
    }

    void rightToLeft_mirrorsTheIconAndTheIndicatorsPlace()
    {
        const QColor icon(QLatin1String(theme::PRIMARY)); // the waiting icon; its text is on_surface_variant
        for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            // A fresh Host per direction, because the direction is set on the window and passes
            // down to the bar and the indicator.
            Host host(direction);
            host.show(SyncStatus{State::Waiting, 5, {}, {}, {}});
            QTRY_COMPARE(host.indicator->width(), host.indicator->sizeHint().width());
            const QImage shot = testsupport::grab_argb(host.indicator);
            const auto [first, last] = columns_of(shot, icon);
            QVERIFY2(first >= 0, "the icon is drawn in the primary colour");
            const auto *settings = host.bar->findChild<QToolButton *>(QStringLiteral("SettingsButton"));
            if (direction == Qt::LeftToRight) {
                // Both numbers are in the picture's own pixels, so the test holds at any display
                // scale. In a picture 160 wide, the icon has to end before column 40 here, and
                // start after column 120 when mirrored.
                QVERIFY(last < shot.width() / 4);
                QVERIFY(host.indicator->geometry().right() < settings->geometry().left());
            } else {
                QVERIFY(first > shot.width() * 3 / 4);
                QVERIFY(host.indicator->geometry().left() > settings->geometry().right());
            }
        }
    }

    void narrowWindow_showsTheIconAlone_andKeepsItsName()
    {
        Host host;
        host.show(SyncStatus{State::ProjectNeedsUpdate, 1, {}, {}, {}});
        // Sized by hand, past the layout. No events are processed before the two checks below, so
        // the bar has no chance to give the width back.
        host.indicator->resize(host.indicator->minimumSizeHint());
        // An empty rectangle means that the label gets no room; the accessible name still has to
        // carry the full text.
        QCOMPARE(host.indicator->text_rect(), QRect());
        QCOMPARE(host.indicator->accessibleName(), QStringLiteral("The Supabase project needs an update"));

        // At the window's narrowest the bar keeps every control inside it.
        Host narrow(Qt::LeftToRight, 960);
        narrow.show(SyncStatus{State::ProjectNeedsUpdate, 1, {}, {}, {}});
        QCoreApplication::sendPostedEvents();
        const auto *account = narrow.bar->findChild<QToolButton *>(QStringLiteral("AvatarLabel"));
        QVERIFY(account->geometry().right() < narrow.bar->width());
        // The indicator may give up label width in a tight bar, but not go below the size its icon
        // needs.
        QVERIFY(narrow.indicator->width() >= narrow.indicator->minimumSizeHint().width());
    }

    void alertStates_paintInTheErrorColour_inBothThemes()
    {
        for (const bool dark : {false, true}) {
            // The theme is applied before the Host is built, so the widgets start out in the
            // colours being checked.
            theme::apply_theme(*qApp, dark ? theme::ThemeMode::DARK : theme::ThemeMode::LIGHT);
            Host host;
            host.show(SyncStatus{State::Refused, 0, {}, QStringLiteral("x"), {}});
            const QColor error(QLatin1String(dark ? theme::DARK_ERROR : theme::ERROR));
            QVERIFY(testsupport::has_colour(testsupport::grab_argb(host.indicator), error));
            // Back to saved: the error colour goes with the state.
            host.show(SyncStatus{});
            // This also shows that the match above came from the refused state and not from
            // something the indicator paints in any state.
            QVERIFY(!testsupport::has_colour(testsupport::grab_argb(host.indicator), error));
        }
    }

    void languageSwitch_retranslatesTheLabelAndTheDetail()
    {
        Host host;
        host.show(SyncStatus{State::Waiting, 2, {}, {}, {}});
        // No new status follows the switch, so the indicator has to rebuild its texts from the
        // status it already holds.
        lc::set_locale(QStringLiteral("de"));
        QCOMPARE(host.indicator->text(), QStringLiteral("Ausstehende Änderungen: 2"));
        QVERIFY(host.indicator->accessibleDescription().contains(QStringLiteral("bis der Server sie bestätigt")));
    }
};

TW_TEST_MAIN(TestSyncIndicator)
#include "tst_sync_indicator.moc"
