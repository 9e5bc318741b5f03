#pragma once

class SessionActions;

namespace testsupport {

// Opens the signed-in user's replica under the actions' outbox, as a session does after
// its first load, and makes its engine retry within milliseconds. After sign_up_user().
void open_outbox(SessionActions &actions);

} // namespace testsupport
