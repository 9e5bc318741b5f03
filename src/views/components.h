#pragma once

// The widgets every screen shares.
#include "views/buttons.h"
#include "views/chips.h"
#include "views/circular_progress.h"
#include "views/dialog_title_bar.h"
#include "views/error_toast.h"
#include "views/flow_layout.h"
#include "views/labels.h"
#include "views/logo_widget.h"
#include "views/stepper.h"
#include "views/toggles.h"
