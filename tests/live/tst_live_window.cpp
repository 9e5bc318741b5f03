// The whole application kept live across devices against the local backend: what another
// device of the account does shows in the window within moments and in place, this
// device's own changes coming back redraw nothing, a change still waiting here wins over
// the other device's edit of the same field, a topic or an open item deleted elsewhere
// closes, and after a gap a catch-up read finds what was added, changed and deleted.
#include "test_users.h"
#include "testsupport.h"

#include "actions/item_actions.h"
#include "actions/session_actions.h"
#include "async/async_task.h"
#include "auth/auth.h"
#include "client.h"
#include "item_controller.h"
#include "localbase_admin.h"
#include "locale_service.h"
#include "main_controller.h"
#include "realtime_channel.h"
#include "session/session_loader.h"
#include "session/session_snapshot.h"
#include "session_scope.h"
#include "session_store.h"
#include "string_keys.h"
#include "sync/live_updates.h"
#include "sync/session_outbox.h"
#include "topic_controller.h"
#include "views/item_card.h"
#include "views/items_panel.h"
#include "views/main_window.h"
#include "views/topic_list_widget.h"
#include "widgets/toggles.h"

#include <QDialog>
#include <QFile>
#include <QJsonArray>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QtTest/QtTest>

#include <algorithm>

#include <memory>

using namespace std::chrono_literals;

