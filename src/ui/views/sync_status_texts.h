#pragma once

#include "sync_status.h"

#include <QDateTime>
#include <QString>

// What the sync indicator says, in the active language: a short label for the app bar and
// the detail for its tool tip. `now` decides whether a time needs its date ("14:05" today,
// "03.07.2025 14:05" before).
namespace sync_status_texts {

QString label(const SyncStatus &status, const QDateTime &now);
// Plain text, one fact a line; the refused change comes in the user's words, as given.
QString detail(const SyncStatus &status, const QDateTime &now);

// A moment as the bar writes it: the time alone today, with the date on other days.
QString moment(const QDateTime &when, const QDateTime &now);

} // namespace sync_status_texts
