// A controller that takes the backend client itself: the build must refuse it, because
// what a controller needs of the backend is a service's.
#include "client.h"
#include "main_controller.h"

void controller_reaching_client()
{
    client::get_client().discard_session();
}
