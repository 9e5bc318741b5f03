#include "update/update_verify.h"

#include "update/update_platform.h"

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
    return test_key().isEmpty() ? release_public_key() : test_key();
}

void set_trusted_public_key_for_testing(const QByteArray &raw_public_key)
{
    std::lock_guard lock(key_mutex());
    test_key() = raw_public_key;
}

bool verify_ed25519(const QByteArray &message, const QByteArray &signature, const QByteArray &raw_public_key)
{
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

QString signature_url(const QString &download_url)
{
    QUrl url(download_url);
    if (!url.isValid() || url.path().isEmpty())
        return download_url + QStringLiteral(".sig");
    url.setPath(url.path(QUrl::FullyEncoded) + QStringLiteral(".sig"), QUrl::StrictMode);
    return url.toString(QUrl::FullyEncoded);
}

bool bundle_signature_valid(const QString &bundle_path)
{
    const auto hooks = update_platform::hooks();
    return hooks.run && hooks.run(QStringLiteral("codesign"), {QStringLiteral("--verify"), QStringLiteral("--deep"),
                                                               QStringLiteral("--strict"), bundle_path}) == 0;
}

bool installer_signature_valid(const QString &installer_path)
{
    const auto hooks = update_platform::hooks();
    return hooks.code_signature_valid && hooks.code_signature_valid(installer_path);
}

} // namespace update_verify
