// The topic controller against the local backend and the fake AI server: pages, counts,
// the create / edit / delete flows and their failures.
#include "localbase_admin.h"
#include "test_users.h"
#include "testsupport.h"
#include "fakes/fake_ai_server.h"

#include "controllers/topic_controller.h"
#include "db/repository.h"
#include "services/ai_client.h"
#include "services/ai_step_service.h"
#include "services/locale_service.h"
#include "strings.h"
#include "views/buttons.h"
#include "views/dialogs/add_topic_dialog.h"
#include "views/dialogs/edit_topic_dialog.h"
#include "views/dialogs/topic_form.h"
#include "views/home_view.h"
#include "views/item_card.h"
#include "views/items_panel.h"
#include "views/toggles.h"
#include "views/topic_list_widget.h"

#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>

#include <memory>

namespace {

// A stand-in for the main window: the sidebar, the content area and a roadmap page.
struct Window
{
    QWidget root;
    TopicListWidget *sidebar = new TopicListWidget(&root);
    QStackedWidget *content = new QStackedWidget(&root);
    ItemsPanel *panel = new ItemsPanel(nullptr, ItemsPanelTiming{0, 0, 0, 0});
    QStringList errors;
    std::unique_ptr<TopicController> controller;

    void start()
    {
        controller = std::make_unique<TopicController>(sidebar, content, panel, &root,
                                                       [this](const QString &m) { errors << m; });
    }
    ~Window() { controller.reset(); }
};

Topic make_topic(const QString &name, int done, int total)
{
    Topic t = repository::create_topic(name, {}, QStringLiteral("#EA4335"));
    for (int i = 0; i < total; ++i) {
        const RoadmapItem item = repository::create_roadmap_item(*t.id, QStringLiteral("Step %1").arg(i), {}, i);
        if (i < done)
            repository::update_item_done(*item.id, true);
    }
    return t;
}

// Fills in the add dialog and presses Create.
TopicController::DialogRunner create_through_dialog(const QString &name, const QString &description, bool ai)
{
    return [=](QDialog &dialog) {
        auto *add = qobject_cast<AddTopicDialog *>(&dialog);
        if (!add)
            return int(QDialog::Rejected);
        add->show();
        QTest::keyClicks(add->form()->name_edit(), name);
        add->form()->description_edit()->setPlainText(description);
        if (ai)
            QTest::mouseClick(add->ai_toggle(), Qt::LeftButton);
        QTest::mouseClick(add->create_button(), Qt::LeftButton);
        return add->result();
    };
}

QString error_text(const char *key)
{
    return locale_service::tr(key);
}

} // namespace

class TestTopicController : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeAiServer> m_ai;