namespace {

namespace ls = locale_service;

bool settled()
{
    return QTest::qWaitFor([] { return async::in_flight() == 0; }, 20000);
}

int rest_requests(const QString &table = {})
{
    return localbase_admin::request_count(QStringLiteral("/rest/v1/") + table);
}

template <typename Row>
QList<qint64> ids_of(const QList<Row> &rows)
{
    QList<qint64> ids;
    for (const Row &row : rows)
        ids.append(row.id.value_or(0));
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace

class TestLiveWindow final : public QObject
{
    Q_OBJECT

    testsupport::TestUser m_user;
    std::unique_ptr<MainController> m_controller;
    // The account's other device: its own client, its own session.
    std::unique_ptr<SupabaseClient> m_other;

    MainWindow *window() const { return m_controller->window(); }
    SessionStore *store() const { return m_controller->session_store(); }
    SessionOutbox *outbox() const { return m_controller->session()->actions()->outbox(); }
    LiveUpdates *live() const { return outbox()->live(); }

    qint64 first_topic() const { return *store()->topics().first().id; }
    QList<RoadmapItem> items() const { return store()->items_of(first_topic()); }

    ItemsPanel *open_first_topic()
    {
        window()->topic_list()->select_topic(first_topic());
        return qobject_cast<ItemsPanel *>(window()->content_area()->currentWidget());
    }

    QJsonArray other_writes(const QString &table, const QJsonObject &values, qint64 id)
    {
        return m_other->from(table).update(values).eq(QStringLiteral("id"), id).representation().execute();
    }

    // The account's other device signs in.
    void start_other()
    {
        m_other = std::make_unique<SupabaseClient>(client::get_client().url(), client::get_client().key());
        m_other->sign_in_with_password(m_user.email, m_user.password);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(testsupport::load_localbase_env(), "the local backend fixture is not running");
        client::get_client().set_timeouts(3s, 5s);
        ls::set_locale(QStringLiteral("en"));
    }

    void init()
    {
        client::get_client().discard_session();
        auth::reset_restore_flag();
        QFile::remove(auth::session_file_path());
        session_snapshot::remove();
        m_user = testsupport::create_account();

        m_controller = std::make_unique<MainController>(qApp);
        const testsupport::TestUser user = m_user;
        m_controller->set_sign_in_gate([user] {
            auth::sign_in(user.email, user.password);
            return true;
        });
        m_controller->set_event_loop([] { return 0; });
        m_controller->run();
        QVERIFY(QTest::qWaitFor([this] { return window() && store() && store()->loaded(); }, 20000));
        // The channel joins beside the load, before or after it ends.
        QTRY_VERIFY_WITH_TIMEOUT(live()->channel() && live()->channel()->joined(), 10000);
        QVERIFY(settled());
        QVERIFY(!items().isEmpty()); // the starter topic

        start_other();
    }

    void cleanup()
    {
        settled();
        m_controller.reset();
        m_other.reset();
    }

    void otherDevicesEdit_showsInTheOpenPage_inPlace()
    {
        window()->resize(900, 500);
        window()->show();
        ItemsPanel *panel = open_first_topic();
        QVERIFY(panel);
        const qint64 id = *items().last().id;
        const qint64 added_before = *items().first().id;
        QScrollBar *scroll = panel->scroll_area()->verticalScrollBar();
        QTRY_VERIFY(scroll->maximum() > 0);
        scroll->setValue(scroll->maximum() / 2);
        const int scrolled = scroll->value();

        other_writes(QStringLiteral("roadmap_items"), {{"is_done", true}, {"title", "Ticked elsewhere"}}, id);

        QTRY_VERIFY_WITH_TIMEOUT(panel->card(id) && panel->card(id)->findChild<AppleCheckCircle *>()->isChecked(),
                                 5000);
        QCOMPARE(store()->item(id)->title, QStringLiteral("Ticked elsewhere"));
        // The same page, redrawn where it stands, the topic still selected.
        QCOMPARE(window()->content_area()->currentWidget(), panel);
        QCOMPARE(scroll->value(), scrolled);
        QCOMPARE(m_controller->session()->topics()->selected_id(), std::optional<qint64>(first_topic()));
        // A row the other device added appears in its place, the page still where it was.
        const QJsonArray added =
            m_other->from(QStringLiteral("roadmap_items"))
                .insert(QJsonObject{{"topic_id", first_topic()}, {"title", "Added elsewhere"}, {"item_order", 9999}})
                .execute();
        const qint64 added_id = added.first().toObject().value("id").toInteger();
        QTRY_VERIFY_WITH_TIMEOUT(panel->card(added_id), 5000);
        QVERIFY(panel->card(added_before));
        QCOMPARE(scroll->value(), scrolled);
    }

    void ownTick_comingBack_redrawsNothingMore()
    {
        ItemsPanel *panel = open_first_topic();
        const qint64 id = *items().first().id;
        QSignalSpy redraws(store(), &SessionStore::item_changed);
        QSignalSpy merged(live(), &LiveUpdates::merged);

        QTest::mouseClick(panel->card(id)->findChild<AppleCheckCircle *>(), Qt::LeftButton);

        QTRY_VERIFY_WITH_TIMEOUT(!merged.isEmpty(), 5000); // the tick's own row came back
        QVERIFY(settled());
        QCOMPARE(redraws.count(), 1);
        QVERIFY(store()->item(id)->is_done);
    }

    void waitingEdit_winsOverTheOtherDevicesEditOfThatField()
    {
        outbox()->engine()->stop(); // the rename stays waiting on this device
        const RoadmapItem item = items().first();
        m_controller->session()->actions()->items()->edit(*item.id, QStringLiteral("Mine"), item.body,
                                                          item.estimated_minutes);
        QSignalSpy merged(live(), &LiveUpdates::merged);

        other_writes(QStringLiteral("roadmap_items"), {{"title", "Theirs"}, {"is_done", true}}, *item.id);

        QTRY_VERIFY_WITH_TIMEOUT(store()->item(*item.id)->is_done, 5000);
        QCOMPARE(store()->item(*item.id)->title, QStringLiteral("Mine"));
    }

    void topicDeletedElsewhere_closesItsPage()
    {
        QVERIFY(open_first_topic());
        const qint64 topic = first_topic();

        m_other->from(QStringLiteral("topics")).delete_().eq(QStringLiteral("id"), topic).execute();

        QTRY_VERIFY_WITH_TIMEOUT(!store()->topic(topic), 5000);
        QVERIFY(!qobject_cast<ItemsPanel *>(window()->content_area()->currentWidget()));
        QVERIFY(store()->items_of(topic).isEmpty());
    }

    void openItemDeletedElsewhere_closesWithANotice()
    {
        open_first_topic();
        const qint64 id = *items().first().id;
        ItemController *page = m_controller->session()->topics()->item_controller();
        QSignalSpy notices(page, &ItemController::notice);
        bool closed = false;
        page->set_dialog_runner([&](QDialog &dialog) {
            dialog.show();
            m_other->from(QStringLiteral("roadmap_items")).delete_().eq(QStringLiteral("id"), id).execute();
            QEventLoop loop;
            connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
            QTimer::singleShot(10000, &loop, &QEventLoop::quit);
            loop.exec();
            closed = !dialog.isVisible();
            return dialog.result();
        });

        page->open_item(id);

        QTRY_VERIFY_WITH_TIMEOUT(closed, 12000);
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.first().first().toString(), ls::tr(strings::ITEM_DELETED_ELSEWHERE));
        QVERIFY(!store()->item(id));
    }

    // The network lost under a joined channel: it joins again by itself, and what the other
    // device did meanwhile shows.
    void lostConnection_joinsAgain_andShowsWhatChangedMeanwhile()
    {
        const RoadmapItem item = items().first();
        QSignalSpy interrupted(live()->channel(), &RealtimeChannel::interrupted);
        QSignalSpy caught_up(live(), &LiveUpdates::live);
        QVERIFY(localbase_admin::cut_realtime());
        QTRY_VERIFY_WITH_TIMEOUT(!interrupted.isEmpty(), 5000);
        other_writes(QStringLiteral("roadmap_items"), {{"title", "Changed while cut off"}}, *item.id);

        QVERIFY(caught_up.wait(10000)); // the first pause is a second
        QTRY_COMPARE_WITH_TIMEOUT(store()->item(*item.id)->title, QStringLiteral("Changed while cut off"), 5000);
        QVERIFY(live()->channel()->joined());
    }

    // A backend that caps an answer's rows, as hosted ones do at 1 000: the catch-up reads
    // every key and every changed row in pages, so no row is taken for deleted or missed.
    void cappedAnswers_catchUpReadsInPages_andKeepsEveryRow()
    {
        live()->stop();
        const qint64 topic = m_other->from(QStringLiteral("topics"))
                                 .insert(QJsonObject{{"name", "Long"}})
                                 .execute()
                                 .first()
                                 .toObject()
                                 .value("id")
                                 .toInteger();
        QJsonArray rows;
        for (int i = 0; i < 1200; ++i)
            rows.append(
                QJsonObject{{"topic_id", topic}, {"title", QStringLiteral("Step %1").arg(i)}, {"item_order", i}});
        m_other->from(QStringLiteral("roadmap_items")).insert(rows).minimal().execute();
        const qsizetype mine = store()->items().size();

        QVERIFY(localbase_admin::set_max_rows(1000));
        QSignalSpy caught_up(live(), &LiveUpdates::live);
        live()->start();
        const bool caught = caught_up.wait(20000);
        localbase_admin::set_max_rows(0);
        QVERIFY(caught);
        QVERIFY(settled());
        QCOMPARE(store()->items_of(topic).size(), 1200);
        QCOMPARE(store()->items().size(), mine + 1200);
    }

    // The program closed, the other device changed, added and deleted rows, the program
    // started again: its replica is brought to the backend's rows by the catch-up alone.
    void startWithReplica_afterOtherDevicesChanges_readsOnlyWhatChanged()
    {
        const qint64 topic = first_topic();
        const QList<RoadmapItem> before = items();
        QVERIFY(before.size() >= 3);
        m_controller.reset();
        client::get_client().discard_session();
        auth::reset_restore_flag();

        other_writes(QStringLiteral("roadmap_items"), {{"is_done", true}, {"title", "Done elsewhere"}}, *before[0].id);
        m_other->from(QStringLiteral("roadmap_items")).delete_().eq(QStringLiteral("id"), *before[1].id).execute();
        const qint64 added =
            m_other->from(QStringLiteral("roadmap_items"))
                .insert(QJsonObject{{"topic_id", topic}, {"title", "Added elsewhere"}, {"item_order", 900}})
                .execute()
                .first()
                .toObject()
                .value("id")
                .toInteger();
        const qint64 other_topic = m_other->from(QStringLiteral("topics"))
                                       .insert(QJsonObject{{"name", "Made elsewhere"}, {"user_id", m_user.id}})
                                       .execute()
                                       .first()
                                       .toObject()
                                       .value("id")
                                       .toInteger();

        QVERIFY(localbase_admin::reset_request_counts());
        m_controller = std::make_unique<MainController>(qApp);
        m_controller->set_sign_in_gate([] { return false; }); // the stored session signs in
        m_controller->set_event_loop([] { return 0; });
        m_controller->run();
        QVERIFY(QTest::qWaitFor([this] { return window() && store() && store()->loaded(); }, 60000));
        QTRY_VERIFY_WITH_TIMEOUT(store()->item(added) && store()->topic(other_topic), 10000);
        QVERIFY(settled());

        QCOMPARE(store()->item(*before[0].id)->title, QStringLiteral("Done elsewhere"));
        QVERIFY(store()->item(*before[0].id)->is_done);
        QVERIFY(!store()->item(*before[1].id));

        // Per table its changed rows and its keys, or its small rows whole, side by side.
        // The profile stays the replica's; no table's rows are all read.
        QCOMPARE(rest_requests(QStringLiteral("users")), 0);
        for (const char *table : {"reminder_settings", "dismissed_tips", "daily_schedules"})
            QCOMPARE(rest_requests(QLatin1String(table)), 1);
        for (const char *table : {"topics", "roadmap_items", "progress", "comprehension_tasks", "review_states",
                                  "review_logs", "study_sessions", "answer_attempts"})
            QCOMPARE(rest_requests(QLatin1String(table)), 2);
        // Nothing else is read. The step done elsewhere enters review through the outbox,
        // which checks the project's migrations before its first batch.
        QCOMPARE(rest_requests() - rest_requests(QStringLiteral("rpc/")) -
                     rest_requests(QStringLiteral("schema_migrations")),
                 19);
        // The same rows as a fresh load of the account.
        const SessionData fresh = session_loader::load(false);
        QCOMPARE(ids_of(store()->items()), ids_of(fresh.items));
        QCOMPARE(ids_of(store()->topics()), ids_of(fresh.topics));
    }

    // A wake from sleep: what changed is read at once, not after the next heartbeat finds
    // the socket that slept gone.
    void wake_catchesUpAtOnce()
    {
        QVERIFY(localbase_admin::reset_request_counts());
        QSignalSpy caught_up(live(), &LiveUpdates::live);
        live()->woke();
        QVERIFY(caught_up.wait(3000)); // the heartbeat is far longer
        QVERIFY(rest_requests() >= 9);
    }

    // A gap in the channel (sleep, a lost network): once joined again, one catch-up read
    // brings the window to what a fresh load shows.
    void catchUp_afterAGap_findsInsertsUpdatesAndDeletions()
    {
        live()->stop();
        const QList<RoadmapItem> before = items();
        QVERIFY(before.size() >= 3);
        other_writes(QStringLiteral("roadmap_items"), {{"title", "Changed while away"}}, *before[0].id);
        m_other->from(QStringLiteral("roadmap_items")).delete_().eq(QStringLiteral("id"), *before[1].id).execute();
        const QJsonArray added =
            m_other->from(QStringLiteral("roadmap_items"))
                .insert(QJsonObject{{"topic_id", first_topic()}, {"title", "Added while away"}, {"item_order", 900}})
                .execute();
        const qint64 added_id = static_cast<qint64>(added.first().toObject().value("id").toDouble());
        QVERIFY(settled());
        QCOMPARE(store()->item(*before[0].id)->title, before[0].title); // nothing heard yet

        const quint64 requests = client::get_client().request_count();
        QSignalSpy caught_up(live(), &LiveUpdates::live);
        live()->start();
        QVERIFY(caught_up.wait(10000));
        QVERIFY(settled());

        QCOMPARE(store()->item(*before[0].id)->title, QStringLiteral("Changed while away"));
        QVERIFY(!store()->item(*before[1].id));
        QVERIFY(store()->item(added_id));
        // Per table its changed rows and its keys, or its small rows whole: no full load.
        QVERIFY(client::get_client().request_count() - requests <= 19);
        // The same as a fresh load of the account.
        QList<RoadmapItem> fresh = session_loader::load(false).items;
        QList<RoadmapItem> shown = store()->items();
        const auto by_id = [](const RoadmapItem &a, const RoadmapItem &b) { return a.id < b.id; };
        std::sort(fresh.begin(), fresh.end(), by_id);
        std::sort(shown.begin(), shown.end(), by_id);
        QCOMPARE(shown.size(), fresh.size());
        for (qsizetype i = 0; i < shown.size(); ++i) {
            QCOMPARE(shown[i].id, fresh[i].id);
            QCOMPARE(shown[i].title, fresh[i].title);
            QCOMPARE(shown[i].is_done, fresh[i].is_done);
        }
    }
};

QTEST_MAIN(TestLiveWindow)
#include "tst_live_window.moc"
