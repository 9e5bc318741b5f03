#pragma once

// Every domain record in one include.
#include "models/comprehension_task.h"
#include "models/daily_schedule.h"
#include "models/progress.h"
#include "models/reminder_settings.h"
#include "models/roadmap_item.h"
#include "models/row_mapping.h"
#include "models/topic.h"
#include "models/user.h"
