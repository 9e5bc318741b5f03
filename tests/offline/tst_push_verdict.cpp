// Which answers drop a change and which keep it queued: only a definite refusal drops.
#include "sync/push_verdict.h"
#include "sync/sync_engine.h"
#include "testsupport.h"

#include <QtTest/QtTest>

using offline::Verdict;

// Checks how the backend's answers are turned into an offline::Verdict, at two levels: a request
// that failed as a whole, judged by HTTP status and error code, and the outcome of a single
// change, judged by its JSON object. A last test checks which tables SyncEngine holds back for a
// given list of applied migrations. The metatype declaration lets a QTest column hold a Verdict.
Q_DECLARE_METATYPE(offline::Verdict)

class TestPushVerdict final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Status 0 stands for no answer at all. The status alone does not decide: 400 is Refused with
    // 22P02 but Outdated with PGRST204, so the code has to be looked at too.
    void requestFailure_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<Verdict>("verdict");
        QTest::newRow("no answer") << 0 << "no_connection" << Verdict::Retry;
        QTest::newRow("time-out at a gateway") << 408 << "" << Verdict::Retry;
        QTest::newRow("too many requests") << 429 << "" << Verdict::Retry;
        QTest::newRow("server error") << 500 << "XX000" << Verdict::Retry;
        QTest::newRow("gateway down") << 503 << "" << Verdict::Retry;
        QTest::newRow("session refused after renewing") << 401 << "PGRST301" << Verdict::SignIn;
        // A 4xx status that still keeps the change: 23505 is PostgreSQL's unique violation, and
        // here it leads to another try, not to a refusal.
        QTest::newRow("conflict over its own keys") << 409 << "23505" << Verdict::Retry;
        QTest::newRow("too large") << 413 << "" << Verdict::Split;
        QTest::newRow("forbidden") << 403 << "42501" << Verdict::Refused;
        QTest::newRow("bad request") << 400 << "22P02" << Verdict::Refused;
        QTest::newRow("function missing") << 404 << "PGRST202" << Verdict::Outdated;
        QTest::newRow("column missing") << 400 << "PGRST204" << Verdict::Outdated;
    }
    void requestFailure()
    {
        QFETCH(int, status);
        QFETCH(QString, code);
        QTEST(offline::verdict_of_failure(status, code), "verdict");
    }

    // Here the status is a word in the object, and a code comes only with "error".
    void changeOutcome_data()
    {
        QTest::addColumn<QJsonObject>("outcome");
        QTest::addColumn<Verdict>("verdict");
        const auto error = [](const char *code) { return QJsonObject{{"status", "error"}, {"code", code}}; };
        QTest::newRow("stored") << QJsonObject{{"status", "ok"}, {"row", QJsonObject{}}} << Verdict::Confirmed;
        QTest::newRow("row deleted elsewhere") << QJsonObject{{"status", "gone"}} << Verdict::Gone;
        // A foreign key violation means the row referred to is missing, so it counts as Gone. The
        // check violation 23514 is of the same error class but is Refused, so the class is not
        // enough to go by.
        QTest::newRow("what it hangs off deleted elsewhere") << error("23503") << Verdict::Gone;
        QTest::newRow("row rules") << error("42501") << Verdict::Refused;
        QTest::newRow("a check") << error("23514") << Verdict::Refused;
        QTest::newRow("a value") << error("22P02") << Verdict::Refused;
        QTest::newRow("column missing") << error("42703") << Verdict::Outdated;
        QTest::newRow("table missing") << error("42P01") << Verdict::Outdated;
        // A deadlock or a lock not available says nothing against the change itself, so it stays
        // queued.
        QTest::newRow("deadlock") << error("40P01") << Verdict::Retry;
        QTest::newRow("lock not available") << error("55P03") << Verdict::Retry;
        // A status that is not known must not lose the change, so it falls to Retry.
        QTest::newRow("an answer of a newer server") << QJsonObject{{"status", "later"}} << Verdict::Retry;
    }
    void changeOutcome()
    {
        QFETCH(QJsonObject, outcome);
        QTEST(offline::verdict_of(outcome), "verdict");
    }

    // A project without a table added later holds only that table's changes.
    void heldTables_data()
    {
        QTest::addColumn<QStringList>("applied");
        QTest::addColumn<bool>("sessions_held");
        // This list lacks 0009_study_sessions, so study_sessions is expected to be held; the
        // second row adds that one name and expects it released.
        const QStringList keys{QStringLiteral("0004_client_keys"), QStringLiteral("0007_review")};
        QTest::newRow("a project without the study sessions") << keys << true;
        QTest::newRow("an updated project") << (keys + QStringList{QStringLiteral("0009_study_sessions")}) << false;
    }

    void heldTables()
    {
        QFETCH(QStringList, applied);
        QFETCH(bool, sessions_held);
        const QSet<QString> held = offline::SyncEngine::held_tables(applied);
        QCOMPARE(held.contains(QStringLiteral("study_sessions")), sessions_held);
        // Checked for both lists: a missing migration must not hold up tables that do not depend
        // on it.
        QVERIFY(!held.contains(QStringLiteral("roadmap_items")));
        QVERIFY(offline::SyncEngine::needed_migrations(QStringLiteral("study_sessions"))
                    .contains(QStringLiteral("0009_study_sessions")));
    }
};

TW_TEST_MAIN(TestPushVerdict)
#include "tst_push_verdict.moc"
