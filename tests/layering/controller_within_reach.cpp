// A controller may use the services, the session's store and the actions on it, the pure
// rules and the views.
#include "actions/item_actions.h"
#include "actions/session_actions.h"
#include "item_order.h"
#include "session/session_replica.h"
#include "session_store.h"
#include "topic_controller.h"
#include "views/items_panel.h"

int controller_within_reach()
{
    SessionStore store;
    SessionActions actions(&store);
    actions.items()->set_done(1, true);
    return item_order::proposed(store.items());
}
