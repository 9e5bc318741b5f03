#pragma once

// Every domain record in one include.
#include "answer_attempt.h"
#include "comprehension_task.h"
#include "daily_schedule.h"
#include "progress.h"
#include "reminder_settings.h"
#include "review_state.h"
#include "roadmap_item.h"
#include "row_mapping.h"
#include "study_session.h"
#include "topic.h"
#include "user.h"
