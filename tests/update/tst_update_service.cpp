// Checking for, downloading and installing an update against a real HTTP update host,
// with packages signed by a key of the test's own.

#include "fakes/fake_update_host.h"
#include "signing_key.h"
#include "testsupport.h"
#include "url_recorder.h"

#include "app_version.h"
#include "update/update_apply.h"
#include "update/update_platform.h"
#include "update/update_service.h"
#include "update/update_verify.h"

#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/stat.h>

#include <optional>

using namespace std::chrono_literals;

namespace {

// Releases counted from this build's version, so that a new project(VERSION) leaves every
// case meaning what it says.
const QString THIS_RELEASE = QString::fromLatin1(app_version::TEXT);

// Adds to the last dot-separated part only: with THIS_RELEASE at "1.0.0", later_release(2) gives
// "1.0.2". The last part has to be a plain number, because toInt() turns anything else into 0.
// Nothing carries over, so "1.0.9" becomes "1.0.10".
QString later_release(int patches)
{
    QStringList parts = THIS_RELEASE.split(QLatin1Char('.'));
    parts.last() = QString::number(parts.last().toInt() + patches);
    return parts.join(QLatin1Char('.'));
}

// Must stay below THIS_RELEASE. Objects at namespace scope in one file are initialised in the
// order they are written, and later_release() reads that constant.
const QString NEXT_RELEASE = later_release(1);

// The JSON is pasted together as text, not built with QJsonObject. `rest` goes in unquoted and
// unescaped, so it has to be complete `"key": value` text without a leading comma; the comma is
// added here.
QByteArray answer_of(const QString &version, const QByteArray &rest = {})
{
    QByteArray answer = "{\"version\": \"" + version.toLatin1() + "\"";
    if (!rest.isEmpty())
        answer += ", " + rest;
    return answer + "}";
}

// The 1.0.1 in this name is plain text and does not follow NEXT_RELEASE. The version being
// installed travels separately, in UpdateResult and in the argument of apply_update().
const QString PACKAGE_PATH = QStringLiteral("/releases/Trailwright-1.0.1-x86_64.AppImage");
const QString SIGNATURE_PATH = PACKAGE_PATH + QStringLiteral(".sig");
// Shares no content with m_package, so comparing the AppImage with one or the other tells whether
// it was replaced.
const QByteArray INSTALLED = "#!/bin/sh\necho 'the installed 1.0.0 build'\n";

// A file that is missing or can't be opened reads as empty, so a comparison with non-empty
// expected bytes fails in the ordinary way.
QByteArray read_all(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A short write counts as failure. The mode is set with chmod() after writing because the mode of
// a newly created file depends on the umask, and the cases compare exact modes.
bool write_file(const QString &path, const QByteArray &contents, mode_t mode)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(contents) != contents.size())
        return false;
    file.close();
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// Gives 0 when stat() fails, which matches neither 0644 nor 0755, so a missing file fails the mode
// comparisons.
mode_t mode_of(const QString &path)
{
    struct stat info
    {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    // Drops the file type and keeps the permission, setuid, setgid and sticky bits: a regular
    // file's 0100644 becomes 0644.
    return info.st_mode & 07777;
}

// Offers a package for each platform at once, so the caller of check() can tell from the chosen
// address which key was read. The .invalid domain is reserved and never resolves; only the
// AppImage address can be made to lead to the fake host.
QByteArray version_answer(const QString &version, const QString &appimage_url)
{
    const QJsonObject urls{{QStringLiteral("linux_appimage"), appimage_url},
                           {QStringLiteral("linux_deb"), QStringLiteral("https://example.invalid/t.deb")},
                           {QStringLiteral("windows"), QStringLiteral("https://example.invalid/t.exe")},
                           {QStringLiteral("macos"), QStringLiteral("https://example.invalid/t.dmg")}};
    return QJsonDocument(QJsonObject{{QStringLiteral("version"), version},
                                     {QStringLiteral("release_notes"), QStringLiteral("Faster start.")},
                                     {QStringLiteral("download_urls"), urls}})
        .toJson();
}

// An IPv4 address of this machine other than loopback, or nothing.
QString non_loopback_address()
{
    ifaddrs *list = nullptr;
    // Failure gives the same empty string as a machine with nothing but loopback, and the caller
    // skips its test on either.
    if (::getifaddrs(&list) != 0)
        return {};
    QString found;
    // Stops at the first address found. An entry whose address can't be turned into text leaves
    // `found` empty, and the search goes on.
    for (ifaddrs *entry = list; entry && found.isEmpty(); entry = entry->ifa_next) {
        // An interface may be listed without an address, so the null check has to come before
        // sa_family is read.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || (entry->ifa_flags & IFF_LOOPBACK) ||
            !(entry->ifa_flags & IFF_UP))
            continue;
        char text[INET_ADDRSTRLEN] = {};
        if (::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in *>(entry->ifa_addr)->sin_addr, text, sizeof text))
            found = QString::fromLatin1(text);
    }
    ::freeifaddrs(list);
    return found;
}

} // namespace

