/*
 * Decides whether a package comes from the release publisher, by two separate routes. Detached
 * signatures pass from release_signed through signed_by_release_key to OpenSSL in verify_ed25519,
 * under the key that trusted_public_key returns. Bundles and installers go to the hooks of
 * update_platform and are judged against publisher values compiled in. The one piece of state that
 * can change is the replacement key guarded by key_mutex. A check that can't be carried out
 * answers false, just like one that fails.
 */
#include "update/update_verify.h"

#include "update/update_platform.h"

#include <QCryptographicHash>
#include <QUrl>

#include <openssl/evp.h>

#include <memory>
#include <mutex>

namespace update_verify {

namespace {

// The public half of the Trailwright release signing key (Ed25519, raw form). The
// private half is kept offline by the release manager and never enters this repository.
constexpr unsigned char RELEASE_PUBLIC_KEY[PUBLIC_KEY_SIZE] = {
    0x72, 0x7f, 0x76, 0x96, 0x2d, 0x36, 0x51, 0xa5, 0xf6, 0x4d, 0xd0, 0xe8, 0x39, 0x0c, 0xff, 0xb3,
    0xc7, 0x62, 0xdd, 0x4d, 0xf3, 0x74, 0xba, 0xb0, 0x03, 0x87, 0x2a, 0x01, 0x00, 0x2b, 0x6e, 0xc0,
};

// Function-local statics are built on first use, and only once even with several threads, so
// neither the mutex nor the key depends on the order in which globals are set up.
std::mutex &key_mutex()
{
    static std::mutex mutex;
    return mutex;
}

QByteArray &test_key()
{
    static QByteArray key;
    return key;
}

} // namespace

QByteArray release_public_key()
{
    return QByteArray(reinterpret_cast<const char *>(RELEASE_PUBLIC_KEY), PUBLIC_KEY_SIZE);
}

QByteArray trusted_public_key()
{
    std::lock_guard lock(key_mutex());
    // The result is copied while the lock is still held, so replacing the key later doesn't alter
    // one already handed out. release_public_key() must stay free of this lock, because std::mutex
    // can't be taken twice by one thread.
    return test_key().isEmpty() ? release_public_key() : test_key();
}

void set_trusted_public_key_for_testing(const QByteArray &raw_public_key)
{
    std::lock_guard lock(key_mutex());
    test_key() = raw_public_key;
}

bool verify_ed25519(const QByteArray &message, const QByteArray &signature, const QByteArray &raw_public_key)
{
    // Both values are raw bytes, not text: a signature left in Base64 has 88 characters instead of
    // 64 bytes and is refused here.
    if (signature.size() != SIGNATURE_SIZE || raw_public_key.size() != PUBLIC_KEY_SIZE)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char *>(raw_public_key.constData()),
                                    static_cast<size_t>(raw_public_key.size())),
        &EVP_PKEY_free);
    if (!key)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // The digest argument has to be null, since Ed25519 does its own hashing and OpenSSL rejects a
    // separate digest.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Ed25519 signs the whole message in one pass; 1 is the only answer meaning "valid".
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                            static_cast<size_t>(signature.size()),
                            reinterpret_cast<const unsigned char *>(message.constData()),
                            static_cast<size_t>(message.size())) == 1;
}

bool signed_by_release_key(const QByteArray &message, const QByteArray &signature)
{
    return verify_ed25519(message, signature, trusted_public_key());
}

// The version goes in exactly as given, so "1.2.0" and "v1.2.0" produce different manifests and
// need different signatures. The hash always adds 64 hex digits, and the final line break is
// signed too.
QByteArray release_manifest(const QString &version, const QByteArray &package)
{
    return "Trailwright release\nversion=" + version.toUtf8() +
           "\nsha256=" + QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex() + "\n";
}

bool release_signed(const QString &version, const QByteArray &package,
                    const std::optional<QByteArray> &manifest_signature,
                    const std::optional<QByteArray> &package_signature)
{
    // Presence is what counts, not content: an empty byte array still takes this branch and then
    // fails the size check.
    if (manifest_signature)
        return signed_by_release_key(release_manifest(version, package), *manifest_signature);
    return ACCEPTS_PACKAGE_ONLY_SIGNATURE && package_signature && signed_by_release_key(package, *package_signature);
}

QString signature_url(const QString &download_url, const QString &suffix)
{
    QUrl url(download_url);
    if (!url.isValid() || url.path().isEmpty())
        return download_url + suffix;
    // The path is read and written back in encoded form, so "my%20app.AppImage?x=1" becomes
    // "my%20app.AppImage.sig?x=1". The default mode of setPath would turn the percent sign into
    // "%25".
    url.setPath(url.path(QUrl::FullyEncoded) + suffix, QUrl::StrictMode);
    return url.toString(QUrl::FullyEncoded);
}

QString release_publisher()
{
    return QStringLiteral(TRAILWRIGHT_RELEASE_PUBLISHER);
}

QString release_team_id()
{
    return QStringLiteral(TRAILWRIGHT_RELEASE_TEAM_ID);
}

QString bundle_requirement()
{
    // A Developer ID certificate issued by Apple to our team: an ad-hoc signature has no
    // anchor at all, and another developer's has another team in its leaf.
    return QStringLiteral("=anchor apple generic and certificate leaf[field.1.2.840.113635.100.6.1.13] exists and "
                          "certificate leaf[subject.OU] = \"%1\"")
        .arg(release_team_id());
}

bool bundle_signature_valid(const QString &bundle_path)
{
    const auto hooks = update_platform::hooks();
    // A missing hook counts as a failed check. The "=" that starts the requirement tells codesign
    // to read it as the rule itself, not as a file name.
    return hooks.run && hooks.run(QStringLiteral("codesign"),
                                  {QStringLiteral("--verify"), QStringLiteral("--deep"), QStringLiteral("--strict"),
                                   QStringLiteral("-R"), bundle_requirement(), bundle_path}) == 0;
}

bool installer_signature_valid(const QString &installer_path)
{
    const auto hooks = update_platform::hooks();
    if (!hooks.code_signer)
        return false;
    const std::optional<QString> signer = hooks.code_signer(installer_path);
    // The names must match exactly, including case.
    return signer && *signer == release_publisher();
}

} // namespace update_verify
