// The tip banner. It reads and stores nothing itself: it is told the dismissed tips and
// tells each new dismissal, for its owner to store (checked here against the local
// backend: the banner sends no request).
#include "localbase_admin.h"
#include "locale_service.h"
#include "test_users.h"
#include "testsupport.h"
#include "tips_catalogue.h"
#include "views/home_view.h"
#include "views/tip_banner.h"
#include "widgets/buttons.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

namespace {

// Exercises TipBanner, its TipGlyph and the HomeView that holds them through their accessors,
// synthetic mouse clicks and signal spies. The helpers turn the live tip catalogue into ids, so a
// test can name the few tips it leaves undismissed, put a banner in a window and compare what is
// shown with catalogue order. Timers are mostly fired by name instead of waited for, so a rotation
// or a glyph tick happens at a known point and its effect can be checked on the next line.
// Expected titles and sentences are English, so they depend on the process-wide locale that one of
// the tests switches and puts back.
const QString DISMISSALS = QStringLiteral("/rest/v1/dismissed_tips");

// Keeps the order of `list`, so comparing the result with a QStringList checks order as well as
// content.
QStringList ids_of(const QList<Tip> &list)
{
    QStringList out;
    for (const Tip &tip : list)
        out.append(tip.id);
    return out;
}

QStringList catalogue_ids()
{
    return ids_of(tips::TIPS());
}

// Every tip of the catalogue except `keep`, as dismissed ids.
QSet<QString> all_but(const QStringList &keep)
{
    // An empty `keep` gives the whole catalogue, which leaves a banner nothing to show. An id in
    // `keep` that the catalogue lacks is ignored silently, so a misspelt one means one tip fewer
    // is left than intended.
    QSet<QString> out;
    for (const QString &id : catalogue_ids()) {
        if (!keep.contains(id))
            out.insert(id);
    }
    return out;
}

// The ids a tip_dismissed spy has seen, in order.
QStringList told(const QSignalSpy &spy)
{
    QStringList out;
    for (const QList<QVariant> &arguments : spy)
        out.append(arguments.first().toString());
    return out;
}

// A banner told `dismissed` in a shown window (the dialog is parented to that window).
TipBanner *show_in_window(QWidget &window, const QSet<QString> &dismissed = {})
{
    // The layout installs itself on the window, and addWidget then makes the banner the window's
    // child. The caller's window therefore owns the banner, and the returned pointer is good only
    // while that window lives.
    auto *layout = new QVBoxLayout(&window);
    auto *banner = new TipBanner;
    layout->addWidget(banner);
    window.resize(700, 120);
    // The window is shown before the banner is told anything, so the banner is already in sight
    // when its tips arrive and its timers can start.
    window.show();
    banner->set_dismissed_tip_ids(dismissed);
    return banner;
}

} // namespace

