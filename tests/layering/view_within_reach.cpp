// A view may use records, translations, the pure rules, the shipped files and the theme.
#include "categories.h"
#include "locale_service.h"
#include "resources.h"
#include "string_keys.h"
#include "theme/theme.h"
#include "tips_catalogue.h"
#include "topic.h"
#include "views/home_view.h"

int view_within_reach()
{
    return int(tips::TIPS().size()) + int(sizeof(Topic));
}
