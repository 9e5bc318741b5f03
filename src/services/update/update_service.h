#pragma once

#include "update_result.h"

#include <QString>

#include <chrono>
#include <optional>

// Finding, downloading, verifying and installing a newer release, and restarting into
// it. Nothing here throws: failures come back as nothing or false, and the callers fall
// back to the download page in the browser.
namespace update_service {

inline constexpr char DEFAULT_UPDATE_ENDPOINT[] = "https://updates.trailwright.app/api/version";
// Overrides the endpoint (a test host, a staging channel).
inline constexpr char ENDPOINT_ENV[] = "TRAILWRIGHT_UPDATE_ENDPOINT";
inline constexpr std::chrono::milliseconds DEFAULT_NETWORK_WAIT{5000};

// The version endpoint in force.
QString UPDATE_ENDPOINT();

// Longest wait for the network: the whole version request, and the connection or a
// stalled transfer while downloading. Tests shorten it; it applies process-wide.
void set_network_wait(std::chrono::milliseconds wait);
std::chrono::milliseconds network_wait();

// The endpoint's answer, or nothing on any failure (network, time-out, status, malformed
// JSON, missing or invalid "version"). Blocking.
std::optional<UpdateResult> check();

// Release-number comparison: -1, 0 or 1 (1.10.0 > 1.9.0, 1.0 == 1.0.0), or nothing when
// either text is not a release number (digits separated by dots, optional leading "v").
std::optional<int> compare_versions(const QString &a, const QString &b);

// The "download_urls" key for this installation: "macos", "windows", "linux_appimage"
// (running as an AppImage) or "linux_deb".
QString platform_download_key();

// The name a download is saved under: the address's last path segment without query or
// fragment, stripped of separators and characters no file system accepts, or
// "trailwright-" + version when nothing usable is left.
QString download_file_name(const QString &download_url, const QString &version);

// Downloads the package to `dest_dir` (default: "trailwright-update" in the temporary
// folder), replacing a file of the same name; for an AppImage its signature is fetched
// beside it as "<file>.sig". The file's path, or nothing.
std::optional<QString> download_update(const UpdateResult &result, const QString &dest_dir = {});

// Whether this installation can replace itself: Windows always, macOS from an
// application bundle, elsewhere only when running as an AppImage (APPIMAGE set).
bool can_apply_silently();

// Verifies the downloaded package and installs it in place; true when applied (Windows:
// when the signed installer has started). A package that fails verification is never
// run or copied.
bool apply_update(const QString &local_path);

// Starts the updated application where the platform needs it, then ends this process
// with exit status 0.
[[noreturn]] void restart_app();

// Opens an http(s) address in the default browser; other schemes are refused.
void open_download(const QString &url);

} // namespace update_service
