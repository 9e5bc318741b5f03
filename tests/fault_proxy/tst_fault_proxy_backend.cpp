// The fault proxy between the app's backend client and the local backend: an insert
// that meets each fault, and what the backend ended up storing. This is what the app's
// own fault tests build on, so the rows also record what libcurl does on its own (it
// sends a request again when a kept connection ended before the answer began).
#include "localbase_admin.h"
#include "test_users.h"
#include "testsupport.h"

#include "backend_error.h"
#include "client.h"
#include "fakes/fault_proxy.h"

#include <QJsonArray>
#include <QUuid>

using namespace std::chrono_literals;
using Fault = FaultProxy::Fault;

Q_DECLARE_METATYPE(FaultProxy::Rule)

namespace {

constexpr char TOPICS[] = "/rest/v1/topics";
// Lies outside the HTTP statuses and differs from 0, which means that no answer came.
constexpr int SUCCEEDED = -1;

} // namespace

class TestFaultProxyBackend final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // When a check fails here, Qt Test runs none of the rows, so a fixture that isn't running
    // gives one clear failure.
    void initTestCase()
    {
        QVERIFY2(testsupport::load_localbase_env(), "the local backend fixture is not running");
        QVERIFY(localbase_admin::set_require_email_confirmation(false));
    }

    // `failed_with`: the status of the client's error (0: no answer), or SUCCEEDED.
    void insertMeetingFault_storesWhatTheBackendGot_data()
    {
        // `stored` serves twice: as the number of inserts the proxy forwarded and as the number of
        // rows found afterwards.
        QTest::addColumn<FaultProxy::Rule>("rule");
        QTest::addColumn<bool>("fresh_connection");
        QTest::addColumn<int>("failed_with");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("arrived");

        const auto insert = [](FaultProxy::Rule rule) {
            rule.method = "POST";
            rule.path_prefix = TOPICS;
            return rule;
        };
        // The insert fails for the client although its row is stored, so an app that simply
        // repeats it would make a second one.
        QTest::newRow("reset after forwarding, fresh connection")
            << insert({.fault = Fault::ResetAfterForward}) << true << 0 << 1 << 1;
        // Both copies are forwarded and the client sees one success, yet two rows exist.
        QTest::newRow("reset after forwarding, kept connection: stored twice")
            << insert({.fault = Fault::ResetAfterForward}) << false << SUCCEEDED << 2 << 2;
        QTest::newRow("reset before forwarding, kept connection: stored once")
            << insert({.fault = Fault::ResetBeforeForward}) << false << SUCCEEDED << 1 << 2;
        QTest::newRow("truncated answer") << insert({.fault = Fault::Truncate}) << false << 0 << 1 << 1;
        QTest::newRow("answer stalled past the time-out") << insert({.fault = Fault::Stall}) << false << 0 << 1 << 1;
        // The proxy answers the first insert itself. The client then renews its session and sends
        // the insert again, which passes as the rule is used up: two arrive, one is stored.
        QTest::newRow("401: renewed and sent again")
            << insert({.fault = Fault::Status, .forward = false, .status = 401}) << false << SUCCEEDED << 1 << 2;
        QTest::newRow("409 refusal") << insert({.fault = Fault::Status, .forward = false, .status = 409}) << false
                                     << 409 << 0 << 1;
    }
    void insertMeetingFault_storesWhatTheBackendGot()
    {
        QFETCH(FaultProxy::Rule, rule);
        QFETCH(bool, fresh_connection);
        QFETCH(int, failed_with);
        QFETCH(int, stored);
        QFETCH(int, arrived);

        const testsupport::TestUser user = testsupport::create_account();
        FaultProxy proxy(testsupport::localbase_url());
        QVERIFY(proxy.is_running());
        SupabaseClient app(proxy.url(), testsupport::localbase_key());
        app.set_timeouts(5s, 2s);
        app.sign_in_with_password(user.email, user.password); // leaves a kept connection
        if (fresh_connection) {
            // Going down ends the kept connection of the sign-in. The app was given the proxy's
            // address once, so it must be reachable there again before the insert.
            proxy.set_backend_down(true);
            proxy.set_backend_down(false);
        }
        proxy.add_rule(rule);

        // A new name for each row of the table, so the count at the end sees this insert's copies
        // and no others.
        const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // Stays as it is unless execute() throws.
        int seen = SUCCEEDED;
        try {
            app.from(QStringLiteral("topics")).insert(QJsonObject{{QStringLiteral("name"), name}}).execute();
        } catch (const BackendError &error) {
            seen = error.status();
        }
        QCOMPARE(seen, failed_with);
        QCOMPARE(proxy.arrived("POST", TOPICS), arrived);
        QCOMPARE(proxy.forwarded("POST", TOPICS), stored);
        // The renewal belongs to the 401 row alone; in the others the client must not renew its
        // session.
        QCOMPARE(proxy.arrived("POST", "/auth/v1/token?grant_type=refresh_token"), rule.status == 401 ? 1 : 0);

        // In the stalled row the proxy still holds an answer that the client has given up on.
        proxy.release_stalled();
        // Reads past the proxy, straight from the backend and as the same user, so neither a rule
        // nor the first client's state can affect what is found.
        SupabaseClient direct(testsupport::localbase_url(), testsupport::localbase_key());
        direct.sign_in_with_password(user.email, user.password);
        const QJsonArray rows = direct.from(QStringLiteral("topics"))
                                    .select(QStringLiteral("id"))
                                    .eq(QStringLiteral("name"), name)
                                    .execute();
        QCOMPARE(rows.size(), stored);
    }
};

TW_TEST_MAIN(TestFaultProxyBackend)
#include "tst_fault_proxy_backend.moc"
