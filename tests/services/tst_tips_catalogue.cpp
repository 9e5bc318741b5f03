/*
 * Checks how tips are grouped by category and how their texts are typed. The grouping tests run
 * once on the built-in catalogue and once on a small one made here, comparing the ids of each
 * group in order. Groups come back as a sequence of category and tips, so a position in it is part
 * of what is checked. The text test walks over the built-in tips directly, without grouping.
 */
#include "testsupport.h"
#include "tips_catalogue.h"

namespace {

// Keeps the order of the tips, so a comparison of ids also checks how a group is sorted.
QStringList ids(const QList<Tip> &tips)
{
    QStringList out;
    for (const Tip &tip : tips)
        out.append(tip.id);
    return out;
}

} // namespace

class TestTipsCatalogue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void grouping_followsTheCategoryOrder()
    {
        const tips::TipGroups groups = tips::tips_by_category();
        QCOMPARE(groups.size(), size_t(3));
        QCOMPARE(groups[0].first, QStringLiteral("getting_started"));
        QCOMPARE(ids(groups[0].second), (QStringList{"build_roadmap", "daily_time_budget", "track_progress",
                                                     "comprehension_tasks", "keyboard", "shortcuts"}));
        QCOMPARE(groups[1].first, QStringLiteral("notifications"));
        QCOMPARE(ids(groups[1].second), QStringList{"repeat_until_ack"});
        QCOMPARE(groups[2].first, QStringLiteral("sync_search"));
        QCOMPARE(ids(groups[2].second), (QStringList{"search_everywhere", "export_progress"}));
        QCOMPARE(tips::category_heading(QStringLiteral("notifications")), QStringLiteral("Notifications & Reminders"));
    }

    void unlistedCategory_opensAnEntryAtTheEnd_andEmptyCategoriesStay()
    {
        // The unlisted category comes first and again last, around a listed one. The three listed
        // categories still take positions 0 to 2, and "a" and "c" share one new group at position
        // 3.
        const QList<Tip> catalogue{
            {"a", "beta_feature", "A", "a"},
            {"b", "sync_search", "B", "b"},
            {"c", "beta_feature", "C", "c"},
        };
        const tips::TipGroups groups = tips::tips_by_category(catalogue);
        QCOMPARE(groups.size(), size_t(4));
        QVERIFY(groups[0].second.isEmpty());
        QVERIFY(groups[1].second.isEmpty());
        QCOMPARE(ids(groups[2].second), QStringList{"b"});
        QCOMPARE(groups[3].first, QStringLiteral("beta_feature"));
        QCOMPARE(ids(groups[3].second), (QStringList{"a", "c"}));
    }

    // The texts are typed with em dashes and plain apostrophes; a "smart" quote or a
    // hyphen in place of a dash would be a visible typo.
    void texts_useEmDashesAndPlainApostrophes()
    {
        int em_dashes = 0;
        for (const Tip &tip : tips::TIPS()) {
            QVERIFY2(!tip.body.contains(QChar(0x2019)) && !tip.title.contains(QChar(0x2019)), qPrintable(tip.id));
            QVERIFY2(!tip.body.contains(QStringLiteral(" - ")), qPrintable(tip.id));
            em_dashes += tip.body.count(QChar(0x2014));
        }
        // A sum over all bodies: a dash lost or replaced in one tip shows here even when no " - "
        // took its place. Adding a tip with a dash changes the number.
        QCOMPARE(em_dashes, 3);
        // Position 5 counts through the whole catalogue, not within a category, so a tip inserted
        // earlier moves it.
        QCOMPARE(tips::TIPS().at(5).body,
                 QStringLiteral("A notification keeps firing until you open the item and mark it "
                                "done \u2014 it won't just fade away."));
    }
};

TW_TEST_MAIN(TestTipsCatalogue)
#include "tst_tips_catalogue.moc"
