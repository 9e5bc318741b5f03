// Settings → Updates names the folder of the log a bug report wants, and its button makes
// that folder when missing and opens it in the desktop's file manager.
#include "testsupport.h"
#include "url_recorder.h"

#include "backup_controller.h"
#include "dialogs/settings_dialog.h"
#include "dialogs/settings_updates_page.h"
#include "locale_service.h"
#include "settings_controller.h"
#include "update_controller.h"
#include "widgets/buttons.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>

#include <sys/stat.h>

// Clicks the button in a real dialog while a recorder stands in for the desktop's file manager, so
// nothing is opened on the machine running the test. The log folder is moved into a temporary
// directory through the environment, and the test then checks the recorded URL, the folder on disk
// and the texts in two languages.
class TestSettingsLogFolder final : public QObject
{
    Q_OBJECT

    UrlRecorder m_file_manager;
    UpdateController m_updates;
    BackupController m_backup;
    SettingsController m_controller{&m_updates, &m_backup};

private Q_SLOTS:
    // From here on QDesktopServices::openUrl hands file URLs to the recorder's slot, found by its
    // name "open".
    void initTestCase() { QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_file_manager, "open"); }
    // Must happen while the recorder still exists, as the handler is a plain pointer to it.
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    void cleanup() { locale_service::set_locale(QStringLiteral("en")); }

    void openLogFolder_makesTheFolderAndOpensIt()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("state/trailwright");
        // Neither "state" nor the folder inside it exists yet, so the button has to create both
        // levels.
        qputenv("XDG_STATE_HOME", QFile::encodeName(dir.filePath("state")));
        // A failing check returns from the test at once; the guard clears the variable on that
        // path too.
        const auto unset = qScopeGuard([] { qunsetenv("XDG_STATE_HOME"); });
        locale_service::set_locale(QStringLiteral("en"));

        SettingsDialog dialog(SettingsDialog::SECTION_UPDATES);
        m_controller.attach(&dialog);
        dialog.show();
        SettingsUpdatesPage *page = dialog.updates_page();
        QLabel *note = page->findChild<QLabel *>(QStringLiteral("LogFolderNote"));
        auto *button = page->findChild<Md3FilledTonalButton *>(QStringLiteral("OpenLogFolderButton"));
        QVERIFY(note && button);
        QVERIFY(note->isVisible());
        QVERIFY2(note->text().contains(folder), qPrintable(note->text()));
        QCOMPARE(button->text(), QStringLiteral("Open log folder"));
        QVERIFY(button->isVisible());
        QVERIFY(!QFileInfo::exists(folder));

        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(m_file_manager.opened, QList<QUrl>{QUrl::fromLocalFile(folder)});
        QVERIFY(QFileInfo(folder).isDir());
        struct stat info = {};
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &info), 0);
        // The mask drops the file type bits: a directory with mode 040700 gives 0700.
        QCOMPARE(info.st_mode & 0777, mode_t(0700)); // the log is the user's alone

        // In another language the open dialog says the same in it, the folder unchanged.
        locale_service::set_locale(QStringLiteral("de"));
        QCOMPARE(button->text(), QStringLiteral("Protokollordner öffnen"));
        QVERIFY(note->text().contains(folder));
        QVERIFY(note->text().startsWith(QStringLiteral("Wenn du ein Problem meldest")));
    }
};

TW_TEST_MAIN(TestSettingsLogFolder)
#include "tst_settings_log_folder.moc"