private Q_SLOTS:
    void initTestCase() { QVERIFY(testsupport::load_localbase_env()); }

    void init()
    {
        testsupport::sign_up_user();
        m_ai = std::make_unique<FakeAiServer>();
        m_ai->use_as_endpoint("sk-test-not-a-real-key");
    }

    void cleanup()
    {
        localbase_admin::clear_faults();
        m_ai.reset();
    }

    void start_showsTheHomePageAndTheSidebarFills()
    {
        const Topic a = make_topic(QStringLiteral("Algebra"), 1, 3);
        const Topic b = make_topic(QStringLiteral("Biology"), 0, 0);
        const Topic done = make_topic(QStringLiteral("Chess"), 2, 2);
        Window w;
        w.start();

        QCOMPARE(w.content->currentWidget(), w.controller->home_view());
        QVERIFY(w.content->indexOf(w.panel) >= 0);
        QCOMPARE(w.sidebar->row_ids(), (QList<qint64>{*a.id, *b.id, *done.id}));
        QCOMPARE(w.sidebar->row(*a.id)->progress(), 1.0 / 3.0);
        QCOMPARE(w.sidebar->row(*b.id)->progress(), 0.0);
        QCOMPARE(w.sidebar->row(*done.id)->progress(), 1.0);
        QCOMPARE(w.controller->home_view()->cards().size(), 2); // the finished topic is left out
        QVERIFY(!w.sidebar->active_id());
        QVERIFY(w.errors.isEmpty());
    }

    void selectingATopic_fillsTheRoadmapPageEveryTime()
    {
        const Topic a = make_topic(QStringLiteral("Algebra"), 1, 3);
        Window w;
        w.start();
        w.sidebar->select_topic(*a.id);
        QCOMPARE(w.content->currentWidget(), w.panel);
        QCOMPARE(w.panel->current_topic()->name, QStringLiteral("Algebra"));
        QCOMPARE(w.panel->items().size(), 3);
        QCOMPARE(w.controller->current_topic()->id, a.id);

        // Selecting it again reads the items afresh and builds new cards.
        repository::create_roadmap_item(*a.id, QStringLiteral("Late addition"), {}, 9);
        QTest::mouseClick(w.sidebar->row(*a.id), Qt::LeftButton);
        QCOMPARE(w.panel->items().size(), 4);

        w.controller->show_home();
        QCOMPARE(w.content->currentWidget(), w.controller->home_view());
        QVERIFY(!w.sidebar->active_id());
        QVERIFY(!w.controller->current_topic());
    }

    void createWithAi_storesTheCleanedTitlesInOrder_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("hyphens and bullets")
            << QStringLiteral("- Ownership\n• Borrowing\n-Lifetimes-\n")
            << QStringList{QStringLiteral("Ownership"), QStringLiteral("Borrowing"), QStringLiteral("Lifetimes")};
        QTest::newRow("blank lines and padding")
            << QStringLiteral("\n\n  Cargo basics  \n\n \n  • Traits and generics\n\n")
            << QStringList{QStringLiteral("Cargo basics"), QStringLiteral("Traits and generics")};
        QTest::newRow("inner hyphens and numbers stay")
            << QStringLiteral("1. Pattern-matching\n* Error handling")
            << QStringList{QStringLiteral("1. Pattern-matching"), QStringLiteral("* Error handling")};
    }
    void createWithAi_storesTheCleanedTitlesInOrder()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, titles);
        m_ai->push_text(answer);
        Window w;
        w.start();
        w.controller->set_dialog_runner(create_through_dialog(QStringLiteral("  Rust "),
                                                              QStringLiteral("Systems programming"), true));
        Q_EMIT w.sidebar->add_topic_requested();

        QVERIFY2(w.errors.isEmpty(), qPrintable(w.errors.join(u'|')));
        const QList<Topic> topics = repository::get_all_topics();
        QCOMPARE(topics.size(), 1);
        QCOMPARE(topics.at(0).name, QStringLiteral("Rust"));
        QVERIFY(!topics.at(0).category); // empty category stored as null
        const QList<RoadmapItem> items = repository::get_items_by_topic(*topics.at(0).id);
        QStringList stored;
        for (int i = 0; i < items.size(); ++i) {
            stored << items.at(i).title;
            QCOMPARE(items.at(i).item_order, i);
            QCOMPARE(items.at(i).estimated_minutes, 30);
            QVERIFY(items.at(i).body.isEmpty());
        }
        QCOMPARE(stored, titles);
        // Reloaded: listed in the sidebar with its fill, still on the home page.
        QCOMPARE(w.sidebar->row_ids(), QList<qint64>{*topics.at(0).id});
        QCOMPARE(w.content->currentWidget(), w.controller->home_view());
        QCOMPARE(w.controller->home_view()->cards().size(), 1);
    }

    void createWithAi_sendsTheExactMessagesRequest()
    {
        m_ai->push_text(QStringLiteral("Basics"));
        Window w;
        w.start();
        w.controller->set_dialog_runner(create_through_dialog(QStringLiteral("Rust"),
                                                              QStringLiteral("  Memory safety\nwithout GC  "), true));
        Q_EMIT w.sidebar->add_topic_requested();

        const QList<FakeAiServer::Recorded> requests = m_ai->requests();
        QCOMPARE(requests.size(), 1);
        const FakeAiServer::Recorded &r = requests.at(0);
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.path, QByteArray("/v1/messages"));
        QCOMPARE(r.header("x-api-key"), QByteArray("sk-test-not-a-real-key"));
        QCOMPARE(r.header("anthropic-version"), QByteArray("2023-06-01"));
        QVERIFY(r.header("content-type").startsWith("application/json"));
        const QJsonObject expected{
            {QStringLiteral("model"), QString::fromLatin1(ai_client::MODEL)},
            {QStringLiteral("max_tokens"), ai_step_service::MAX_TOKENS},
            {QStringLiteral("system"), QString::fromUtf8(ai_step_service::SYSTEM_PROMPT)},
            {QStringLiteral("messages"),
             QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                    {QStringLiteral("content"),
                                     QStringLiteral("Topic: Rust\n\nDescription:\nMemory safety\nwithout GC")}}}}};
        QCOMPARE(QJsonDocument::fromJson(r.body).object(), expected);
    }

    void createWithoutAi_asksTheAiNothing()
    {
        Window w;
        w.start();
        w.controller->set_dialog_runner(create_through_dialog(QStringLiteral("Go"), {}, false));
        Q_EMIT w.sidebar->add_topic_requested();
        QCOMPARE(repository::get_all_topics().size(), 1);
        QVERIFY(m_ai->requests().isEmpty());
        QVERIFY(w.errors.isEmpty());
    }

    void aiFailure_keepsTheTopicWithoutItemsAndReportsOnce()
    {
        m_ai->push_error(529, QStringLiteral("overloaded_error"), QStringLiteral("Overloaded"));
        Window w;
        w.start();
        w.controller->set_dialog_runner(create_through_dialog(QStringLiteral("Haskell"), {}, true));
        Q_EMIT w.sidebar->add_topic_requested();

        QCOMPARE(w.errors, QStringList{error_text(strings::ERR_GENERATE_STEPS)});
        const QList<Topic> topics = repository::get_all_topics();
        QCOMPARE(topics.size(), 1);
        QVERIFY(repository::get_items_by_topic(*topics.at(0).id).isEmpty());
        QCOMPARE(w.sidebar->row_ids().size(), 1);
    }

    void failedStepWrite_stopsAtTheFirstFailureAndReportsOnce()
    {
        m_ai->push_text(QStringLiteral("One\nTwo\nThree"));
        Window w;
        w.start();
        QVERIFY(localbase_admin::inject_fault(QStringLiteral("/rest/v1/roadmap_items"), QStringLiteral("POST"), 500));
        QVERIFY(localbase_admin::reset_request_counts());
        w.controller->set_dialog_runner(create_through_dialog(QStringLiteral("Scala"), {}, true));
        Q_EMIT w.sidebar->add_topic_requested();

        QCOMPARE(w.errors, QStringList{error_text(strings::ERR_GENERATE_STEPS)});
        QCOMPARE(localbase_admin::request_count(QStringLiteral("/rest/v1/roadmap_items"), QStringLiteral("POST")), 1);
        const QList<Topic> topics = repository::get_all_topics();
        QCOMPARE(topics.size(), 1);
        QCOMPARE(w.sidebar->row_ids(), QList<qint64>{*topics.at(0).id});
    }

    void deletingTheSelectedTopic_returnsHome_andAnotherKeepsThePage()
    {
        const Topic a = make_topic(QStringLiteral("Algebra"), 0, 2);
        const Topic b = make_topic(QStringLiteral("Biology"), 0, 1);
        const Topic c = make_topic(QStringLiteral("Chemistry"), 0, 1);
        Window w;
        w.start();
        QStringList asked;
        w.controller->set_confirm_function(
            [&](QWidget *, const QString &title, const QString &text, const QString &destructive) {
                asked << title << text << destructive;
                return true;
            });

        w.sidebar->select_topic(*a.id);
        Q_EMIT w.sidebar->delete_topic_requested(*b.id);
        QCOMPARE(asked.at(0), error_text(strings::DIALOG_DELETE_TOPIC_TITLE));
        QCOMPARE(asked.at(1), locale_service::tr(strings::DIALOG_DELETE_TOPIC_MSG, {{QStringLiteral("name"), QStringLiteral("Biology")}}));
        QCOMPARE(asked.at(2), error_text(strings::DIALOG_DELETE_TOPIC_TITLE));
        QCOMPARE(w.content->currentWidget(), w.panel);
        QCOMPARE(w.sidebar->active_id(), a.id);
        QCOMPARE(w.sidebar->row_ids(), (QList<qint64>{*a.id, *c.id}));

        Q_EMIT w.sidebar->delete_topic_requested(*a.id);
        QCOMPARE(w.content->currentWidget(), w.controller->home_view());
        QVERIFY(!w.controller->selected_id());
        QVERIFY(!w.sidebar->active_id());
        QCOMPARE(w.sidebar->row_ids(), QList<qint64>{*c.id});
        QCOMPARE(repository::get_all_topics().size(), 1);
        QVERIFY(w.errors.isEmpty());
    }

    void cancellingTheDeleteBox_callsNoBackendOperation()
    {
        const Topic a = make_topic(QStringLiteral("Algebra"), 0, 1);
        Window w;
        w.start();
        w.sidebar->select_topic(*a.id);
        int asked = 0;
        w.controller->set_confirm_function([&](QWidget *, const QString &, const QString &, const QString &) {
            ++asked;
            return false;
        });
        QVERIFY(localbase_admin::reset_request_counts());
        Q_EMIT w.sidebar->delete_topic_requested(*a.id);
        QCOMPARE(asked, 1);
        QCOMPARE(localbase_admin::request_count(QStringLiteral("/rest/v1/")), 0);
        QCOMPARE(w.content->currentWidget(), w.panel);
        QCOMPARE(w.sidebar->row_ids(), QList<qint64>{*a.id});
    }

    void deleteFailure_isReportedAndChangesNothing()
    {
        const Topic a = make_topic(QStringLiteral("Algebra"), 0, 1);
        Window w;
        w.start();
        w.sidebar->select_topic(*a.id);
        w.controller->set_confirm_function([](QWidget *, const QString &, const QString &, const QString &) {
            return true;
        });
        QVERIFY(localbase_admin::inject_fault(QStringLiteral("/rest/v1/topics"), QStringLiteral("DELETE"), 500));
        Q_EMIT w.sidebar->delete_topic_requested(*a.id);
        QCOMPARE(w.errors, QStringList{error_text(strings::ERR_DELETE_TOPIC)});
        QCOMPARE(w.controller->selected_id(), a.id);
        QCOMPARE(w.content->currentWidget(), w.panel);
    }

    void editingTheSelectedTopic_updatesTheHeaderWithoutRebuildingCards()
    {
        const Topic a = make_topic(QStringLiteral("Algebra"), 1, 2);
        Window w;
        w.start();
        w.sidebar->select_topic(*a.id);
        const QList<RoadmapItem> items = w.panel->items();
        QList<ItemCard *> cards_before;
        for (const RoadmapItem &item : items)
            cards_before << w.panel->card(*item.id);

        w.controller->set_dialog_runner([](QDialog &dialog) {
            auto *edit = qobject_cast<EditTopicDialog *>(&dialog);
            if (!edit)
                return int(QDialog::Rejected);
            edit->show();
            edit->form()->name_edit()->setText(QStringLiteral("Linear algebra"));
            edit->form()->category_combo()->setCurrentIndex(
                edit->form()->category_combo()->findData(QStringLiteral("mathematics")));
            QTest::mouseClick(edit->form()->swatches().at(5), Qt::LeftButton);
            QTest::mouseClick(edit->save_button(), Qt::LeftButton);
            return edit->result();
        });
        Q_EMIT w.sidebar->edit_topic_requested(*a.id);

        QVERIFY(w.errors.isEmpty());
        QCOMPARE(w.panel->current_topic()->name, QStringLiteral("Linear algebra"));
        QCOMPARE(w.panel->current_topic()->color, QStringLiteral("#9C27B0"));
        QCOMPARE(w.panel->current_topic()->category, std::optional<QString>(QStringLiteral("mathematics")));
        for (int i = 0; i < items.size(); ++i)
            QCOMPARE(w.panel->card(*items.at(i).id), cards_before.at(i));
        QCOMPARE(w.sidebar->active_id(), a.id);
        QCOMPARE(w.sidebar->row(*a.id)->progress(), 0.5);
        QCOMPARE(repository::get_topic_by_id(*a.id)->name, QStringLiteral("Linear algebra"));
    }

    void failedTopicsRead_showsBothEmptyStates()
    {
        make_topic(QStringLiteral("Algebra"), 0, 1);
        QVERIFY(localbase_admin::inject_fault(QStringLiteral("/rest/v1/topics"), QStringLiteral("GET"), 500));
        Window w;
        w.start();
        QCOMPARE(w.errors, QStringList{error_text(strings::ERR_LOAD_TOPICS)});
        QVERIFY(w.controller->topics().isEmpty());
        QVERIFY(w.sidebar->row_ids().isEmpty());
        QVERIFY(w.sidebar->findChild<QWidget *>(QStringLiteral("EmptyStateWidget"))->isVisibleTo(&w.root));
        QCOMPARE(w.content->currentWidget(), w.controller->home_view());
        QVERIFY(w.controller->home_view()->findChild<QWidget *>(QStringLiteral("HomeEmptyState"))
                    ->isVisibleTo(w.controller->home_view()));
    }

    void search_matchesNamesCaseInsensitively()
    {
        const Topic a = make_topic(QStringLiteral("Linear Algebra"), 0, 0);
        const Topic b = make_topic(QStringLiteral("Biology"), 0, 0);
        Window w;
        w.start();
        w.controller->on_search(QStringLiteral("ALGE"));
        QCOMPARE(w.sidebar->row_ids(), QList<qint64>{*a.id});
        w.controller->on_search(QStringLiteral("   "));
        QCOMPARE(w.sidebar->row_ids(), (QList<qint64>{*a.id, *b.id}));
    }

    void discardingTheController_takesItsPagesOutOfTheContentArea()
    {
        Window w;
        w.start();
        QCOMPARE(w.content->count(), 2);
        QPointer<HomeView> home = w.controller->home_view();
        w.controller.reset();
        QCOMPARE(w.content->count(), 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!home);
        // The sidebar no longer reaches a controller.
        Q_EMIT w.sidebar->add_topic_requested();
    }
};

TW_TEST_MAIN(TestTopicController)
#include "tst_topic_controller.moc"
