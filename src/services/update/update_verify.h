#pragma once

#include <QByteArray>
#include <QString>

// Authenticity of downloaded update packages. An AppImage carries a detached Ed25519
// signature (the raw 64 bytes, published as "<package address>.sig") made with the
// release key; its public half is built into the application. Windows installers and
// macOS bundles are checked with the platform's own code-signature tools.
namespace update_verify {

inline constexpr qsizetype PUBLIC_KEY_SIZE = 32;
inline constexpr qsizetype SIGNATURE_SIZE = 64;

// The raw public half of the release key.
QByteArray release_public_key();

// The key packages must be signed with: the release key unless a test replaced it.
QByteArray trusted_public_key();
// Tests sign their packages with a key of their own; an empty key restores the release key.
void set_trusted_public_key_for_testing(const QByteArray &raw_public_key);

// Whether `signature` is a valid Ed25519 signature of `message` under the raw key.
bool verify_ed25519(const QByteArray &message, const QByteArray &signature, const QByteArray &raw_public_key);
// The same under the trusted key.
bool signed_by_release_key(const QByteArray &message, const QByteArray &signature);

// Where a package's detached signature lives: ".sig" appended to the address's path
// (a query string stays at the end).
QString signature_url(const QString &download_url);

// `codesign --verify --deep --strict` on a macOS application bundle.
bool bundle_signature_valid(const QString &bundle_path);
// The platform's signature check of a Windows installer.
bool installer_signature_valid(const QString &installer_path);

} // namespace update_verify
