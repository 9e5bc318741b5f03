// The app bar's word on the user's changes, the question before a sign-out that would
// leave changes behind, and the controls that need the backend, in the whole application
// against the local backend through a proxy that can take the backend away.
#include "fakes/fault_proxy.h"
#include "test_users.h"
#include "testsupport.h"

#include "actions/session_actions.h"
#include "async/async_task.h"
#include "auth/auth.h"
#include "client.h"
#include "dialogs/add_topic_dialog.h"
#include "dialogs/pending_sign_out_dialog.h"
#include "locale_service.h"
#include "main_controller.h"
#include "repository.h"
#include "session/session_snapshot.h"
#include "session_scope.h"
#include "session_store.h"
#include "string_keys.h"
#include "sync/session_outbox.h"
#include "sync_status_presenter.h"
#include "topic_controller.h"
#include "views/app_bar.h"
#include "views/item_card.h"
#include "views/items_panel.h"
#include "views/main_window.h"
#include "views/sync_indicator.h"
#include "views/topic_list_widget.h"
#include "widgets/buttons.h"
#include "widgets/labels.h"
#include "widgets/toggles.h"

#include <QFile>
#include <QLabel>
#include <QStackedWidget>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;
using State = SyncStatus::State;
using Choice = PendingSignOutDialog::Choice;
Q_DECLARE_METATYPE(PendingSignOutDialog::Choice)

namespace {

namespace ls = locale_service;

void restart()
{
    client::get_client().discard_session();
    auth::reset_restore_flag();
}

bool settled()
{
    return QTest::qWaitFor([] { return async::in_flight() == 0; }, 20000);
}

} // namespace

class TestSyncStatus final : public QObject
{
    Q_OBJECT

    std::unique_ptr<FaultProxy> m_proxy;
    testsupport::TestUser m_user;
    std::unique_ptr<MainController> m_controller;

    void start_app()
    {
        m_controller = std::make_unique<MainController>(qApp);
        const testsupport::TestUser user = m_user;
        m_controller->set_sign_in_gate([user] {
            auth::sign_in(user.email, user.password);
            return true;
        });
        m_controller->set_event_loop([] { return 0; });
        m_controller->run();
        QVERIFY(QTest::qWaitFor([this] { return window() && model() && model()->loaded(); }, 20000));
        QVERIFY(settled());
        // Only the user's own click (or the network's return) sends before a minute is up.
        engine()->set_retry_delays(60000, 60000);
    }

    MainWindow *window() const { return m_controller->window(); }
    SessionStore *model() const { return m_controller->session_store(); }
    offline::SyncEngine *engine() const { return m_controller->session()->actions()->outbox()->engine(); }
    SyncIndicator *indicator() const { return window()->app_bar()->sync_indicator(); }
    State shown() const { return indicator()->status().state; }

    // Ticks the first item of the first topic; its id.
    qint64 tick_first_item()
    {
        window()->topic_list()->select_topic(*model()->topics().first().id);
        auto *panel = qobject_cast<ItemsPanel *>(window()->content_area()->currentWidget());
        if (!panel || panel->items().isEmpty())
            return -1;
        const qint64 id = *panel->items().first().id;
        QTest::mouseClick(panel->card(id)->findChild<AppleCheckCircle *>(), Qt::LeftButton);
        return id;
    }

    // Whether the backend has the item ticked (read as the signed-in user).
    static bool stored_done(qint64 id)
    {
        const std::optional<RoadmapItem> item = repository::get_item_by_id(id);
        return item && item->is_done;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(testsupport::load_localbase_env(), "the local backend fixture is not running");
        m_proxy = std::make_unique<FaultProxy>(testsupport::localbase_url());
        QVERIFY(m_proxy->is_running());
        qputenv("SUPABASE_URL", m_proxy->url().toUtf8());
        client::get_client().set_timeouts(3s, 2s);
        ls::set_locale(QStringLiteral("en"));
    }

    void init()
    {
        restart();
        QFile::remove(auth::session_file_path());
        session_snapshot::remove();
        m_user = testsupport::create_account();
    }

    void cleanup()
    {
        m_proxy->set_backend_down(false);
        m_proxy->clear_rules();
        m_proxy->release_stalled();
        settled();
        m_controller.reset();
    }

    void indicator_showsChangesWaiting_thenAllSaved()
    {
        start_app();
        QVERIFY(indicator()->isVisible());
        QCOMPARE(shown(), State::Saved);
        m_proxy->add_rule(
            {.method = "POST", .path_prefix = "/rest/v1/rpc/apply_changes", .fault = FaultProxy::Fault::Stall});

        const qint64 id = tick_first_item();
        QVERIFY(id != -1);
        QTRY_COMPARE(shown(), State::Waiting);
        QVERIFY(indicator()->status().waiting >= 1);
        QVERIFY(indicator()->text().contains(ls::current_qlocale().toString(indicator()->status().waiting)));

        m_proxy->clear_rules();
        m_proxy->release_stalled();
        // By itself, without a click: on a loaded machine the held request may have timed
        // out first, and the engine's next try can be up to its longest wait away.
        QTRY_COMPARE_WITH_TIMEOUT(shown(), State::Saved, offline::SyncEngine::LAST_RETRY_MS + 10000);
        QCOMPARE(indicator()->status().waiting, 0);
        QVERIFY(indicator()->status().last_synced);
        QVERIFY(stored_done(id));
    }