// The host, key and package are shared by all cases. init() resets the environment variable,
// hooks, wait and limits between them but leaves m_host alone, so a case must publish or remove
// the host files its result depends on.
class TestUpdateService final : public QObject
{
    Q_OBJECT

private:
    FakeUpdateHost m_host;
    // initTestCase() registers the public half as the trusted key, so what this object signs
    // verifies, while a signature from a fresh SigningKey does not.
    SigningKey m_key;
    QByteArray m_package; // a real executable, so the transfer is binary and several MB
    // Optional so that emplace() can drop the previous folder, deleting it from disk, and start
    // the next case with an empty one.
    std::optional<QTemporaryDir> m_install_dir;
    // Kept apart from the APPIMAGE variable, so the file can still be examined after a case has
    // unset that variable.
    QString m_appimage;

    // The installed AppImage (old bytes, mode 0644) and the host offering the next release.
    void install_old_build_and_publish(bool with_signature)
    {
        m_install_dir.emplace();
        m_appimage = m_install_dir->filePath(QStringLiteral("Trailwright.AppImage"));
        // Mode 0644 is deliberately not the 0755 of a finished update, so the mode also shows
        // whether the file was replaced.
        QVERIFY(write_file(m_appimage, INSTALLED, 0644));
        qputenv("APPIMAGE", QFile::encodeName(m_appimage));
        m_host.set_file(PACKAGE_PATH, m_package);
        // apply_releaseSignatures() publishes a .sig2 for this same path. If one stayed on the
        // host, a later case meant to run without a signature would find it.
        m_host.remove_file(PACKAGE_PATH + QStringLiteral(".sig2"));
        if (with_signature)
            m_host.set_file(SIGNATURE_PATH, m_key.sign(m_package));
        else
            m_host.remove_file(SIGNATURE_PATH);
        // A query string must neither reach the file name nor break the signature address.
        m_host.set_version_answer(
            version_answer(NEXT_RELEASE, m_host.url(PACKAGE_PATH) + QStringLiteral("?channel=stable")));
    }

    // Checks content, mode and folder listing, since a refused update could leave the bytes alone
    // and still change permissions or drop a staging file. A failing check returns from this
    // helper only, though the running test is still marked as failed; call it last.
    void expect_installed_untouched()
    {
        QCOMPARE(read_all(m_appimage), INSTALLED);
        QCOMPARE(mode_of(m_appimage), mode_t(0644));
        // QDir::Hidden is needed to see leftovers whose names start with a dot.
        QCOMPARE(QDir(m_install_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("Trailwright.AppImage")});
    }

private Q_SLOTS:
    // Runs once, before the first case. The endpoint is passed through the environment, so check()
    // needs no address from the cases.
    void initTestCase()
    {
        QVERIFY(m_host.is_running());
        qputenv(update_service::ENDPOINT_ENV, m_host.version_url().toUtf8());
        update_verify::set_trusted_public_key_for_testing(m_key.raw_public_key());
        m_package = read_all(QCoreApplication::applicationFilePath());
        // An unreadable executable would come back as empty bytes. The cases that flip a middle
        // byte or set a limit one byte below the size need a real package.
        QVERIFY(m_package.size() > 100000);
    }

    // Runs before each test function and again before each data row, so a row can change these
    // settings without restoring them. The endpoint variable is not reset here; cases that change
    // it must put it back themselves.
    void init()
    {
        qunsetenv("APPIMAGE");
        update_platform::reset_hooks();
        update_service::set_network_wait(update_service::DEFAULT_NETWORK_WAIT);
        update_service::set_download_limits(update_service::DEFAULT_MAX_PACKAGE_BYTES,
                                            update_service::DEFAULT_MAX_DOWNLOAD_TIME);
    }