// Qt Test runs each private slot as a test in declaration order, except the reserved names:
// initTestCase runs once at the start, init before every test and every data row, and a _data slot
// feeds the test it is named after.
class TestTipBanner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // When this fails, Qt Test runs none of the test functions.
    void initTestCase() { QVERIFY(testsupport::load_localbase_env()); }
    void init() { testsupport::sign_up_user(); }

    void shortening_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("expected");
        // Looks the body up in the catalogue, so these rows also pin its English wording. An
        // unknown id gives an empty string, which cannot match the sentence expected.
        const auto body_of = [](const char *id) {
            for (const Tip &tip : tips::TIPS()) {
                if (tip.id == QLatin1String(id))
                    return tip.body;
            }
            return QString();
        };
        QTest::newRow("first sentence kept, 75 chars")
            << body_of("build_roadmap")
            << QStringLiteral("Create a topic, then add roadmap items in the order you want to learn them.");
        QTest::newRow("a long first sentence stays whole")
            << body_of("daily_time_budget")
            << QStringLiteral("Give each topic a minutes-per-day target so you can see how much you're actually "
                              "getting done.");
        // A "?" with more text after it does not end the excerpt: the result runs on to the first
        // period, "Stuck on a step? Ask for a task.", and drops "It helps." The outer spaces go
        // too.
        QTest::newRow("question kept without a period")
            << QStringLiteral("  Stuck on a step? Ask for a task. It helps.  ")
            << QStringLiteral("Stuck on a step? Ask for a task.");
        QTest::newRow("question mark ends the body")
            << QStringLiteral("Ready to start?") << QStringLiteral("Ready to start?");
        // Without any end mark the whole trimmed text is kept and gets a period, unlike the
        // neighbouring rows that already end in "?" or "!".
        QTest::newRow("period added") << QStringLiteral("  Plain words  ") << QStringLiteral("Plain words.");
        QTest::newRow("exclamation kept") << QStringLiteral("Go!") << QStringLiteral("Go!");
        // The dot in "settings.json" is followed by a letter, not a space, so the cut comes at
        // "first." instead.
        QTest::newRow("period inside a word is no sentence end")
            << QStringLiteral("Open settings.json first. Then edit.") << QStringLiteral("Open settings.json first.");
        // No cut by a character count: the label elides by its width.
        const QString long_sentence = QString(150, QLatin1Char('b')) + QLatin1Char('.');
        // 150 letters and a period, 151 characters in all, come back unchanged.
        QTest::newRow("a long sentence is kept whole") << long_sentence << long_sentence;
    }
    void shortening()
    {
        QFETCH(QString, body);
        QFETCH(QString, expected);
        QCOMPARE(TipBanner::shorten_body(body), expected);
    }

    // In every language the banner's sentence is the tip's own first sentence: it ends
    // with the catalogue's own punctuation ("。", "।", "።"), never with a "." added after
    // it, and only a sentence that ends in a letter of a Latin-stop script gains one.
    void shortening_keepsEachLanguagesOwnSentenceEnd()
    {
        // Remembered so that it can be put back at the end: the tests that follow compare English
        // text such as "Build your roadmap".
        const QString was = locale_service::current_locale();
        for (const auto &[code, name] : locale_service::SUPPORTED_LOCALES()) {
            locale_service::set_locale(code);
            // TIPS() is called again after each set_locale, so the bodies are those of the
            // language just chosen.
            for (const Tip &tip : tips::TIPS()) {
                // Trimmed because shorten_body drops outer spaces too; otherwise a leading space
                // would make the prefix tests below fail.
                const QString body = tip.body.trimmed();
                const QString shown = TipBanner::shorten_body(tip.body);
                const QString where = code + QLatin1Char(' ') + tip.id + QStringLiteral(": ") + shown;
                QVERIFY2(!shown.isEmpty(), qPrintable(where));
                if (body.startsWith(shown))
                    continue; // the first sentence, as the catalogue writes it
                // Reached only when the shown text is not a prefix of the body. The one accepted
                // difference is an added period: "Plain words" shown as "Plain words." gets here,
                // while "Go!" has already passed above.
                QVERIFY2(shown.endsWith(QLatin1Char('.')), qPrintable(where));
                const QString own = shown.chopped(1);
                // With the added period taken off, the rest must again be a prefix, which rules
                // out any other change to the text.
                QVERIFY2(body.startsWith(own), qPrintable(where));
                // Catches a doubled end mark, such as "?." or "।.", where the period was added
                // after punctuation the sentence already had.
                QVERIFY2(!own.back().isPunct(), qPrintable(where));
                // Cyrillic is accepted beside Latin, as its sentences end in the same period. A
                // letter of another script here means that its own stop was not recognised.
                QVERIFY2(own.back().script() == QChar::Script_Latin || own.back().script() == QChar::Script_Cyrillic,
                         qPrintable(where));
            }
        }
        locale_service::set_locale(was);
    }

    // The banner shows as much of the sentence as its width holds: all of it when wide,
    // "…" at the end when narrow, whatever the number of characters.
    void body_elidesByWidth()
    {
        QWidget window;
        TipBanner *banner = show_in_window(window);
        auto *shown = banner->findChild<QLabel *>(QStringLiteral("TipBannerBody"));
        const QString sentence = banner->body_text();
        window.resize(1400, 120);
        // Lets pending resize and layout events reach the label before its text is read.
        QCoreApplication::processEvents();
        // QLabel::text() is the string the label really holds, which may be cut, whereas
        // body_text() stays the full sentence at any width.
        QCOMPARE(shown->QLabel::text(), sentence);
        window.resize(360, 120);
        QCoreApplication::processEvents();
        QVERIFY(shown->QLabel::text().endsWith(QStringLiteral("…")));
        QVERIFY(shown->QLabel::text().size() < sentence.size());
        QCOMPARE(banner->body_text(), sentence);
    }

    void startsHiddenWithoutReading_thenShowsTheFirstTip()
    {
        // Clears the counts after init() has signed up its user, so the zero below speaks only for
        // building and showing the banner.
        QVERIFY(localbase_admin::reset_request_counts());
        QWidget window;
        auto *banner = new TipBanner(&window);
        window.show();
        QCoreApplication::processEvents();
        // isHidden() is about the banner itself, not its parents: the window is already shown, so
        // the banner is holding itself back.
        QVERIFY(banner->isHidden());
        QCOMPARE(localbase_admin::request_count(QStringLiteral("/rest/v1/")), 0);

        // An empty set is an answer, "nothing dismissed", and differs from not having been told
        // yet. It is what brings the banner up.
        banner->set_dismissed_tip_ids({});
        QVERIFY(banner->isVisible());
        QCOMPARE(ids_of(banner->shown_tips()), catalogue_ids());
        QCOMPARE(banner->current_index(), 0);
        QCOMPARE(banner->title_text(), QStringLiteral("Build your roadmap"));
        QCOMPARE(banner->body_text(),
                 QStringLiteral("Create a topic, then add roadmap items in the order you want to learn them."));
        QCOMPARE(banner->glyph()->category(), QStringLiteral("getting_started"));
        QVERIFY(banner->next_button()->isVisible());
        QVERIFY(banner->rotation_timer()->isActive());
        QCOMPARE(banner->rotation_timer()->interval(), TipBanner::ROTATION_MS);
        QVERIFY(banner->glyph()->is_animating());
        // The first render is not faded in.
        QCOMPARE(banner->fade_animation()->state(), QAbstractAnimation::Stopped);
        QCOMPARE(banner->opacity_effect()->opacity(), 1.0);
    }

    void everyTipDismissed_hidesTheBannerWithNoTimerRunning()
    {
        QWidget window;
        TipBanner *banner = show_in_window(window, all_but({}));
        QVERIFY(banner->isHidden());
        QVERIFY(!banner->rotation_timer()->isActive());
        QVERIFY(!banner->glyph()->is_animating());
        QCOMPARE(banner->fade_animation()->state(), QAbstractAnimation::Stopped);
        // Advancing and dismissing have nothing to act on.
        banner->advance();
        // With no tips left there is no current one, so both calls must return without indexing
        // into the empty list.
        banner->dismiss_current();
        QVERIFY(banner->isHidden());
    }

    void oneTip_hidesNextAndNeverRotates()
    {
        QWidget window;
        auto *banner = new TipBanner(&window);
        window.show();
        // A running timer with interval 0 fires on every pass of the event loop, so the five
        // passes below would expose a rotation at once. It is set before the tips arrive, when a
        // timer would be started.
        banner->set_rotation_interval(0);
        banner->set_dismissed_tip_ids(all_but({QStringLiteral("repeat_until_ack")}));
        QVERIFY(banner->isVisible());
        QVERIFY(banner->next_button()->isHidden());
        QVERIFY(!banner->rotation_timer()->isActive());
        QCOMPARE(banner->glyph()->category(), QStringLiteral("notifications"));
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(banner->current_tip()->id, QStringLiteral("repeat_until_ack"));

        // Dismissing the only tip hides the banner and stops everything.
        QSignalSpy dismissed(banner, &TipBanner::tip_dismissed);
        QTest::mouseClick(banner->dismiss_button(), Qt::LeftButton);
        QVERIFY(banner->isHidden());
        QVERIFY(!banner->rotation_timer()->isActive());
        QVERIFY(!banner->glyph()->is_animating());
        QCOMPARE(told(dismissed), QStringList{QStringLiteral("repeat_until_ack")});
    }

    void rotationTimer_movesOnAndWrapsWithAFade()
    {
        QWidget window;
        // Two tips remain, in catalogue order: build_roadmap at index 0 and search_everywhere at
        // index 1.
        TipBanner *banner =
            show_in_window(window, all_but({QStringLiteral("build_roadmap"), QStringLiteral("search_everywhere")}));
        QVERIFY(banner->rotation_timer()->isActive());
        // What the timer does when its interval is up.
        QVERIFY(QMetaObject::invokeMethod(banner->rotation_timer(), "timeout"));
        QCOMPARE(banner->current_index(), 1);
        QCOMPARE(banner->glyph()->category(), QStringLiteral("sync_search"));
        // No events have been processed since the turn, so the fade is still at its start.
        QCOMPARE(banner->fade_animation()->state(), QAbstractAnimation::Running);
        QCOMPARE(banner->fade_animation()->startValue().toDouble(), 0.0);
        QCOMPARE(banner->fade_animation()->endValue().toDouble(), 1.0);
        QCOMPARE(banner->fade_animation()->duration(), TipBanner::FADE_MS);
        QVERIFY(QMetaObject::invokeMethod(banner->rotation_timer(), "timeout"));
        QCOMPARE(banner->current_index(), 0); // wrapped
        // A short fade runs to full opacity.
        banner->set_fade_duration(1);
        // The turns so far went 0, 1, 0; this one goes to 1 again, and the click further down
        // brings it back to 0.
        QVERIFY(QMetaObject::invokeMethod(banner->rotation_timer(), "timeout"));
        // Runs the event loop until the 1 ms fade has finished, since the animation only advances
        // there.
        QTRY_COMPARE(banner->opacity_effect()->opacity(), 1.0);
        QCOMPARE(banner->current_index(), 1);
        // The next button does the same as the timer and restarts its count.
        QTest::mouseClick(banner->next_button(), Qt::LeftButton);
        QCOMPARE(banner->current_index(), 0);
        // A timer that has just been restarted has nearly its full interval left; the second of
        // slack allows for a slow run.
        QVERIFY(banner->rotation_timer()->remainingTime() > TipBanner::ROTATION_MS - 1000);
    }

    // In sight nothing moves for ever: the glyph takes one breath and rests, the tips take a
    // few turns and rest until the user moves them on; out of sight nothing runs, and back
    // in sight both start again.
    void inSight_theGlyphBreathesOnce_andTheTipsRestAfterAFewTurns()
    {
        QWidget window;
        TipBanner *banner = show_in_window(window);
        TipGlyph *glyph = banner->glyph();
        // Found by type alone, so this relies on the glyph having a single QTimer child.
        auto *breath = glyph->findChild<QTimer *>();
        QVERIFY(breath && glyph->is_animating());
        for (int i = 0; i < TipGlyph::BREATH_TICKS; ++i)
            QVERIFY(QMetaObject::invokeMethod(breath, "timeout"));
        QVERIFY(!glyph->is_animating());
        // QCOMPARE compares doubles relative to their size, so against 0.0 even a remainder of
        // 1e-9 would fail: the phase has to be reset, not merely come round close to zero.
        QCOMPARE(glyph->phase(), 0.0);

        for (int turn = 0; turn < TipBanner::UNATTENDED_ROTATIONS; ++turn) {
            // Still active before each of the allowed turns, the last included; only after that
            // one does it rest.
            QVERIFY(banner->rotation_timer()->isActive());
            QVERIFY(QMetaObject::invokeMethod(banner->rotation_timer(), "timeout"));
        }
        // Holds only while the catalogue has more tips than UNATTENDED_ROTATIONS; with fewer the
        // index would have wrapped.
        QCOMPARE(banner->current_index(), TipBanner::UNATTENDED_ROTATIONS);
        QVERIFY(!banner->rotation_timer()->isActive());
        QTest::mouseClick(banner->next_button(), Qt::LeftButton);
        QVERIFY(banner->rotation_timer()->isActive());

        // Two ways out of sight, each with its way back: hiding the window and minimising it.
        // std::function gives the different lambdas one type for the list.
        for (const auto &[leave, come_back] :
             {std::pair<std::function<void()>, std::function<void()>>{[&] { window.hide(); }, [&] { window.show(); }},
              {[&] { window.showMinimized(); }, [&] { window.showNormal(); }}}) {
            leave();
            // No events are processed after leave(), so the timers must stop within that call.
            QVERIFY(!banner->rotation_timer()->isActive());
            QVERIFY(!glyph->is_animating());
            come_back();
            QVERIFY(banner->rotation_timer()->isActive());
            // The glyph had already finished its breath above, so coming back has to start a new
            // one.
            QVERIFY(glyph->is_animating());
        }
    }

    void dismissingTheLastTip_showsTheFirst_andKeepsTheWholeSet()
    {
        const QSet<QString> initial = all_but(
            {QStringLiteral("build_roadmap"), QStringLiteral("track_progress"), QStringLiteral("export_progress")});
        QWidget window;
        TipBanner *banner = show_in_window(window, initial);
        QSignalSpy dismissed(banner, &TipBanner::tip_dismissed);
        // Moves to track_progress at index 1. Dismissing it leaves export_progress at index 1, and
        // dismissing that leaves a single tip, for which index 1 is out of range, so the index
        // must go back to 0.
        QTest::mouseClick(banner->next_button(), Qt::LeftButton);
        QTest::mouseClick(banner->dismiss_button(), Qt::LeftButton); // middle one
        QCOMPARE(banner->current_tip()->id, QStringLiteral("export_progress"));
        QTest::mouseClick(banner->dismiss_button(), Qt::LeftButton); // the last one
        QCOMPARE(ids_of(banner->shown_tips()), QStringList{QStringLiteral("build_roadmap")});
        QCOMPARE(banner->current_index(), 0);
        QCOMPARE(banner->title_text(), QStringLiteral("Build your roadmap"));
        QVERIFY(banner->next_button()->isHidden());
        QVERIFY(!banner->rotation_timer()->isActive());
        // The set holds the ids given at the start as well as the two dismissed here.
        QCOMPARE(banner->dismissed_tip_ids(), all_but({QStringLiteral("build_roadmap")}));
        // Only this banner's own dismissals are told, one each.
        QCOMPARE(told(dismissed), (QStringList{QStringLiteral("track_progress"), QStringLiteral("export_progress")}));
    }

    void buttonsNeverOpenTheDialog_theStripDoes()
    {
        QWidget window;
        TipBanner *banner = show_in_window(window);
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        int opened = 0;
        QWidget *opened_for = nullptr;
        QSet<QString> handed_over;
        // Stands in for the modal dialog, so a click returns at once. It takes the window and the
        // ids dismissed so far, and returns the full set as it is after the dialog closes.
        banner->set_dialog_runner([&](QWidget *w, const QSet<QString> &dismissed) {
            ++opened;
            opened_for = w;
            handed_over = dismissed;
            return dismissed + QSet<QString>{QStringLiteral("build_roadmap")}; // as a got-it press would
        });
        // Moves off build_roadmap and then dismisses daily_time_budget, which leaves
        // track_progress current. The strip click below needs that, because on daily_time_budget
        // it would ask for the tip's action instead of the dialog.
        QTest::mouseClick(banner->next_button(), Qt::LeftButton);
        QTest::mouseClick(banner->dismiss_button(), Qt::LeftButton); // daily_time_budget
        QCOMPARE(opened, 0);
        // Right clicks do nothing either.
        QTest::mouseClick(banner, Qt::RightButton, {}, QPoint(100, 10));
        QCOMPARE(opened, 0);

        // QTest sends the click straight to the widget it is given, so this one reaches the banner
        // itself and not a button on it.
        QTest::mouseClick(banner, Qt::LeftButton, {}, QPoint(100, banner->height() / 2));
        QCOMPARE(opened, 1);
        QCOMPARE(opened_for, &window);
        // What the banner knows: the dismissal made with the button above.
        QCOMPARE(handed_over, QSet<QString>{QStringLiteral("daily_time_budget")});
        // Afterwards what the dialog dismissed is gone, the first tip shows.
        QVERIFY(!ids_of(banner->shown_tips()).contains(QStringLiteral("build_roadmap")));
        // The dialog took away build_roadmap, which stood before the current track_progress, so
        // the latter moves from index 1 to 0.
        QCOMPARE(banner->current_index(), 0);
        QCOMPARE(banner->current_tip()->id, QStringLiteral("track_progress"));
        QCOMPARE(banner->dismissed_tip_ids(),
                 (QSet<QString>{QStringLiteral("daily_time_budget"), QStringLiteral("build_roadmap")}));
    }

    void click_onTheBudgetTip_leadsToItsAction_notTheDialog()
    {
        QWidget window;
        TipBanner *banner = show_in_window(window);
        QSignalSpy actions(banner, &TipBanner::tip_action_requested);
        int opened = 0;
        // Returns the set unchanged; only the count matters, as this runner must not be called.
        banner->set_dialog_runner([&](QWidget *, const QSet<QString> &dismissed) {
            ++opened;
            return dismissed;
        });
        QTest::mouseClick(banner->next_button(), Qt::LeftButton);
        QCOMPARE(banner->current_tip()->id, QStringLiteral("daily_time_budget"));
        QTest::mouseClick(banner, Qt::LeftButton, {}, QPoint(100, banner->height() / 2));
        QCOMPARE(opened, 0);
        QCOMPARE(actions.size(), 1);
        QCOMPARE(actions.at(0).at(0).toString(), QStringLiteral("daily_time_budget"));
    }

    void click_runsTheRealDialogModally_andTellsItsDismissals()
    {
        QWidget window;
        TipBanner *banner = show_in_window(window);
        QSignalSpy dismissed(banner, &TipBanner::tip_dismissed);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        bool saw_dialog = false;
        // Acts inside the dialog's own event loop, once the dialog is up.
        QTimer poll;
        poll.setInterval(10);
        // The click that opens the dialog does not return until the dialog closes, so what happens
        // inside is set up beforehand and driven by this timer, which the dialog's event loop
        // keeps serving.
        connect(&poll, &QTimer::timeout, this, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            // Stopped before any input is sent, so another timeout cannot run these steps a second
            // time.
            poll.stop();
            saw_dialog = modal->objectName() == QLatin1String("TipsDialog") && modal->parentWidget() == &window;
            const auto buttons = modal->findChildren<Md3TextButton *>(QStringLiteral("TipGotItButton"));
            if (!buttons.isEmpty())
                QTest::mouseClick(buttons.first(), Qt::LeftButton);
            // Sent whether or not a button was found, so that the dialog closes and the click that
            // opened it can return.
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        poll.start();
        QTest::mouseClick(banner, Qt::LeftButton, {}, QPoint(80, banner->height() / 2));
        QVERIFY(saw_dialog);
        QCOMPARE(banner->current_tip()->id, QStringLiteral("daily_time_budget"));
        // The first got-it button belongs to build_roadmap. Its dismissal, made in the dialog, is
        // told through the same signal as one made on the banner.
        QCOMPARE(told(dismissed), QStringList{QStringLiteral("build_roadmap")});
    }

    void glyphTicks_moveThePhaseRoundTheCircle()
    {
        // Never shown at this point, so its own timer is not running and only the explicit ticks
        // move the phase.
        TipGlyph glyph;
        QCOMPARE(glyph.phase(), 0.0);
        QCOMPARE(glyph.size(), QSize(36, 36));
        for (int i = 0; i < 70; ++i) // 70 × 0.09 = 6.3 > 2π
            glyph.tick();
        QVERIFY(glyph.phase() >= 0.0 && glyph.phase() < 2 * M_PI);
        // 6.3 less 2π is about 0.0168: the overshoot is carried over, not dropped to zero. The
        // tolerance covers the rounding of 70 additions.
        QVERIFY(qAbs(glyph.phase() - (70 * 0.09 - 2 * M_PI)) < 1e-9);
        // Ticking by hand does not start the timer; showing the glyph does.
        QVERIFY(!glyph.is_animating());
        glyph.show();
        QVERIFY(glyph.is_animating());
        glyph.hide();
        QVERIFY(!glyph.is_animating());
    }

    void homeView_holdsTheBannerFirst_andForwardsTheDismissedTips()
    {
        HomeView view;
        auto *banner = qobject_cast<TipBanner *>(view.tip_banner());
        QVERIFY(banner);
        QCOMPARE(view.layout()->itemAt(0)->widget(), banner);
        view.show();
        // Data for the page, even empty, does not bring the banner up; only the dismissed ids do.
        view.set_data({}, {});
        QVERIFY(banner->isHidden()); // it shows once it knows what was dismissed
        view.set_dismissed_tip_ids({});
        QVERIFY(banner->isVisible());
        QCOMPARE(banner->shown_tips().size(), tips::TIPS().size());

        // Spies on the view, not the banner, so it proves that the view passes the banner's signal
        // on.
        QSignalSpy dismissed(&view, &HomeView::tip_dismissed);
        QTest::mouseClick(banner->dismiss_button(), Qt::LeftButton);
        // The page goes on without the tip at once; the store hears of it through tip_dismissed.
        QCOMPARE(told(dismissed), QStringList{QStringLiteral("build_roadmap")});
        QVERIFY(!ids_of(banner->shown_tips()).contains(QStringLiteral("build_roadmap")));

        // A later set replaces what is shown: with every tip in it, the visible banner hides
        // again.
        view.set_dismissed_tip_ids(all_but({}));
        QVERIFY(banner->isHidden());
    }
};

// The moc include that follows is needed because the Q_OBJECT class is declared in this source
// file and not in a header.
TW_TEST_MAIN(TestTipBanner)
#include "tst_tip_banner.moc"
