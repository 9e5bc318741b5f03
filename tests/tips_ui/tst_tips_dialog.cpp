// The tips dialog. Got-it presses change the card at once and tell the dismissal, for
// the caller to store.
#include "dialogs/tips_dialog.h"
#include "locale_service.h"
#include "string_keys.h"
#include "testsupport.h"
#include "tips_catalogue.h"
#include "widgets/buttons.h"
#include "widgets/dialog_title_bar.h"

#include <QFrame>
#include <QLabel>
#include <QSignalSpy>
#include <QToolButton>

namespace {

// Ids come in catalogue order, so the tests below cover whatever tips the catalogue holds, not a
// fixed list.
QStringList all_ids()
{
    QStringList out;
    for (const Tip &tip : tips::TIPS())
        out.append(tip.id);
    return out;
}

// Reads the labels at the moment of the call, so calling it again after a language switch gives
// the new texts.
QStringList heading_texts(const TipsDialog &dialog)
{
    QStringList out;
    for (QLabel *label : dialog.headings())
        out.append(label->text());
    return out;
}

} // namespace

// Each test builds its own dialog from the set of ids already dismissed. The state they share is
// the locale.
class TestTipsDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this after a failed test too, so the German set in the language test can't
    // reach the tests that compare English headings.
    void cleanup() { locale_service::set_locale(QStringLiteral("en")); }

    void nothingDismissed_everyCardIsNew()
    {
        TipsDialog dialog({});
        dialog.show();
        QCOMPARE(dialog.width(), TipsDialog::WIDTH);
        QCOMPARE(heading_texts(dialog),
                 (QStringList{QStringLiteral("Getting Started"), QStringLiteral("Notifications & Reminders"),
                              QStringLiteral("Sync & Search")}));
        // Each pointer is tested before its visibility, so a missing widget fails with the tip's
        // id as the message and is not dereferenced.
        for (const QString &id : all_ids()) {
            QVERIFY2(dialog.card_for(id) && dialog.card_for(id)->isVisible(), qPrintable(id));
            QVERIFY2(dialog.badge_for(id) && dialog.badge_for(id)->isVisible(), qPrintable(id));
            QVERIFY2(dialog.got_it_for(id) && dialog.got_it_for(id)->isVisible(), qPrintable(id));
            QCOMPARE(dialog.badge_for(id)->text(), locale_service::tr(strings::TIPS_BADGE_NEW));
            QCOMPARE(dialog.got_it_for(id)->text(), locale_service::tr(strings::TIPS_BTN_GOT_IT));
        }
        // Cards follow the catalogue under their headings: 5, 1 and 2.
        QCOMPARE(dialog.findChildren<QFrame *>(QStringLiteral("TipCard")).size(), tips::TIPS().size());
    }

    void everythingDismissed_cardsAndHeadingsStayWithoutBadges()
    {
        // Kept in a named list because the set below needs begin and end of the same container;
        // two calls of all_ids() would give iterators of two different lists.
        const QStringList ids = all_ids();
        TipsDialog dialog(QSet<QString>(ids.begin(), ids.end()));
        dialog.show();
        QCOMPARE(dialog.headings().size(), 3);
        for (const QString &id : ids) {
            QVERIFY(dialog.card_for(id));
            // A tip dismissed before the dialog was built has no badge or button at all, so the
            // accessors give null. One dismissed while the dialog is open keeps both, hidden.
            QVERIFY(!dialog.badge_for(id));
            QVERIFY(!dialog.got_it_for(id));
        }
        // Searching by object name also finds a badge or button that was created but that the
        // accessors don't know.
        QVERIFY(dialog.findChildren<QLabel *>(QStringLiteral("TipNewBadge")).isEmpty());
        QVERIFY(dialog.findChildren<Md3TextButton *>(QStringLiteral("TipGotItButton")).isEmpty());
    }

    void gotIt_hidesBadgeAndButtonAtOnce_andTellsTheDismissal()
    {
        TipsDialog dialog({QStringLiteral("track_progress")});
        // Connected before the click, since a spy records only what is emitted after it was made.
        QSignalSpy dismissed(&dialog, &TipsDialog::tip_dismissed);
        dialog.show();
        const QString id = QStringLiteral("search_everywhere");
        QTest::mouseClick(dialog.got_it_for(id), Qt::LeftButton);
        QVERIFY(dialog.badge_for(id)->isHidden());
        QVERIFY(dialog.got_it_for(id)->isHidden());
        QVERIFY(dialog.card_for(id)->isVisible());
        // Another new tip keeps its badge: the press acts on its own card alone.
        QVERIFY(dialog.badge_for(QStringLiteral("export_progress"))->isVisible());
        // The set holds the id handed in at the start as well as the one just pressed, while the
        // signal carries just the new one.
        QCOMPARE(dialog.dismissed_ids(), (QSet<QString>{QStringLiteral("track_progress"), id}));
        QCOMPARE(dismissed.size(), 1);
        QCOMPARE(dismissed.first().first().toString(), id);
        QVERIFY(dialog.isVisible()); // a reference to browse: it stays open
    }

    void escapeRejects()
    {
        TipsDialog dialog({});
        dialog.show();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!dialog.isVisible());
        // The first dialog is closed by now, so the title bar's close button gets one of its own.
        TipsDialog again({});
        again.show();
        QTest::mouseClick(again.title_bar()->close_button(), Qt::LeftButton);
        QVERIFY(!again.isVisible());
    }

    void languageSwitch_retranslatesEveryText()
    {
        // One tip starts dismissed, so the switch meets both kinds of card: build_roadmap without
        // a badge and repeat_until_ack with one.
        TipsDialog dialog({QStringLiteral("build_roadmap")});
        const QString title_en = dialog.windowTitle();
        const QString body_before = dialog.card_for(QStringLiteral("build_roadmap"))
                                        ->findChild<QLabel *>(QStringLiteral("TipCardBody"))
                                        ->text();
        // No events are processed between this call and the checks, so the open dialog must change
        // its texts within the call.
        locale_service::set_locale(QStringLiteral("de"));
        const QString title_de = locale_service::tr(strings::TIPS_DIALOG_TITLE);
        // Without this, a German text that equals the English one would let the next comparison
        // pass with nothing retranslated.
        QVERIFY(title_de != title_en);
        QCOMPARE(dialog.windowTitle(), title_de);
        QCOMPARE(dialog.title_bar()->_title_lbl->text(), title_de);
        const QString id = QStringLiteral("repeat_until_ack");
        QCOMPARE(dialog.badge_for(id)->text(), locale_service::tr(strings::TIPS_BADGE_NEW));
        QCOMPARE(dialog.got_it_for(id)->text(), locale_service::tr(strings::TIPS_BTN_GOT_IT));
        QVERIFY(dialog.got_it_for(id)->text() != QStringLiteral("Got it"));
        // The tips themselves are translated too.
        QCOMPARE(heading_texts(dialog).first(), locale_service::tr(strings::TIP_CATEGORY_GETTING_STARTED));
        QVERIFY(heading_texts(dialog).first() != QStringLiteral("Getting Started"));
        // The card and its label are looked up again, so the check also holds if the switch
        // replaces them.
        const QString body_de = dialog.card_for(QStringLiteral("build_roadmap"))
                                    ->findChild<QLabel *>(QStringLiteral("TipCardBody"))
                                    ->text();
        QCOMPARE(body_de, locale_service::tr(strings::TIP_BUILD_ROADMAP_BODY));
        QVERIFY(body_de != body_before);
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// here, after the class.
TW_TEST_MAIN(TestTipsDialog)
#include "tst_tips_dialog.moc"
