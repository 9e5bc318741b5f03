#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Authenticity of downloaded update packages. An AppImage carries detached Ed25519
// signatures made with the release key, whose public half is built into the application:
// "<package address>.sig2" signs the release manifest (the version and the package's
// SHA-256 together, so an older signed package can't be passed off as a newer release),
// "<package address>.sig" the package bytes alone (the form 1.0 releases check; accepted
// while releases still publish it). Windows installers and macOS bundles are checked with
// the platform's own code-signature tools and must come from our own publisher.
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

// The text the ".sig2" signature covers:
//   "Trailwright release\nversion=<version>\nsha256=<lower-case hex>\n"
// scripts/sign-release.sh writes the same bytes.
QByteArray release_manifest(const QString &version, const QByteArray &package);

// Whether `package` is the release `version` as signed by the trusted key: through the
// manifest signature when there is one (then nothing else counts), else through a
// package-only signature while that form is still accepted.
bool release_signed(const QString &version, const QByteArray &package,
                    const std::optional<QByteArray> &manifest_signature,
                    const std::optional<QByteArray> &package_signature);
// Whether a package-only signature still counts (releases after 1.1 drop it).
inline constexpr bool ACCEPTS_PACKAGE_ONLY_SIGNATURE = true;

// Where a package's detached signatures live: `suffix` (".sig", ".sig2") appended to the
// address's path (a query string stays at the end).
QString signature_url(const QString &download_url, const QString &suffix = QStringLiteral(".sig"));

// The publisher releases are signed by, set at build time: the Windows signing
// certificate's subject name, and the macOS Developer ID team.
QString release_publisher();
QString release_team_id();

// `codesign --verify --deep --strict` on a macOS application bundle, with the requirement
// that it is signed by a Developer ID of our team (ad-hoc and other teams' signatures fail).
bool bundle_signature_valid(const QString &bundle_path);
// The requirement that check passes to codesign.
QString bundle_requirement();
// The platform's signature check of a Windows installer (revocation included), and the
// signer being our publisher.
bool installer_signature_valid(const QString &installer_path);

} // namespace update_verify
