#pragma once

#include "update/update_service.h"

#include <QString>

#include <functional>

class QObject;

// Downloading and installing one release, for the update banner and the settings page,
// which run it in the background and restart on success.
namespace update_apply {

// Downloads the package at `download_url`, verifies it and installs it in place; true
// when installed. Blocking; never throws: every failure is false, and the caller falls
// back to the download page.
bool download_and_apply(const QString &version, const QString &download_url,
                        const update_service::CancelFlag &cancel = {});

// download_and_apply on the worker pool; then, on `context`'s thread unless it is gone by
// then, `installed` (the caller restarts) or `failed`. The download stops when `context`
// is destroyed or the returned flag is set; neither answer comes then.
update_service::CancelFlag start(QObject *context, const QString &version, const QString &download_url,
                                 std::function<void()> installed, std::function<void()> failed);

} // namespace update_apply
