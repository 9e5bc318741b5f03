// A view that reaches for data access itself: the build must refuse it, because views get
// their data from controllers.
#include "repository.h"
#include "views/home_view.h"

void view_reaching_data()
{
    repository::get_all_topics();
}
