#pragma once

#include "update_result.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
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

// Set from any thread to stop a download under way: it then ends at once as failed.
using CancelFlag = std::shared_ptr<std::atomic_bool>;

// Limits on one package download as a whole: its size, and its time from the request to
// the last byte (a stall ends it earlier). Tests lower them; they apply process-wide.
inline constexpr qint64 DEFAULT_MAX_PACKAGE_BYTES = 1024LL * 1024 * 1024;
inline constexpr std::chrono::milliseconds DEFAULT_MAX_DOWNLOAD_TIME{30 * 60 * 1000};
void set_download_limits(qint64 max_bytes, std::chrono::milliseconds max_time);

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
// folder), replacing a file of the same name; for an AppImage its signatures are fetched
// beside it as "<file>.sig2" and "<file>.sig". The file's path, or nothing. The package
// and every redirect must be https (plain http only to a loopback host); `cancel` stops it.
std::optional<QString> download_update(const UpdateResult &result, const QString &dest_dir = {},
                                       const CancelFlag &cancel = {});

// Whether this installation can replace itself: Windows always, macOS from an
// application bundle, elsewhere only when running as an AppImage (APPIMAGE set).
bool can_apply_silently();

// Verifies the downloaded package as release `version` and installs it in place; true
// when applied (Windows: when the signed installer has started). A package that fails
// verification, or a version that is not newer than this one, is never run or copied.
bool apply_update(const QString &local_path, const QString &version);

// Starts the updated application where the platform needs it, then ends this process
// with exit status 0.
[[noreturn]] void restart_app();

// Opens an http(s) address in the default browser; other schemes are refused.
void open_download(const QString &url);

} // namespace update_service
