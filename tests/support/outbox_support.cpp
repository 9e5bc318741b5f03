#include "outbox_support.h"

#include "actions/session_actions.h"
#include "auth/auth.h"
#include "client.h"
#include "repository.h"
#include "sync/session_outbox.h"

namespace testsupport {

void open_outbox(SessionActions &actions)
{
    // The session's first load has been: a later one reads the account whole.
    auth::take_new_account();
    actions.outbox()->replica().open(repository::current_user_id(), client::get_client().url());
    actions.outbox()->engine()->set_retry_delays(20, 200);
}

} // namespace testsupport
