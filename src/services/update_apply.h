#pragma once

#include <QString>

// Downloading and installing one release, for the update banner and the settings page,
// which run it in the background (async::run) and restart on success.
namespace update_apply {

// Downloads the package at `download_url`, verifies it and installs it in place; true
// when installed. Blocking; never throws: every failure is false, and the caller falls
// back to the download page.
bool download_and_apply(const QString &version, const QString &download_url);

} // namespace update_apply
