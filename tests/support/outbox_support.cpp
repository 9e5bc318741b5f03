/*
 * Drives the offline outbox from a test: it opens the replica, then waits with QTest::qWaitFor(),
 * which keeps the event loop running so that asynchronous answers can arrive while the test
 * function blocks.
 */
#include "outbox_support.h"

#include "actions/session_actions.h"
#include "auth/auth.h"
#include "client.h"
#include "repository.h"
#include "session/session_loader.h"
#include "sync/session_outbox.h"

#include <QtTest/QtTest>

#include <optional>

namespace testsupport {

void open_outbox(SessionActions &actions)
{
    // The session's first load has been: a later one reads the account whole.
    auth::take_new_account();
    actions.outbox()->replica().open(repository::current_user_id(), client::get_client().url());
    actions.outbox()->engine()->set_retry_delays(20, 200);
}

bool all_saved(SessionActions &actions, int timeout_ms)
{
    SessionOutbox *outbox = actions.outbox();
    // Counted on the replica's lane, after every change recorded so far.
    const auto waiting = [outbox] {
        std::optional<int> count;
        outbox->replica().count_waiting(
            outbox, [&count](int n) { count = n; }, [&count](std::exception_ptr) { count = -1; });
        return QTest::qWaitFor([&count] { return count.has_value(); }, 5000) ? *count : -1;
    };
    // Both conditions are checked on each round. A failed count gives -1, which is not 0, so it
    // only prolongs the wait until `timeout_ms` runs out.
    return QTest::qWaitFor(
        [&] { return waiting() == 0 && outbox->engine()->state() == offline::SyncEngine::State::Saved; }, timeout_ms);
}

bool load_store(SessionActions &actions)
{
    bool shown = false;
    actions.outbox()->take_backend_rows(session_loader::load(false), [&shown] { shown = true; });
    // A load still under way after 10 seconds gives false.
    return QTest::qWaitFor([&shown] { return shown; }, 10000);
}

} // namespace testsupport
