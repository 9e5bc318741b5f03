// The Windows and macOS install paths, driven on any machine through the platform
// hooks: the system tools (hdiutil, codesign, the installer) are played by the test,
// while the folders, copies and renames are real.

#include "testsupport.h"

#include "update/update_platform.h"
#include "update/update_service.h"
#include "update/update_verify.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <filesystem>
#include <sys/stat.h>

#include <optional>

// Test columns and QFETCH carry their values in a QVariant, which accepts std::optional<QString>
// only once it is declared as a metatype. The macro has to stand at global scope, ahead of the
// first column that uses the type.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace fs = std::filesystem;

namespace {

// A release newer than this build.
const QString NEWER = QStringLiteral("9.0.0");

fs::path p(const QString &path)
{
    return fs::path(path.toStdString());
}

// Creates missing parent folders first, so a test can name a file deep inside a bundle directly.
// The mode is set after closing and replaces the one from creation, so the umask has no influence
// on it. A short write counts as failure.
bool write_file(const QString &path, const QByteArray &contents, fs::perms perms = fs::perms(0644))
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(contents) != contents.size())
        return false;
    file.close();
    std::error_code error;
    fs::permissions(path.toStdString(), perms, error);
    return !error;
}

// A missing or unreadable file gives empty bytes, just like an empty one. The tests compare
// against non-empty contents, so a missing file fails them.
QByteArray read_all(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hidden and system entries are included so that a leftover dot folder or a dangling link also
// shows up in the comparisons, and so that init() removes them.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// What the macOS tools do, as far as the installer can tell: attaching makes the image's
// files appear at the mount point, detaching makes them go away, codesign answers with
// the exit codes it is given, one per call.
struct MacTools
{
    QString image;               // the image's contents; empty: attaching fails
    QList<int> codesign_answers; // one per codesign call; 1 once they run out
    // Whole command lines in call order, joined by single spaces. The tests cut the mount point
    // out by counting spaces, which relies on temporary paths without spaces.
    QStringList calls;

    // Records the call before deciding its outcome, so a tool that fails is still counted. A
    // program or verb not played here gives 127, the shell's code for a command not found.
    int run(const QString &program, const QStringList &args)
    {
        calls << program + QLatin1Char(' ') + args.join(QLatin1Char(' '));
        std::error_code error;
        if (program == QStringLiteral("hdiutil") && args.value(0) == QStringLiteral("attach")) {
            if (image.isEmpty())
                return 1;
            // The mount point is the second to last argument and the image file the last. Links
            // must be copied as links: followed, the image's /Applications link would pull in the
            // applications of the machine running the test.
            fs::copy(image.toStdString(), args.value(args.size() - 2).toStdString(),
                     fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
            return error ? 1 : 0;
        }
        if (program == QStringLiteral("hdiutil") && args.value(0) == QStringLiteral("detach")) {
            // Only the contents go; the mount folder itself stays. The tests that later expect the
            // folder to be gone therefore prove that the installer removes it.
            for (const QString &entry : entries(args.last()))
                fs::remove_all(p(args.last() + QLatin1Char('/') + entry), error);
            return 0;
        }
        // Answers are used up from the front. With {0, 1} the first check passes and the second
        // fails, and a check beyond the list is refused rather than passed.
        if (program == QStringLiteral("codesign"))
            return codesign_answers.isEmpty() ? 1 : codesign_answers.takeFirst();
        return 127;
    }
};

} // namespace

// Each test starts from the tree init() lays out: an old bundle in a stand-alone applications
// folder and a newer one in the image folder. The test puts its hooks in place, calls the update
// service, then judges the result by what is on disk and by the commands recorded. cleanup() takes
// the hooks away again, since they point into the test's own local variables.
class TestUpdateInstall final : public QObject
{
    Q_OBJECT

private:
    // One folder serves the whole run; init() empties it between tests instead of creating
    // another.
    QTemporaryDir m_root;
    QString m_apps;    // the folder holding the running bundle
    QString m_bundle;  // <apps>/Trailwright.app
    QString m_image;   // what the disk image holds
    QString m_package; // the downloaded file (its bytes do not matter to the tools here)
    // Command lines handed to start_detached. Nothing is really started, but the hook reports
    // success.
    QStringList m_started;

    // The hooks keep the bare tools pointer, so the MacTools object must live as long as they are
    // in use. Without one, every tool run answers 127. The default signer is none, so a Windows
    // test that expects an installer to start must supply its own.
    update_platform::Hooks hooks_for(update_platform::Os os, MacTools *tools = nullptr)
    {
        update_platform::Hooks hooks;
        hooks.os = os;
        hooks.executable_path = m_bundle + QStringLiteral("/Contents/MacOS/trailwright");
        hooks.run = [tools](const QString &program, const QStringList &args) {
            return tools ? tools->run(program, args) : 127;
        };
        hooks.start_detached = [this](const QString &program, const QStringList &args) {
            m_started << program + QLatin1Char(' ') + args.join(QLatin1Char(' '));
            return true;
        };
        hooks.code_signer = [](const QString &) { return std::optional<QString>(); };
        return hooks;
    }

    // Checks the folder listing as well as the executable, so a staging copy or a renamed old
    // bundle left behind also counts as a failure. A failed comparison leaves only this helper;
    // the calling test runs on.
    void expect_old_bundle()
    {
        QCOMPARE(read_all(m_bundle + QStringLiteral("/Contents/MacOS/trailwright")), QByteArray("old build"));
        QCOMPARE(entries(m_apps), QStringList{QStringLiteral("Trailwright.app")});
    }

private Q_SLOTS:
    void init()
    {
        m_started.clear();
        // An APPIMAGE value from the environment or from an earlier row would change how the
        // installation is classified.
        qunsetenv("APPIMAGE");
        QVERIFY(m_root.isValid());
        // remove_all deletes a link itself and not its target, so the image's /Applications link
        // does not lead this cleanup out of the temporary folder.
        for (const QString &entry : entries(m_root.path()))
            fs::remove_all(p(m_root.path() + QLatin1Char('/') + entry));
        m_apps = m_root.filePath(QStringLiteral("Applications"));
        m_bundle = m_apps + QStringLiteral("/Trailwright.app");
        m_image = m_root.filePath(QStringLiteral("image"));
        m_package = m_root.filePath(QStringLiteral("Trailwright-1.0.1.dmg"));
        QVERIFY(write_file(m_bundle + QStringLiteral("/Contents/MacOS/trailwright"), "old build", fs::perms(0755)));
        QVERIFY(write_file(m_package, "disk image"));

        // The new release: an executable, a framework with a relative "Current" link, and
        // the usual link to /Applications beside the bundle.
        const QString app = m_image + QStringLiteral("/Trailwright.app/Contents");
        QVERIFY(write_file(app + QStringLiteral("/MacOS/trailwright"), "new build", fs::perms(0755)));
        QVERIFY(write_file(app + QStringLiteral("/Frameworks/Core.framework/Versions/A/Core"), "lib", fs::perms(0755)));
        // The link stores the bare text "A", which resolves beside the link itself. The copy has
        // to keep that text for the framework to work wherever the bundle is placed.
        fs::create_symlink("A", p(app + QStringLiteral("/Frameworks/Core.framework/Versions/Current")));
        fs::create_symlink("/Applications", p(m_image + QStringLiteral("/Applications")));
    }

    void cleanup() { update_platform::reset_hooks(); }

    void canApplySilently_dependsOnTheInstallation_data()
    {
        QTest::addColumn<int>("os");
        QTest::addColumn<bool>("in_bundle");
        QTest::addColumn<QString>("appimage");
        QTest::addColumn<bool>("expected");
        using update_platform::Os;
        QTest::newRow("windows") << int(Os::Windows) << false << "" << true;
        QTest::newRow("macos bundle") << int(Os::MacOS) << true << "" << true;
        QTest::newRow("macos loose binary") << int(Os::MacOS) << false << "" << false;
        QTest::newRow("linux AppImage") << int(Os::Other) << false << "/opt/T.AppImage" << true;
        QTest::newRow("linux package") << int(Os::Other) << false << "" << false;
    }

    void canApplySilently_dependsOnTheInstallation()
    {
        QFETCH(int, os);
        QFETCH(bool, in_bundle);
        QFETCH(QString, appimage);
        QFETCH(bool, expected);
        auto hooks = hooks_for(static_cast<update_platform::Os>(os));
        // A path outside any .app bundle: on macOS there is then nothing to replace as a whole,
        // while the Windows and Linux rows do not depend on it.
        if (!in_bundle)
            hooks.executable_path = m_root.filePath(QStringLiteral("bin/trailwright"));
        update_platform::set_hooks_for_testing(hooks);
        if (!appimage.isEmpty())
            qputenv("APPIMAGE", appimage.toUtf8());
        QCOMPARE(update_service::can_apply_silently(), expected);
    }

    // The platform's answer, as recorded: a valid signature names its signer, and only
    // our own publisher's installer is started.
    void windows_startsOnlyOurPublishersInstaller_data()
    {
        QTest::addColumn<std::optional<QString>>("signer");
        QTest::addColumn<bool>("signed_installer");
        QTest::newRow("our publisher") << std::optional<QString>(QStringLiteral("Trailwright Test Publisher")) << true;
        QTest::newRow("another trusted publisher")
            << std::optional<QString>(QStringLiteral("Some Other Vendor Ltd")) << false;
        // The trailing space is the only difference. Neither a trimmed comparison nor a prefix
        // match would give the expected refusal, so the signer has to match exactly.
        QTest::newRow("lookalike name") << std::optional<QString>(QStringLiteral("Trailwright Test Publisher "))
                                        << false;
        QTest::newRow("unsigned, revoked or untrusted") << std::optional<QString>() << false;
    }

    void windows_startsOnlyOurPublishersInstaller()
    {
        QFETCH(std::optional<QString>, signer);
        QFETCH(bool, signed_installer);
        auto hooks = hooks_for(update_platform::Os::Windows);
        QString checked;
        hooks.code_signer = [&](const QString &path) {
            checked = path;
            return signer;
        };
        update_platform::set_hooks_for_testing(hooks);

        QCOMPARE(update_service::apply_update(m_package, NEWER), signed_installer);
        // The signer must be asked about the very file that would be started, and asked even when
        // the answer leads to a refusal.
        QCOMPARE(checked, m_package);
        QCOMPARE(m_started, signed_installer ? QStringList{m_package + QStringLiteral(" /S")} : QStringList{});
    }

    void macos_signedBundle_replacesTheRunningBundle()
    {
        // Two passing answers, one for the bundle on the volume and one for its copy. A third
        // check would get 1 and fail the install.
        MacTools tools{m_image, {0, 0}, {}};
        update_platform::set_hooks_for_testing(hooks_for(update_platform::Os::MacOS, &tools));

        QVERIFY(update_service::apply_update(m_package, NEWER));

        QCOMPARE(read_all(m_bundle + QStringLiteral("/Contents/MacOS/trailwright")), QByteArray("new build"));
        const QFileInfo executable(m_bundle + QStringLiteral("/Contents/MacOS/trailwright"));
        // The image's executable has mode 0755, so a copy that dropped the execute bits would be
        // caught here.
        QVERIFY(executable.permissions() & QFileDevice::ExeOther);
        QCOMPARE(
            QString::fromStdString(
                fs::read_symlink(p(m_bundle + QStringLiteral("/Contents/Frameworks/Core.framework/Versions/Current")))
                    .string()),
            QStringLiteral("A"));
        // No staging copy or old bundle is left beside the new one.
        QCOMPARE(entries(m_apps), QStringList{QStringLiteral("Trailwright.app")});

        QCOMPARE(tools.calls.size(), 4);
        const QString attach = tools.calls[0];
        QVERIFY2(attach.startsWith(QStringLiteral("hdiutil attach -nobrowse -quiet -mountpoint ")), qPrintable(attach));
        QVERIFY(attach.endsWith(QLatin1Char(' ') + m_package));
        // Counting from zero, the words are hdiutil, attach, -nobrowse, -quiet, -mountpoint and
        // then the mount point, hence field 5.
        const QString mount = attach.section(QLatin1Char(' '), 5, 5);
        QVERIFY(QFileInfo(mount).fileName().startsWith(QStringLiteral("trailwright-update-")));
        // The bundle is checked on the volume, then the copy about to take its place.
        // Both checks require a Developer ID signature of our own team.
        const QString codesign = QStringLiteral("codesign --verify --deep --strict -R ") +
                                 update_verify::bundle_requirement() + QLatin1Char(' ');
        QVERIFY(update_verify::bundle_requirement().contains(QStringLiteral("\"TWTEST0001\"")));
        QCOMPARE(tools.calls[1], codesign + mount + QStringLiteral("/Trailwright.app"));
        // The copy's exact name is left open. It only has to lie under the applications folder,
        // where moving it into place is a rename within one file system.
        QVERIFY(tools.calls[2].startsWith(codesign + m_apps));
        QCOMPARE(tools.calls[3], QStringLiteral("hdiutil detach -quiet ") + mount);
        QVERIFY(!QFileInfo::exists(mount));
    }

    void macos_failure_detachesAndKeepsTheRunningBundle_data()
    {
        QTest::addColumn<bool>("has_bundle");
        QTest::addColumn<QList<int>>("codesign_answers");
        QTest::addColumn<int>("codesign_calls");
        // The answers would pass, but with no bundle on the volume codesign is never reached,
        // hence 0 calls.
        QTest::newRow("image without a bundle") << false << QList<int>{0, 0} << 0;
        QTest::newRow("bundle signature invalid") << true << QList<int>{1} << 1;
        // The volume's bundle passes and its copy does not, so the refusal comes after copying.
        // This row shows that the staging copy is removed as well.
        QTest::newRow("copied bundle fails the check") << true << QList<int>{0, 1} << 2;
    }

    void macos_failure_detachesAndKeepsTheRunningBundle()
    {
        QFETCH(bool, has_bundle);
        QFETCH(QList<int>, codesign_answers);
        QFETCH(int, codesign_calls);
        if (!has_bundle) {
            fs::remove_all(p(m_image + QStringLiteral("/Trailwright.app")));
            // The image still has contents, so attaching succeeds and the failure comes from the
            // bundle not being found.
            QVERIFY(write_file(m_image + QStringLiteral("/README.txt"), "read me"));
        }
        MacTools tools{m_image, codesign_answers, {}};
        update_platform::set_hooks_for_testing(hooks_for(update_platform::Os::MacOS, &tools));

        QVERIFY(!update_service::apply_update(m_package, NEWER));

        expect_old_bundle();
        QCOMPARE(tools.calls.filter(QStringLiteral("codesign")).size(), codesign_calls);
        // Detaching comes last on the failing paths too; otherwise the volume would stay mounted
        // after a refused update.
        QVERIFY(tools.calls.last().startsWith(QStringLiteral("hdiutil detach -quiet ")));
        const QString mount = tools.calls.first().section(QLatin1Char(' '), 5, 5);
        QCOMPARE(tools.calls.last(), QStringLiteral("hdiutil detach -quiet ") + mount);
        QVERIFY(!QFileInfo::exists(mount));
    }

    void macos_withoutARunningBundleOrMount_changesNothing_data()
    {
        QTest::addColumn<bool>("in_bundle");
        QTest::addColumn<bool>("attach_works");
        QTest::addColumn<int>("calls");
        // Refused before a single tool is run, hence 0 calls.
        QTest::newRow("not running from a bundle") << false << true << 0;
        // The failed attach is the only call: nothing was mounted, so no detach follows.
        QTest::newRow("attach fails") << true << false << 1;
    }

    void macos_withoutARunningBundleOrMount_changesNothing()
    {
        QFETCH(bool, in_bundle);
        QFETCH(bool, attach_works);
        QFETCH(int, calls);
        // An empty image path is what makes the played attach return 1.
        MacTools tools{attach_works ? m_image : QString(), {0, 0}, {}};
        auto hooks = hooks_for(update_platform::Os::MacOS, &tools);
        if (!in_bundle)
            hooks.executable_path = m_root.filePath(QStringLiteral("bin/trailwright"));
        update_platform::set_hooks_for_testing(hooks);

        QVERIFY(!update_service::apply_update(m_package, NEWER));
        expect_old_bundle();
        QCOMPARE(tools.calls.size(), calls);
    }
};

TW_TEST_MAIN(TestUpdateInstall)
#include "tst_update_install.moc"
