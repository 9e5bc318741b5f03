#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// A throwaway Ed25519 key pair for tests that publish signed update packages: packages
// are signed with it and the application is told to trust its public half.
class SigningKey final
{
public:
    SigningKey(); // generates a fresh pair
    ~SigningKey();
    SigningKey(const SigningKey &) = delete;
    SigningKey &operator=(const SigningKey &) = delete;

    QByteArray raw_public_key() const;             // 32 bytes
    QByteArray sign(const QByteArray &data) const; // 64 bytes
    // Writes the private key as PKCS#8 PEM (owner-only), for tools that take a key file.
    bool write_private_pem(const QString &path) const;

private:
    struct Key;
    std::unique_ptr<Key> m_key;
};
