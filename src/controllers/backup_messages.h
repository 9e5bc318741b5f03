#pragma once

#include "backup/backup_check.h"
#include "backup/backup_service.h"

#include <QString>

// The user's words for what a backup or a restore could not take: a value the app would
// not restore, and the kind of rows the backend refused.
namespace backup_messages {

// "Topic 2 (“Rust”), step 5: The estimate of 0 minutes is outside 1–1440."
QString problem_text(const backup::Problem &problem);

// The translation key naming a kind of rows ("Items").
const char *kind_key(backup::RestoreError::Kind kind);

} // namespace backup_messages
