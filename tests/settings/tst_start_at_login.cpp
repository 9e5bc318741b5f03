// The start-at-login switch of Settings → Reminders: the autostart entry it writes and
// removes, and how the entry names the program.
#include "testsupport.h"

#include "autostart.h"
#include "backup_controller.h"
#include "dialogs/settings_dialog.h"
#include "dialogs/settings_reminders_page.h"
#include "locale_service.h"
#include "settings_controller.h"
#include "update_controller.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

// Clicks the real checkbox and looks at the autostart file on disk, so the switch is judged by
// what it leaves there. One test writes and removes the entry, one makes writing impossible, and
// the last checks on its own how a program path is quoted for the entry. cleanup() deletes the
// entry, so each test starts with the switch off.
class TestStartAtLogin final : public QObject
{
    Q_OBJECT

    UpdateController m_updates;
    BackupController m_backup;
    SettingsController m_controller{&m_updates, &m_backup};
    std::unique_ptr<SettingsDialog> m_dialog;

    // The returned box belongs to m_dialog and dies with it, so callers must fetch it again after
    // a reset.
    QCheckBox *open()
    {
        m_dialog = std::make_unique<SettingsDialog>(SettingsDialog::SECTION_REMINDERS, std::nullopt, std::nullopt,
                                                    std::nullopt);
        m_controller.attach(m_dialog.get());
        m_dialog->show();
        return m_dialog->reminders_page()->start_at_login_box();
    }

    // Aims 8 pixels from the left edge, where the box itself is drawn. The widget can be wider
    // than its label, and a click in the middle might then hit nothing.
    static void click(QCheckBox *box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); }

private Q_SLOTS:
    void initTestCase() { locale_service::set_locale(QStringLiteral("en")); }

    void cleanup()
    {
        m_dialog.reset();
        QFile::remove(autostart::entry_path());
    }

    void switch_writesAndRemovesTheEntry()
    {
        QCheckBox *box = open();
        QVERIFY(!box->isChecked()); // off by default
        QVERIFY(!QFile::exists(autostart::entry_path()));
        QVERIFY(autostart::entry_path().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME") + "/autostart/"));

        click(box);
        QVERIFY(box->isChecked());
        QFile entry(autostart::entry_path());
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(entry.readAll()).split(QLatin1Char('\n'));
        QCOMPARE(lines.first(), QStringLiteral("[Desktop Entry]"));
        QVERIFY(lines.contains(QStringLiteral("Type=Application")));
        // The option follows the quoted path as a separate argument; inside the quotes it would
        // become part of the file name.
        QVERIFY(
            lines.contains("Exec=" + autostart::exec_argument(QCoreApplication::applicationFilePath()) + " --hidden"));

        // Opened again, the dialog shows the entry as it is on disk.
        m_dialog.reset();
        box = open();
        QVERIFY(box->isChecked());
        click(box);
        QVERIFY(!box->isChecked());
        QVERIFY(!QFile::exists(autostart::entry_path()));
    }

    void entryThatCannotBeWritten_switchFallsBack()
    {
        // A file where the autostart folder should be: nothing can be written below it.
        const QString folder = QFileInfo(autostart::entry_path()).absolutePath();
        // The folder has to go with all its content before a file can take its name; the next line
        // makes sure its parent exists.
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QCheckBox *box = open();
        // Has to be set up before the click. It also makes the warning compulsory, as the test
        // fails if the message never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("The autostart entry .* could not be written"));
        click(box);
        // The click alone would have switched the box on, so being off shows that the failed write
        // turned it back.
        QVERIFY(!box->isChecked());
        // cleanup() removes only the entry, so the blocking file must go here or later writes
        // would fail as well.
        QFile::remove(folder);
    }

    void execArgument_quotesAndEscapes_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain") << "/usr/bin/trailwright"
                               << "/usr/bin/trailwright";
        QTest::newRow("space") << "/opt/My Apps/trailwright"
                               << "\"/opt/My Apps/trailwright\"";
        // A percent sign is doubled but needs no quotes, unlike the space above.
        QTest::newRow("percent") << "/opt/100%/trailwright"
                                 << "/opt/100%%/trailwright";
        // Two layers of escaping apply. Quoting puts one backslash before the dollar and the inner
        // quote, and the entry's string rules double it, so the file holds two before each.
        QTest::newRow("dollar and quote") << "/opt/$a\"b/t"
                                          << "\"/opt/\\\\$a\\\\\"b/t\"";
        // The same two layers turn one backslash into two and then four; the literal here spells
        // those four as eight.
        QTest::newRow("backslash") << "/opt/a\\b"
                                   << "\"/opt/a\\\\\\\\b\"";
    }

    void execArgument_quotesAndEscapes()
    {
        QFETCH(QString, argument);
        QFETCH(QString, written);
        QCOMPARE(autostart::exec_argument(argument), written);
    }
};

TW_TEST_MAIN(TestStartAtLogin)
#include "tst_start_at_login.moc"