    void compareVersions_followsReleaseNumberRules_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("expected"); // -2: not comparable
        // Parts compare as numbers: as text, "1.10.0" would sort before "1.9.0".
        QTest::newRow("minor 10 after 9") << "1.10.0"
                                          << "1.9.0" << 1;
        QTest::newRow("missing parts are zero") << "1.0"
                                                << "1.0.0" << 0;
        QTest::newRow("patch") << "1.0.0"
                               << "1.0.1" << -1;
        QTest::newRow("leading v") << "v2"
                                   << "1.99.99" << 1;
        QTest::newRow("letters") << "abc"
                                 << "1.0.0" << -2;
        // A suffix makes the whole version not comparable; it is not stripped to give 1.1.0, which
        // would have been newer.
        QTest::newRow("pre-release suffix") << "1.1.0-beta"
                                            << "1.0.0" << -2;
        QTest::newRow("empty part") << "1..0"
                                    << "1.0.0" << -2;
        QTest::newRow("empty") << ""
                               << "1.0.0" << -2;
    }

    void compareVersions_followsReleaseNumberRules()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, expected);
        const auto order = update_service::compare_versions(a, b);
        // An empty result is folded into -2, which can't be mistaken for the -1, 0 or 1 of a real
        // comparison.
        QCOMPARE(order.value_or(-2), expected);
    }

    // `answered` tells a usable answer from none at all. An answer naming the same or an older
    // version is still answered, with `available` false and its download address filled in.
    void check_readsTheHostsAnswer_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<bool>("available");
        QTest::addColumn<QString>("download_url");
        // Both Linux packages are offered. init() has unset APPIMAGE, so the .deb address is the
        // one expected, even though both keys are present.
        const QByteArray urls = "\"download_urls\": {\"linux_deb\": \"https://h.test/t.deb\", \"linux_appimage\": "
                                "\"https://h.test/t.AppImage\"}";
        QTest::newRow("same version") << answer_of(THIS_RELEASE, urls) << 200 << true << false
                                      << "https://h.test/t.deb";
        QTest::newRow("newer patch") << answer_of(NEXT_RELEASE, urls) << 200 << true << true << "https://h.test/t.deb";
        QTest::newRow("older") << QByteArray("{\"version\": \"0.9\", " + urls + "}") << 200 << true << false
                               << "https://h.test/t.deb";
        // A release without an address for this platform is still reported as available, with an
        // empty download_url. Callers must be ready for that pair.
        QTest::newRow("no download_urls") << answer_of(NEXT_RELEASE) << 200 << true << true << "";
        QTest::newRow("no key for this platform")
            << answer_of(NEXT_RELEASE, "\"download_urls\": {\"macos\": \"https://h.test/t.dmg\"}") << 200 << true
            << true << "";
        QTest::newRow("version not a release number")
            << QByteArray("{\"version\": \"abc\"}") << 200 << false << false << "";
        QTest::newRow("version missing") << QByteArray("{\"release_notes\": \"x\"}") << 200 << false << false << "";
        QTest::newRow("version not text") << QByteArray("{\"version\": 2}") << 200 << false << false << "";
        // The version is valid here, so the array in place of an object is the only reason to
        // reject the answer.
        QTest::newRow("download_urls not an object")
            << QByteArray("{\"version\": \"2.0\", \"download_urls\": []}") << 200 << false << false << "";
        QTest::newRow("not JSON") << QByteArray("<html>maintenance</html>") << 200 << false << false << "";
        QTest::newRow("JSON array") << QByteArray("[]") << 200 << false << false << "";
        // The body alone would announce a newer release; the 503 status is what makes it no
        // answer.
        QTest::newRow("server error") << QByteArray("{\"version\": \"9.0.0\"}") << 503 << false << false << "";
    }

    void check_readsTheHostsAnswer()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(bool, answered);
        QFETCH(bool, available);
        QFETCH(QString, download_url);
        m_host.set_version_answer(body, status);

        const auto result = update_service::check();
        QCOMPARE(result.has_value(), answered);
        // Rows without an answer end here, because reading through an empty optional is undefined.
        if (!answered)
            return;
        QCOMPARE(result->available, available);
        QCOMPARE(result->download_url, download_url);
    }

    void check_choosesThePackageForThisInstallation_data()
    {
        QTest::addColumn<int>("os");
        QTest::addColumn<QString>("appimage");
        QTest::addColumn<QString>("expected");
        using update_platform::Os;
        QTest::newRow("linux package") << int(Os::Other) << ""
                                       << "https://example.invalid/t.deb";
        QTest::newRow("linux AppImage") << int(Os::Other) << "/opt/T.AppImage"
                                        << "https://h.test/T.AppImage";
        // APPIMAGE is set here as well, to show that it counts only when the system is neither
        // Windows nor macOS.
        QTest::newRow("windows") << int(Os::Windows) << "/opt/T.AppImage"
                                 << "https://example.invalid/t.exe";
        QTest::newRow("macos") << int(Os::MacOS) << ""
                               << "https://example.invalid/t.dmg";
    }

    void check_choosesThePackageForThisInstallation()
    {
        QFETCH(int, os);
        QFETCH(QString, appimage);
        QFETCH(QString, expected);
        // Starts from the real hooks and replaces only `os`, so the rest behaves as usual. init()
        // undoes this before the next row.
        auto hooks = update_platform::system_hooks();
        hooks.os = static_cast<update_platform::Os>(os);
        update_platform::set_hooks_for_testing(hooks);
        if (!appimage.isEmpty())
            qputenv("APPIMAGE", appimage.toUtf8());
        m_host.set_version_answer(version_answer(QStringLiteral("1.2.0"), QStringLiteral("https://h.test/T.AppImage")));

        const auto result = update_service::check();
        QVERIFY(result);
        QCOMPARE(result->version, QStringLiteral("1.2.0"));
        QCOMPARE(result->release_notes, QStringLiteral("Faster start."));
        QCOMPARE(result->download_url, expected);
    }

    void check_stalledHost_givesNothingWithinTheWait()
    {
        // Cuts the wait to 300 ms so the case finishes quickly; init() restores the default.
        update_service::set_network_wait(300ms);
        m_host.set_version_answer("{\"version\": \"9.0.0\"}");
        m_host.set_stalled(QString::fromLatin1(FakeUpdateHost::VERSION_PATH), true);
        QElapsedTimer timer;
        timer.start();
        const auto result = update_service::check();
        // Taken before the stall is lifted, so only check() is timed.
        const qint64 elapsed = timer.elapsed();
        // Lifted before the checks, since a failing QVERIFY returns at once and would leave the
        // host stalled for the cases after it.
        m_host.set_stalled(QString::fromLatin1(FakeUpdateHost::VERSION_PATH), false);
        QVERIFY(!result);
        // The bound is far above the 300 ms wait, leaving room for a slow machine while still
        // catching a wait that ignores the setting.
        QVERIFY2(elapsed < 5000, qPrintable(QString::number(elapsed)));
    }

    void check_unreachableHost_givesNothing()
    {
        // Port 1 on loopback normally has no listener, so the connection is refused at once and no
        // timeout is involved. The endpoint is restored before the check, which may return early.
        qputenv(update_service::ENDPOINT_ENV, "http://127.0.0.1:1/api/version");
        const auto result = update_service::check();
        qputenv(update_service::ENDPOINT_ENV, m_host.version_url().toUtf8());
        QVERIFY(!result);
    }

    void downloadFileName_keepsOnlyASafeName_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        QTest::newRow("query and fragment") << "https://h.test/r/Trailwright.AppImage?token=x#top"
                                            << "Trailwright.AppImage";
        // With no usable last part in the path, the name falls back to "trailwright-" and the
        // version given by the caller.
        QTest::newRow("ends in slash") << "https://h.test/r/"
                                       << "trailwright-1.0.1";
        QTest::newRow("dot dot") << "https://h.test/r/.."
                                 << "trailwright-1.0.1";
        QTest::newRow("encoded dot dot") << "https://h.test/r/%2E%2E"
                                         << "trailwright-1.0.1";
        // Decoding comes before splitting: this reads as "../../.bashrc", of which only the last
        // part is kept. Splitting first would let the encoded slashes through into the name.
        QTest::newRow("encoded slashes") << "https://h.test/r/..%2F..%2F.bashrc"
                                         << ".bashrc";
        // Backslashes separate folders here too, on every platform, so "..\..\setup.exe" is cut
        // down to its last part.
        QTest::newRow("encoded backslashes") << "https://h.test/r/..%5C..%5Csetup.exe"
                                             << "setup.exe";
        // Decodes to "a:b*<>.dmg". Each of the four reserved characters becomes one underscore,
        // giving "a_b___.dmg".
        QTest::newRow("reserved characters") << "https://h.test/r/a%3Ab%2A%3C%3E.dmg"
                                             << "a_b___.dmg";
        // The newline and the null character are removed, not replaced, unlike the reserved
        // characters above.
        QTest::newRow("control characters") << "https://h.test/r/a%0A%00b.deb"
                                            << "ab.deb";
        QTest::newRow("only dots") << "https://h.test/r/..."
                                   << "trailwright-1.0.1";
    }

    void downloadFileName_keepsOnlyASafeName()
    {
        QFETCH(QString, url);
        QFETCH(QString, expected);
        QCOMPARE(update_service::download_file_name(url, QStringLiteral("1.0.1")), expected);
    }

    void download_addressEndingInSlash_isSavedAsTrailwrightAndVersion()
    {
        QTemporaryDir dest;
        m_host.set_file(QStringLiteral("/latest/"), "package bytes");
        // Replaces whatever an earlier attempt left under the same name.
        QVERIFY(write_file(dest.filePath(QStringLiteral("trailwright-1.0.1")), "stale", 0644));

        const auto path = update_service::download_update(
            UpdateResult{true, QStringLiteral("1.0.1"), m_host.url(QStringLiteral("/latest/")), {}}, dest.path());
        QVERIFY(path);
        QCOMPARE(*path, dest.filePath(QStringLiteral("trailwright-1.0.1")));
        QCOMPARE(read_all(*path), QByteArray("package bytes"));
    }

    void download_intoTheDefaultFolder_data()
    {
        QTest::addColumn<bool>("planted_link");
        QTest::newRow("own folder") << false;
        QTest::newRow("link planted in its place") << true;
    }

    // No destination is passed, so the download picks its own folder below the system's temporary
    // one. TMPDIR points that at a fresh folder, where a link can be placed under the expected
    // name beforehand.
    void download_intoTheDefaultFolder()
    {
        QFETCH(bool, planted_link);
        QTemporaryDir temp;
        QTemporaryDir elsewhere;
        const QString folder = QDir(temp.path()).filePath(QStringLiteral("trailwright-update"));
        if (planted_link)
            QVERIFY(QFile::link(elsewhere.path(), folder));
        const QByteArray old_tmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
        m_host.set_file(QStringLiteral("/r/t.deb"), "deb");
        const auto path = update_service::download_update(
            UpdateResult{true, QStringLiteral("1.0.1"), m_host.url(QStringLiteral("/r/t.deb")), {}});
        // Restored before the first check, as a failing one would skip the restore and leave later
        // cases with a deleted temporary folder.
        qputenv("TMPDIR", old_tmp);
        QVERIFY(path);
        QCOMPARE(read_all(*path), QByteArray("deb"));
        if (planted_link) {
            // Nothing is written through the link; the package lands in a folder of our own.
            QVERIFY(QDir(elsewhere.path()).isEmpty());
            // absolutePath() is the folder holding the package. With "trailwright-update" taken by
            // the link, the name used instead has to begin with "trailwright-update-".
            QVERIFY(QFileInfo(*path).absolutePath().startsWith(folder + QLatin1Char('-')));
        } else {
            QCOMPARE(*path, folder + QStringLiteral("/t.deb"));
        }
    }

    void download_failure_givesNothingAndLeavesNoFile_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("no address") << QString();
        QTest::newRow("missing on the host") << m_host.url(QStringLiteral("/r/gone.deb"));
        // Names a file that a Unix machine normally has, so the refusal comes from the scheme and
        // not from a missing file.
        QTest::newRow("not http") << QStringLiteral("file:///etc/passwd");
    }

    void download_failure_givesNothingAndLeavesNoFile()
    {
        QFETCH(QString, url);
        QTemporaryDir dest;
        const auto path =
            update_service::download_update(UpdateResult{true, QStringLiteral("1.0.1"), url, {}}, dest.path());
        QVERIFY(!path);
        QVERIFY(QDir(dest.path()).isEmpty());
    }

    // Goes the whole way: check() supplies the address, download_update() saves the package, and
    // apply_update() swaps it in. The other apply cases build their UpdateResult by hand.
    void apply_signedAppImage_replacesTheInstalledFileWithMode0755()
    {
        install_old_build_and_publish(true);
        QVERIFY(update_service::can_apply_silently());

        const auto result = update_service::check();
        QVERIFY(result && result->available);
        QTemporaryDir downloads;
        const auto path = update_service::download_update(*result, downloads.path());
        QVERIFY(path);
        QCOMPARE(QFileInfo(*path).fileName(), QStringLiteral("Trailwright-1.0.1-x86_64.AppImage"));
        // The signature is requested by download_update() itself, once. The address from check()
        // ends in "?channel=stable", so ".sig" has to be added to the path and not to the end of
        // the whole address.
        QCOMPARE(m_host.hits(SIGNATURE_PATH), 1);

        // Only the package path and version are passed; the signature is read from the file that
        // the download saved beside the package.
        QVERIFY(update_service::apply_update(*path, NEXT_RELEASE));
        QCOMPARE(read_all(m_appimage), m_package);
        // The old file was 0644, so the executable bits come from the update and are not carried
        // over.
        QCOMPARE(mode_of(m_appimage), mode_t(0755));
        // Nothing of the staging copy is left beside the AppImage.
        QCOMPARE(QDir(m_install_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("Trailwright.AppImage")});
    }

    void apply_unverifiedAppImage_leavesTheInstalledFileUntouched_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("tampered package") << "tampered";
        QTest::newRow("missing signature") << "missing";
        QTest::newRow("signed with another key") << "other key";
        QTest::newRow("truncated signature") << "truncated";
        QTest::newRow("stale signature of an earlier download") << "stale";
    }

    void apply_unverifiedAppImage_leavesTheInstalledFileUntouched()
    {
        QFETCH(QString, fault);
        // For "missing" and "stale" the host has no signature at all. The other rows download a
        // good pair first and damage one half on disk, so it is apply_update() that must notice.
        install_old_build_and_publish(fault != QStringLiteral("missing") && fault != QStringLiteral("stale"));
        QTemporaryDir downloads;
        const UpdateResult result{true, NEXT_RELEASE, m_host.url(PACKAGE_PATH), {}};
        const QString saved = downloads.filePath(QFileInfo(PACKAGE_PATH).fileName());
        // This signature is genuine and matches the package, so it would verify. Only its removal
        // by the download keeps the update from being installed.
        if (fault == QStringLiteral("stale"))
            QVERIFY(write_file(saved + QStringLiteral(".sig"), m_key.sign(m_package), 0644));

        const auto path = update_service::download_update(result, downloads.path());
        QVERIFY(path);
        QCOMPARE(*path, saved);
        if (fault == QStringLiteral("tampered")) {
            QByteArray changed = m_package;
            // Flips a single bit in the middle; the size stays the same, so only the signature
            // check can tell.
            changed[changed.size() / 2] = char(changed[changed.size() / 2] ^ 0x01);
            QVERIFY(write_file(*path, changed, 0644));
        } else if (fault == QStringLiteral("other key")) {
            // Well formed and made over the right bytes, but by a temporary key whose public half
            // was never registered as trusted.
            QVERIFY(write_file(*path + QStringLiteral(".sig"), SigningKey().sign(m_package), 0644));
        } else if (fault == QStringLiteral("truncated")) {
            QVERIFY(write_file(*path + QStringLiteral(".sig"), m_key.sign(m_package).left(63), 0644));
        } else if (fault == QStringLiteral("stale")) {
            // The host publishes no signature this time; the earlier one must not vouch for it.
            QVERIFY(!QFile::exists(*path + QStringLiteral(".sig")));
        }

        QVERIFY(!update_service::apply_update(*path, NEXT_RELEASE));
        expect_installed_untouched();
    }

    void apply_withoutAppImage_refuses()
    {
        install_old_build_and_publish(true);
        QTemporaryDir downloads;
        const auto path = update_service::download_update(
            UpdateResult{true, NEXT_RELEASE, m_host.url(PACKAGE_PATH), {}}, downloads.path());
        QVERIFY(path);
        // Unset only after a signed download has succeeded, so the missing variable is the one
        // reason left for the refusal.
        qunsetenv("APPIMAGE");

        QVERIFY(!update_service::can_apply_silently());
        QVERIFY(!update_service::apply_update(*path, NEXT_RELEASE));
        expect_installed_untouched();
    }

    // The manifest signature binds the package to its version; the package-only form of
    // today's releases still counts, but never against a manifest signature that fails.
    void apply_releaseSignatures_data()
    {
        QTest::addColumn<QString>("manifest_for");   // the version .sig2 names; empty: none
        QTest::addColumn<bool>("package_signature"); // a valid .sig
        QTest::addColumn<QString>("offered");        // the version being installed
        QTest::addColumn<bool>("installs");
        QTest::newRow("release signature") << NEXT_RELEASE << false << NEXT_RELEASE << true;
        QTest::newRow("both forms") << NEXT_RELEASE << true << NEXT_RELEASE << true;
        QTest::newRow("package signature only") << "" << true << NEXT_RELEASE << true;
        // The manifest signature is valid but names a version two patches ahead, while the next
        // one is offered. The good .sig beside it must not rescue the install.
        QTest::newRow("signed as another release") << later_release(2) << true << NEXT_RELEASE << false;
        // A genuine signature for 0.9.0 can't be passed off as the next release, because the
        // offered version is compared with the signed one.
        QTest::newRow("older release offered as newer") << "0.9.0" << false << NEXT_RELEASE << false;
        // Both signatures are valid and name the offered version; it is refused only because it
        // equals the running one.
        QTest::newRow("signed release, not newer than this") << THIS_RELEASE << true << THIS_RELEASE << false;
    }
    void apply_releaseSignatures()
    {
        QFETCH(QString, manifest_for);
        QFETCH(bool, package_signature);
        QFETCH(QString, offered);
        QFETCH(bool, installs);
        install_old_build_and_publish(package_signature);
        // What is signed for .sig2 is the manifest made from version and package together, whereas
        // .sig covers the package bytes alone.
        if (manifest_for.isEmpty())
            m_host.remove_file(PACKAGE_PATH + QStringLiteral(".sig2"));
        else
            m_host.set_file(PACKAGE_PATH + QStringLiteral(".sig2"),
                            m_key.sign(update_verify::release_manifest(manifest_for, m_package)));
        QTemporaryDir downloads;
        const auto path = update_service::download_update(UpdateResult{true, offered, m_host.url(PACKAGE_PATH), {}},
                                                          downloads.path());
        QVERIFY(path);
        QCOMPARE(update_service::apply_update(*path, offered), installs);
        if (installs)
            QCOMPARE(read_all(m_appimage), m_package);
        else
            expect_installed_untouched();
    }

    // Plain http reaches only this machine's loopback: neither the version check, nor the
    // package, nor a redirect goes to another address unencrypted. The host listens on
    // every address here, so a request that went out would be served (and counted).
    void plainHttp_onlyToLoopback_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("version check") << "check";
        QTest::newRow("package") << "package";
        QTest::newRow("redirect") << "redirect";
        QTest::newRow("redirect on loopback") << "loopback redirect";
    }
    void plainHttp_onlyToLoopback()
    {
        QFETCH(QString, what);
        const QString lan = non_loopback_address();
        if (lan.isEmpty())
            QSKIP("this machine has no address other than loopback");
        // A separate host, since this one has to listen beyond loopback. Its hit counts also start
        // fresh, so the zeros below can't be upset by other cases.
        FakeUpdateHost host(QStringLiteral("0.0.0.0"));
        QVERIFY(host.is_running());
        const QString remote_path = QStringLiteral("/remote/t.deb");
        host.set_file(remote_path, "package");
        host.set_version_answer(version_answer(QStringLiteral("1.0.1"), host.url(remote_path)));
        // Same server, port and path, reached through the machine's other address. A request that
        // was wrongly sent would therefore succeed and be counted.
        const QString remote = host.url(remote_path).replace(QStringLiteral("127.0.0.1"), lan);
        QTemporaryDir downloads;
        const auto download = [&](const QString &url) {
            return update_service::download_update(UpdateResult{true, QStringLiteral("1.0.1"), url, {}},
                                                   downloads.path());
        };
        if (what == QStringLiteral("check")) {
            qputenv(update_service::ENDPOINT_ENV,
                    host.version_url().replace(QStringLiteral("127.0.0.1"), lan).toUtf8());
            const auto result = update_service::check();
            qputenv(update_service::ENDPOINT_ENV, m_host.version_url().toUtf8());
            QVERIFY(!result);
            // Zero hits shows that the request was never sent; an empty result alone could also
            // mean that the answer was rejected afterwards.
            QCOMPARE(host.hits(QString::fromLatin1(FakeUpdateHost::VERSION_PATH)), 0);
        } else if (what == QStringLiteral("package")) {
            QVERIFY(!download(remote));
            QCOMPARE(host.hits(remote_path), 0);
        } else if (what == QStringLiteral("redirect")) {
            host.set_redirect(QStringLiteral("/moved.deb"), remote);
            QVERIFY(!download(host.url(QStringLiteral("/moved.deb"))));
            // The first hop is on loopback and allowed, so it is served once. The refusal has to
            // happen when the redirect names the other address.
            QCOMPARE(host.hits(QStringLiteral("/moved.deb")), 1);
            QCOMPARE(host.hits(remote_path), 0);
        } else {
            // The counterpart of the branch above: a redirect that stays on loopback is followed,
            // so it is the target and not the redirecting that gets refused.
            host.set_redirect(QStringLiteral("/moved.deb"), host.url(remote_path));
            const auto path = download(host.url(QStringLiteral("/moved.deb")));
            QVERIFY(path);
            QCOMPARE(read_all(*path), QByteArray("package"));
        }
    }

    void download_largerThanTheLimit_givesNothingAndLeavesNoFile()
    {
        install_old_build_and_publish(true);
        // One byte less than the package, the tightest limit that must still refuse it. The
        // package is signed and published, so size is the only obstacle.
        update_service::set_download_limits(m_package.size() - 1, update_service::DEFAULT_MAX_DOWNLOAD_TIME);
        QTemporaryDir downloads;
        QVERIFY(!update_service::download_update(
            UpdateResult{true, QStringLiteral("1.0.1"), m_host.url(PACKAGE_PATH), {}}, downloads.path()));
        QVERIFY(QDir(downloads.path()).isEmpty());
    }

    void openDownload_opensOnlyWebAddresses()
    {
        const QStringList schemes{QStringLiteral("https"), QStringLiteral("http"), QStringLiteral("file"),
                                  QStringLiteral("javascript"), QStringLiteral("smb")};
        // Takes over all five schemes before the first call, so nothing reaches a real browser or
        // file manager, and an address opened by mistake is recorded.
        UrlRecorder browser;
        for (const QString &scheme : schemes)
            QDesktopServices::setUrlHandler(scheme, &browser, "open");

        update_service::open_download(QStringLiteral("https://h.test/download?os=linux"));
        update_service::open_download(QStringLiteral("file:///etc/passwd"));
        update_service::open_download(QStringLiteral("javascript:alert(1)"));
        update_service::open_download(QStringLiteral("smb://h.test/share/setup.exe"));
        update_service::open_download(QString());

        // Handlers are removed before the comparison, which returns on failure; otherwise they
        // would stay registered into later cases.
        for (const QString &scheme : schemes)
            QDesktopServices::unsetUrlHandler(scheme);
        // Comparing the whole list checks two things: the web address arrives once with its query
        // intact, and the other four calls open nothing.
        QCOMPARE(browser.opened, QList<QUrl>{QUrl(QStringLiteral("https://h.test/download?os=linux"))});
    }

    void downloadAndApply_installsOnlyASignedPackage_data()
    {
        QTest::addColumn<bool>("signed_package");
        QTest::addColumn<bool>("with_address");
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("signed package") << true << true << true;
        QTest::newRow("unsigned package") << false << true << false;
        // A good package and signature are on the host, but the empty address gives nothing to
        // fetch.
        QTest::newRow("no address") << true << false << false;
    }

    // Runs download and installation through the single call of update_apply, where the cases
    // above make the two steps themselves. That call takes no folder, so TMPDIR steers its
    // temporary files into one that is deleted afterwards.
    void downloadAndApply_installsOnlyASignedPackage()
    {
        QFETCH(bool, signed_package);
        QFETCH(bool, with_address);
        QFETCH(bool, succeeds);
        install_old_build_and_publish(signed_package);
        QTemporaryDir temp;
        const QByteArray old_tmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(temp.path()));

        const bool installed =
            update_apply::download_and_apply(NEXT_RELEASE, with_address ? m_host.url(PACKAGE_PATH) : QString());
        qputenv("TMPDIR", old_tmp);

        QCOMPARE(installed, succeeds);
        if (succeeds)
            QCOMPARE(read_all(m_appimage), m_package);
        else
            expect_installed_untouched();
    }
};

// The .moc include has to follow the class: Q_OBJECT is used in a .cpp file here, and the
// generated code needs the full class definition above it.
TW_TEST_MAIN(TestUpdateService)
#include "tst_update_service.moc"
