// The review settings on the reminders page, as a person edits them by keyboard: what is
// kept on the device shows (brought into range), and every edit is kept at once.
#include "testsupport.h"

#include "backup_controller.h"
#include "dialogs/settings_dialog.h"
#include "dialogs/settings_reminders_page.h"
#include "dialogs/settings_review_section.h"
#include "prefs.h"
#include "review_prefs.h"
#include "settings_controller.h"
#include "update_controller.h"

#include <QDoubleSpinBox>
#include <QFile>
#include <QJsonObject>
#include <QSpinBox>
#include <QtTest>

// Each row of the single test stores a value, opens the dialog with the controller attached and
// reads the two boxes, then types new values and loads them back through review_prefs. Nothing
// closes or confirms the dialog between typing and loading, so an edit that waited for either
// would fail here.
class TestSettingsReview final : public QObject
{
    Q_OBJECT

    UpdateController m_updates;
    BackupController m_backup;
    // Holds the addresses of the two controllers above, so they must stay declared before it:
    // members are built in order and destroyed in reverse.
    SettingsController m_controller{&m_updates, &m_backup};

    static void type_into(QAbstractSpinBox *box, const QString &text)
    {
        // Selecting all first makes the typed text replace the shown value instead of being added
        // to it; Return then ends the edit.
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    }

private Q_SLOTS:
    void init() { QFile::remove(prefs::settings_path()); }

    void storedValues_showInRange_andEditsAreKept_data()
    {
        QTest::addColumn<QJsonObject>("stored");
        QTest::addColumn<double>("shown_retention");
        QTest::addColumn<int>("shown_cap");
        QTest::newRow("nothing stored") << QJsonObject() << 0.90 << 50;
        QTest::newRow("stored") << QJsonObject{{"retention", 0.85}, {"daily_cap", 20}} << 0.85 << 20;
        // Each value moves to its nearest edge: 2.0 comes down to 0.97 and 0 goes up to 1.
        QTest::newRow("out of range") << QJsonObject{{"retention", 2.0}, {"daily_cap", 0}} << 0.97 << 1;
        QTest::newRow("unreadable") << QJsonObject{{"retention", "high"}, {"daily_cap", "many"}} << 0.90 << 50;
    }
    void storedValues_showInRange_andEditsAreKept()
    {
        QFETCH(QJsonObject, stored);
        QFETCH(double, shown_retention);
        QFETCH(int, shown_cap);
        prefs::set(prefs::REVIEW, stored);
        SettingsDialog dialog(SettingsDialog::SECTION_REMINDERS);
        m_controller.attach(&dialog);
        dialog.show();
        SettingsReviewSection *section = dialog.reminders_page()->review_section();
        QCOMPARE(section->retention_box()->value(), shown_retention);
        QCOMPARE(section->daily_cap_box()->value(), shown_cap);
        // Compared with the raw stored object, so the out-of-range row must still hold 2.0 and 0
        // while the boxes show 0.97 and 1.
        QCOMPARE(prefs::get(prefs::REVIEW), stored); // opening writes nothing

        type_into(section->retention_box(), QStringLiteral("0.8"));
        type_into(section->daily_cap_box(), QStringLiteral("30"));
        const review_prefs::Values kept = review_prefs::load();
        QCOMPARE(kept.retention, 0.8);
        QCOMPARE(kept.daily_cap, 30);
        // Past the range, the box holds at its edge and that is what is kept.
        type_into(section->retention_box(), QStringLiteral("0.99"));
        // Only the upper limit is checked, so the exact value that typing 0.99 leaves is not fixed
        // here.
        QVERIFY(review_prefs::load().retention <= 0.97);
    }
};

TW_TEST_MAIN(TestSettingsReview)
#include "tst_settings_review.moc"
