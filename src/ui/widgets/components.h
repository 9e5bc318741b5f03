#pragma once

// The widgets every screen shares.
#include "widgets/buttons.h"
#include "widgets/chips.h"
#include "widgets/circular_progress.h"
#include "widgets/dialog_title_bar.h"
#include "widgets/error_toast.h"
#include "widgets/flow_layout.h"
#include "widgets/labels.h"
#include "widgets/logo_widget.h"
#include "widgets/stepper.h"
#include "widgets/toggles.h"