    // The backend goes away: the bar says since when, a control that needs it says so on
    // itself, and both come back by themselves once a click finds the backend again.
    void backendAway_showsOfflineSince_andAClickSendsAtOnce_andTheControlsRecover()
    {
        start_app();
        m_proxy->set_backend_down(true);
        const qint64 id = tick_first_item();
        QVERIFY(id != -1);
        QTRY_COMPARE_WITH_TIMEOUT(shown(), State::Offline, 20000);
        const SyncStatus offline = indicator()->status();
        QVERIFY(offline.offline_since);
        QVERIFY(qAbs(offline.offline_since->secsTo(QDateTime::currentDateTimeUtc())) < 60);
        QCOMPARE(offline.waiting, 3); // the flag, its reading-log entry and its review state
        QVERIFY(indicator()->toolTip().contains(ls::tr(strings::SYNC_TIP_OFFLINE)));

        // Drafting needs the AI: the dialog's switch says so while the backend is away,
        // and takes its place again by itself, the dialog still open.
        bool checked = false;
        const auto check = [&](AddTopicDialog *add) {
            QVERIFY(add);
            AppleToggle *ai = add->ai_toggle();
            QVERIFY(!ai->isEnabled());
            QCOMPARE(ai->toolTip(), plain_tool_tip(ls::tr(strings::NEEDS_CONNECTION_AI)));

            m_proxy->set_backend_down(false);
            const int sent = m_proxy->forwarded("POST", "/rest/v1/rpc/apply_changes");
            QTest::mouseClick(indicator(), Qt::LeftButton); // the retry is a minute away
            QTRY_VERIFY_WITH_TIMEOUT(m_proxy->forwarded("POST", "/rest/v1/rpc/apply_changes") > sent, 10000);
            QTRY_COMPARE_WITH_TIMEOUT(shown(), State::Saved, 10000);
            QTRY_VERIFY(ai->isEnabled());
            QVERIFY(ai->toolTip().isEmpty());
            checked = true;
        };
        m_controller->topic_controller()->set_dialog_runner([&](QDialog &dialog) {
            check(qobject_cast<AddTopicDialog *>(&dialog));
            return 0;
        });
        Q_EMIT window()->topic_list()->add_topic_requested();
        QVERIFY(checked);
        QVERIFY(settled());
        QVERIFY(stored_done(id));
    }

    void signOutWithChangesWaiting_asks_andEachAnswerDoesWhatItSays_data()
    {
        QTest::addColumn<Choice>("choice");
        QTest::newRow("Cancel: still signed in, the change goes out") << Choice::Cancel;
        QTest::newRow("keep: it goes out at the next sign-in") << Choice::KeepForNextSignIn;
        QTest::newRow("discard: it never goes out") << Choice::DiscardAndSignOut;
    }

    void signOutWithChangesWaiting_asks_andEachAnswerDoesWhatItSays()
    {
        QFETCH(Choice, choice);
        start_app();
        m_proxy->set_backend_down(true);
        const qint64 id = tick_first_item();
        QVERIFY(id != -1);
        QTRY_COMPARE_WITH_TIMEOUT(shown(), State::Offline, 20000);

        int asked = 0;
        QString question;
        m_controller->set_sign_out_runner([&](QDialog &dialog) {
            ++asked;
            auto &pending = static_cast<PendingSignOutDialog &>(dialog);
            question = pending.message_label()->text();
            QPushButton *button = pending.discard_button();
            if (choice == Choice::Cancel)
                button = pending.cancel_button();
            else if (choice == Choice::KeepForNextSignIn)
                button = pending.keep_button();
            QTest::mouseClick(button, Qt::LeftButton);
            return dialog.result();
        });
        int gates = 0;
        const testsupport::TestUser user = m_user;
        m_controller->set_sign_in_gate([&gates, this, user] {
            ++gates;
            m_proxy->set_backend_down(false); // back in time for the next sign-in
            auth::sign_in(user.email, user.password);
            return true;
        });
        const QPointer<SessionScope> first = m_controller->session();
        Q_EMIT window()->app_bar()->sign_out_requested();
        QTRY_COMPARE(asked, 1);
        QCOMPARE(question, ls::tr(strings::SIGN_OUT_PENDING_MSG, {{QStringLiteral("count"), QStringLiteral("3")}}));

        if (choice == Choice::Cancel) {
            QVERIFY(settled());
            QCOMPARE(gates, 0);
            QCOMPARE(m_controller->session(), first.data());
            QVERIFY(window()->isVisible());
            QVERIFY(model()->item(id)->is_done);
            m_proxy->set_backend_down(false);
            QTest::mouseClick(indicator(), Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(shown(), State::Saved, 20000);
            QVERIFY(stored_done(id));
            return;
        }
        QTRY_COMPARE(gates, 1);
        QVERIFY(!first);
        QTRY_VERIFY_WITH_TIMEOUT(model() && model()->loaded(), 20000);
        QVERIFY(settled());
        const bool kept = choice == Choice::KeepForNextSignIn;
        QTRY_COMPARE_WITH_TIMEOUT(stored_done(id), kept, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(shown(), State::Saved, 20000);
        QCOMPARE(model()->item(id)->is_done, kept); // the window agrees with the backend
        QCOMPARE(repository::get_progress_by_item(id).size(), kept ? 1 : 0);
    }
};

TW_TEST_MAIN(TestSyncStatus)
#include "tst_sync_status.moc"
