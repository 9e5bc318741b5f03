// A program installed from the Debian package is never replaced in place: an APPIMAGE
// variable it inherited does not turn it into an AppImage install.
#include "testsupport.h"

#include "update/install_origin.h"
#include "update/update_platform.h"
#include "update/update_service.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// The temporary directory plays the file system: the program lies under usr/bin and the package's
// file list under dpkg. The hooks, the dpkg directory and the APPIMAGE variable hold for the whole
// process, so cleanup() puts them back after each test and each table row.
class TestInstallOrigin final : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Creates missing parent directories and leaves an empty file, emptying one that exists
    // already. The returned path lies inside the temporary directory.
    QString make_file(const QString &name)
    {
        const QString path = m_dir.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        return path;
    }

    // One path per line with a newline after the last, the form dpkg uses for its own lists.
    // make_file() is called for the directory it creates; the file is then opened again for
    // writing.
    void write_dpkg_list(const QStringList &paths)
    {
        QFile list(make_file("dpkg/trailwright.list"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write(paths.join('\n').toUtf8() + '\n');
    }

private Q_SLOTS:
    void cleanup()
    {
        update_platform::reset_hooks();
        install_origin::set_dpkg_info_dir_for_testing({});
        qunsetenv("APPIMAGE");
        // Without this, the list written for one table row would still be there for "no list".
        QDir(m_dir.filePath("dpkg")).removeRecursively();
    }

    void fromPackage_whenDpkgListsTheProgram_data()
    {
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<bool>("from_package");
        // The names with @ are placeholders that the test replaces with paths in the temporary
        // directory.
        QTest::newRow("listed") << QStringList{"/", "/usr", "@program"} << true;
        // A list that exists is not enough: it has to name this very program.
        QTest::newRow("another file listed") << QStringList{"/usr", "@other"} << false;
        // No entries means that no list file is written at all, as on a system without the
        // package.
        QTest::newRow("no list") << QStringList{} << false;
    }

    void fromPackage_whenDpkgListsTheProgram()
    {
        QFETCH(QStringList, listed);
        QFETCH(bool, from_package);
        const QString program = make_file("usr/bin/trailwright");
        const QString other = make_file("usr/bin/other");
        if (!listed.isEmpty()) {
            listed.replaceInStrings("@program", program);
            listed.replaceInStrings("@other", other);
            write_dpkg_list(listed);
        }
        QCOMPARE(install_origin::from_package(program, m_dir.filePath("dpkg")), from_package);
    }

    void packageInstall_withInheritedAppImage_offersTheDownloadPage()
    {
        // Starts from the real hooks and replaces just the system and the program's path, so the
        // result does not depend on where the test itself runs.
        update_platform::Hooks hooks = update_platform::system_hooks();
        hooks.os = update_platform::Os::Other;
        hooks.executable_path = make_file("usr/bin/trailwright");
        update_platform::set_hooks_for_testing(hooks);
        qputenv("APPIMAGE", make_file("Trailwright.AppImage").toUtf8());
        install_origin::set_dpkg_info_dir_for_testing(m_dir.filePath("dpkg"));

        // Not from the package: the AppImage path as before.
        QCOMPARE(update_service::platform_download_key(), QStringLiteral("linux_appimage"));
        QVERIFY(update_service::can_apply_silently());

        // APPIMAGE is still set, and the list is the one thing that has changed. It alone turns
        // the answer from the AppImage to the package, and silent updating off.
        write_dpkg_list({hooks.executable_path});
        install_origin::set_dpkg_info_dir_for_testing(m_dir.filePath("dpkg"));
        QCOMPARE(update_service::platform_download_key(), QStringLiteral("linux_deb"));
        QVERIFY(!update_service::can_apply_silently());
    }
};

TW_TEST_MAIN(TestInstallOrigin)
#include "tst_install_origin.moc"
