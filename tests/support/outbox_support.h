#pragma once

class SessionActions;

namespace testsupport {

// Opens the signed-in user's replica under the actions' outbox, as a session does after
// its first load, and makes its engine retry within milliseconds. After sign_up_user().
void open_outbox(SessionActions &actions);

// Waits until every change recorded so far has reached the backend and the engine rests.
bool all_saved(SessionActions &actions, int timeout_ms = 30000);

// Reads the account from the backend into the replica and the store, as a session's
// load does; whether it was shown in time.
bool load_store(SessionActions &actions);

} // namespace testsupport
