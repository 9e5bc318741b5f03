// The release signing script and the application's verifier agree on the signature
// format and on the key's public half.

#include "signing_key.h"
#include "testsupport.h"

#include "update/update_verify.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// A file that cannot be opened gives the same empty result as an empty file; the size checks on
// the signatures catch both.
QByteArray read_all(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// One key pair serves the whole class. The script signs with the private half from the PEM file,
// and the checks use the raw public half from the same object, so the two sides meet only in the
// files and the output that the script produces.
class TestSignRelease final : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    SigningKey m_key;
    QString m_key_file;

    // Returns the script's exit code, or -1 when it did not start, crashed or ran longer than a
    // minute. Standard output is handed over only if the script finished; error messages are not
    // part of it.
    int run_script(const QStringList &args, QByteArray *output = nullptr)
    {
        QProcess process;
        process.start(testsupport::source_path(QStringLiteral("scripts/sign-release.sh")), args);
        if (!process.waitForFinished(60000))
            return -1;
        if (output)
            *output = process.readAllStandardOutput();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A skip in initTestCase() skips every test of the class, so none of them runs without the
        // key file written below.
        if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
            QSKIP("the openssl command is not installed (scripts/setup.sh installs it)");
        m_key_file = m_dir.filePath(QStringLiteral("release.pem"));
        QVERIFY(m_key.write_private_pem(m_key_file));
    }

    void signedPackage_verifiesInTheApplication()
    {
        const QString package = m_dir.filePath(QStringLiteral("Trailwright-1.0.1.AppImage"));
        QByteArray contents(300000, '\0');
        // Repeats every 251 bytes with values from 0 to 250: byte 1 is 131, byte 2 is 262 % 251 =
        // 11. The contents are the same on each run and hold zero bytes, which a signature over
        // text could mishandle.
        for (qsizetype i = 0; i < contents.size(); ++i)
            contents[i] = char((i * 131) % 251);
        QFile file(package);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
        // Closed before the script runs, so that no bytes are still waiting in the buffer when it
        // reads the package.
        file.close();

        QCOMPARE(run_script({m_key_file, QStringLiteral("--version"), QStringLiteral("1.0.1"), package}), 0);

        // The release form binds the version to the package: the same bytes offered as
        // another release do not pass.
        const QByteArray manifest_signature = read_all(package + QStringLiteral(".sig2"));
        QCOMPARE(manifest_signature.size(), update_verify::SIGNATURE_SIZE);
        // release_signed() takes no key, so the test key has to be made the trusted one first. The
        // setting is global, and the empty value below takes it back.
        update_verify::set_trusted_public_key_for_testing(m_key.raw_public_key());
        QVERIFY(update_verify::release_signed(QStringLiteral("1.0.1"), contents, manifest_signature, std::nullopt));
        QVERIFY(!update_verify::release_signed(QStringLiteral("1.0.2"), contents, manifest_signature, std::nullopt));
        update_verify::set_trusted_public_key_for_testing({});

        const QByteArray signature = read_all(package + QStringLiteral(".sig"));
        QCOMPARE(signature.size(), update_verify::SIGNATURE_SIZE);
        // The .sig file covers the contents alone, without a version, and the key is passed in
        // directly.
        QVERIFY(update_verify::verify_ed25519(contents, signature, m_key.raw_public_key()));

        // Flips a single bit: byte 1000 goes from 0xE5 to 0xC5. One changed bit in 300000 bytes
        // has to be enough for a refusal.
        contents[1000] = char(contents[1000] ^ 0x20);
        QVERIFY(!update_verify::verify_ed25519(contents, signature, m_key.raw_public_key()));
        QVERIFY(!update_verify::verify_ed25519(contents, signature, update_verify::release_public_key()));
    }

    void publicKey_printsTheBytesTheApplicationBuildsIn()
    {
        QByteArray output;
        QCOMPARE(run_script({QStringLiteral("--public-key"), m_key_file}, &output), 0);
        // Builds the list as source text, two lower-case hex digits per byte, such as "0x0a, 0xff,
        // ". Trimming removes the last space and the script's newline but not the last comma, so
        // the script has to print that comma too.
        QByteArray expected;
        for (const char byte : m_key.raw_public_key())
            expected += "0x" + QByteArray(1, byte).toHex() + ", ";
        QCOMPARE(output.trimmed(), expected.trimmed());
    }

    void missingPackage_failsWithoutASignature()
    {
        const QString package = m_dir.filePath(QStringLiteral("absent.AppImage"));
        // The key and the version are valid, so the absent package is the only reason to fail. No
        // signature file may be left behind that could pass for a finished one.
        QVERIFY(run_script({m_key_file, QStringLiteral("--version"), QStringLiteral("1.0.1"), package}) != 0);
        QVERIFY(!QFile::exists(package + QStringLiteral(".sig")));
        QVERIFY(!QFile::exists(package + QStringLiteral(".sig2")));
    }

    void withoutAReleaseNumber_signsNothing_data()
    {
        QTest::addColumn<QStringList>("version_args");
        QTest::newRow("no version") << QStringList{};
        // Starts with a valid number, so the script has to check the whole argument and not just
        // its beginning.
        QTest::newRow("not a number") << QStringList{QStringLiteral("--version"), QStringLiteral("1.0.1;rm")};
    }
    void withoutAReleaseNumber_signsNothing()
    {
        QFETCH(QStringList, version_args);
        // The package exists this time, so the failure comes from the version and not from a
        // missing file.
        const QString package = m_dir.filePath(QStringLiteral("Trailwright-x.AppImage"));
        QFile file(package);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("package");
        file.close();
        // The version arguments go between the key and the package; in the "no version" row the
        // package follows the key directly.
        QVERIFY(run_script(QStringList{m_key_file} + version_args + QStringList{package}) != 0);
        QVERIFY(!QFile::exists(package + QStringLiteral(".sig")));
        QVERIFY(!QFile::exists(package + QStringLiteral(".sig2")));
    }
};

TW_TEST_MAIN(TestSignRelease)
#include "tst_sign_release.moc"
