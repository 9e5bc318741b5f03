// A controller that calls the repository itself: the build must refuse it, because
// controllers change data through the actions, which run the writes.
#include "repository.h"
#include "topic_controller.h"

void controller_reaching_repository()
{
    repository::delete_topic(1);
}
