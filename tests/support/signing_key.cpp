/*
 * Holds one Ed25519 key through OpenSSL's EVP interface: the constructor generates it, and the
 * other methods export its public half, sign with it or save it. Failed generation throws, while
 * later failures come back as an empty array or false.
 */
#include "signing_key.h"

#include <QFile>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <stdexcept>

struct SigningKey::Key
{
    EVP_PKEY *pkey = nullptr;
    ~Key() { EVP_PKEY_free(pkey); }
};

SigningKey::SigningKey() : m_key(std::make_unique<Key>())
{
    EVP_PKEY_CTX *context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    if (!context || EVP_PKEY_keygen_init(context) != 1 || EVP_PKEY_keygen(context, &m_key->pkey) != 1) {
        // Freeing a null context does nothing, so this branch also serves a failed allocation.
        EVP_PKEY_CTX_free(context);
        throw std::runtime_error("Ed25519 key generation failed");
    }
    EVP_PKEY_CTX_free(context);
}

SigningKey::~SigningKey() = default;

QByteArray SigningKey::raw_public_key() const
{
    size_t size = 32;
    QByteArray raw(32, '\0');
    if (EVP_PKEY_get_raw_public_key(m_key->pkey, reinterpret_cast<unsigned char *>(raw.data()), &size) != 1)
        return {};
    raw.resize(static_cast<qsizetype>(size));
    return raw;
}

QByteArray SigningKey::sign(const QByteArray &data) const
{
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    QByteArray signature(64, '\0');
    size_t size = 64;
    // Ed25519 takes no separate digest, so the digest argument stays null and the message goes
    // through in a single call.
    const bool ok = context && EVP_DigestSignInit(context, nullptr, nullptr, nullptr, m_key->pkey) == 1 &&
                    EVP_DigestSign(context, reinterpret_cast<unsigned char *>(signature.data()), &size,
                                   reinterpret_cast<const unsigned char *>(data.constData()),
                                   static_cast<size_t>(data.size())) == 1;
    EVP_MD_CTX_free(context);
    return ok ? signature.left(static_cast<qsizetype>(size)) : QByteArray();
}

bool SigningKey::write_private_pem(const QString &path) const
{
    BIO *bio = BIO_new(BIO_s_mem());
    if (!bio || PEM_write_bio_PrivateKey(bio, m_key->pkey, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        BIO_free(bio);
        return false;
    }
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // The BIO owns the memory behind `data`, so the bytes are copied before it is freed.
    const QByteArray pem(data, static_cast<qsizetype>(size));
    BIO_free(bio);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Set while the file is still empty, before the key bytes are written.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return file.write(pem) == pem.size();
}
