#pragma once

#include "backup/backup_check.h"

#include <QString>

// The user's words for what a backup or a restore could not take: a value the app would
// not restore.
namespace backup_messages {

// "Topic 2 (“Rust”), step 5: The estimate of 0 minutes is outside 1–1440."
QString problem_text(const backup::Problem &problem);

} // namespace backup_messages
