// The topic controller and the topic actions against the local backend and the fake AI
// server: pages shown from the session's store, counts, the create / edit / delete flows
// (answered in the background) and their failures, AI drafting and its cancellation.
#include "fakes/fake_ai_server.h"
#include "localbase_admin.h"
#include "outbox_support.h"
#include "settle.h"
#include "test_users.h"
#include "testsupport.h"

#include "actions/action_errors.h"
#include "actions/session_actions.h"
#include "ai/ai_client.h"
#include "ai/ai_step_service.h"
#include "async/async_task.h"
#include "dialogs/add_topic_dialog.h"
#include "dialogs/edit_topic_dialog.h"
#include "dialogs/topic_form.h"
#include "locale_service.h"
#include "repository.h"
#include "search_service.h"
#include "session/session_snapshot.h" // SessionData
#include "session_store.h"
#include "string_keys.h"
#include "topic_controller.h"
#include "views/home_view.h"
#include "views/item_card.h"
#include "views/items_panel.h"
#include "views/pace_cards.h"
#include "views/topic_list_widget.h"
#include "widgets/buttons.h"
#include "widgets/stepper.h"
#include "widgets/toggles.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QThreadPool>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;
using testsupport::settle;

namespace {

// A stand-in for the main window: the sidebar, the content area, a roadmap page, the
// session's store and its actions, whose errors the window would show.
struct Window
{
    // Members are destroyed in reverse order of declaration, so the root, declared first, goes
    // last. The sidebar and the content area are its children and need no delete of their own.
    QWidget root;
    TopicListWidget *sidebar = new TopicListWidget(&root);
    QStackedWidget *content = new QStackedWidget(&root);
    // Made without a parent: the controller puts the page into the content area, which is why
    // tests look for it there after the start.
    ItemsPanel *panel = new ItemsPanel(nullptr, ItemsPanelTiming{0, 0, 0, 0});
    // Declared before the actions, so the list still exists while they are torn down and the slot
    // that appends to it has something to write to.
    QStringList errors;
    // Must come before the actions, which are initialised with its address.
    SessionStore model;
    SessionActions actions{&model};
    // Null until start() or start_on_model() has run, so a test can prepare the store first. As
    // the last member it depends on those above it.
    std::unique_ptr<TopicController> controller;

    Window()
    {
        // Collects messages in the order they arrive, so comparing the list with a one-element
        // list proves both the text and that it came once. The slot holds this window's address;
        // the window cannot be copied, as it owns a unique_ptr.
        QObject::connect(actions.errors(), &ActionErrors::failed, &root, [this](const QString &m) { errors << m; });
        // Done in the constructor, so the outbox is open before a controller exists that could
        // hand the actions a change.
        testsupport::open_outbox(actions);
        auto *layout = new QHBoxLayout(&root);
        layout->addWidget(sidebar);
        layout->addWidget(content, 1);
        root.resize(1200, 800);
    }

    // The session's topics and items as the start-up load reads them (these accounts
    // have no starter topic), then the controller.
    void start()
    {
        // The order matters: the controller builds its pages from what the store holds when it is
        // constructed.
        load_model();
        start_on_model();
    }
    // Reads through the repository directly, without a background job, and so makes requests of
    // its own. A test that counts requests calls this first, resets the counter, and then calls
    // start_on_model().
    void load_model()
    {
        SessionData data;
        data.topics = repository::get_all_topics();
        data.items = repository::get_all_items();
        model.assign(data);
    }
    // The controller on the store as it stands (empty before the load has answered).
    void start_on_model()
    {
        // The home page is created here without a parent and handed over; the controller takes it
        // out of the content area and has it deleted when it is discarded itself.
        controller = std::make_unique<TopicController>(&model, &actions, sidebar, content, panel, new HomeView, &root);
    }
    // Ends the controller while the store, the actions and the widgets it was given pointers to
    // are still whole.
    ~Window() { controller.reset(); }
};

// Keeps the list's order, so a comparison checks the sequence of the steps as well as their names.
QStringList titles_of(const QList<RoadmapItem> &items)
{
    QStringList titles;
    for (const RoadmapItem &item : items)
        titles << item.title;
    return titles;
}

// Writes straight to the backend, past the store, so a window sees the topic only if its load runs
// afterwards. The first items are the ticked ones: done 1 and total 3 give Step 0 ticked and Steps
// 1 and 2 open, a progress of 1/3. A total of 0 gives a topic without items.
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
    // Captures by copy, because the controller runs this later, when the arguments of the call are
    // gone. The dialog is driven by show() and synthetic events instead of exec(), so no nested
    // event loop has to be ended.
    return [=](QDialog &dialog) {
        auto *add = qobject_cast<AddTopicDialog *>(&dialog);
        // The cast to int is needed: a lambda without a stated return type must return the same
        // type everywhere, and result() gives an int.
        if (!add)
            return int(QDialog::Rejected);
        add->show();
        // Typed as it stands, outer spaces included, so a test can check that the name is trimmed
        // before it is stored.
        QTest::keyClicks(add->form()->name_edit(), name);
        add->form()->description_edit()->setPlainText(description);
        // One click flips the switch, so this counts on it being off when the dialog opens.
        if (ai)
            QTest::mouseClick(add->ai_toggle(), Qt::LeftButton);
        // The click is handled before mouseClick returns, so the result can be read on the next
        // line. A form that refuses the input would leave it at Rejected.
        QTest::mouseClick(add->create_button(), Qt::LeftButton);
        return add->result();
    };
}

// Sets the budget field of an add or edit dialog (nothing turns it off) and confirms.
TopicController::DialogRunner budget_through_dialog(const std::optional<int> &minutes,
                                                    std::optional<int> *shown = nullptr)
{
    // The pointer for the shown budget is copied along, so the variable behind it has to outlive
    // the dialog's run.
    return [=](QDialog &dialog) {
        dialog.show();
        // One runner serves both dialogs: one of the casts gives null, and that decides below
        // which form is filled and which button is pressed. The dialog must be one of these two
        // kinds.
        auto *add = qobject_cast<AddTopicDialog *>(&dialog);
        auto *edit = qobject_cast<EditTopicDialog *>(&dialog);
        TopicForm *form = add ? add->form() : edit->form();
        // Read before anything is touched, so it reports the budget the dialog opened with and not
        // the one set below.
        if (shown)
            *shown = form->budget();
        // A new topic needs a name before it can be created; an edited one keeps the name it has.
        if (add)
            QTest::keyClicks(form->name_edit(), QStringLiteral("Japanese"));
        // Clicked only when the switch differs from what is wanted, since a click on a switch that
        // is already right would turn it the wrong way. No minutes means the budget is to be off.
        if (form->budget_toggle()->isChecked() != minutes.has_value())
            QTest::mouseClick(form->budget_toggle(), Qt::LeftButton);
        // Steps up while below the wanted value and down while above it, so the start value does
        // not matter. The loops end on the value alone: the wanted minutes must be one the stepper
        // can land on within its range.
        if (minutes) {
            AppleStepper *stepper = form->budget_minutes();
            while (stepper->value() < *minutes)
                stepper->step_up();
            while (stepper->value() > *minutes)
                stepper->step_down();
        }
        // The casts give both arms of the conditional the same pointer type.
        QPushButton *confirm =
            add ? static_cast<QPushButton *>(add->create_button()) : static_cast<QPushButton *>(edit->save_button());
        QTest::mouseClick(confirm, Qt::LeftButton);
        return dialog.result();
    };
}

// Looks the key up in the language set at the time of the call, so an expected text matches what
// the window was told in that language. It serves dialog titles and button labels as well as
// errors.
QString error_text(const char *key)
{
    return locale_service::tr(key);
}

} // namespace

// Tests share no topics: init() signs up a user and starts an AI server for each, and the window
// is local to the test. The usual path is to queue an AI answer or a fault, set a dialog runner,
// emit the sidebar's signal as a user's choice would, then settle() and compare the page, the
// store, the backend and the error list. Checks placed before settle() are about what shows at
// once.
class TestTopicController : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeAiServer> m_ai;

private Q_SLOTS:
    // When this fails, Qt Test runs none of the test functions, so a missing backend gives one
    // failure instead of one for each test.
    void initTestCase() { QVERIFY(testsupport::load_localbase_env()); }

    // Runs before each test and also before each row of a data-driven one. The new account is what
    // lets tests expect exact numbers, such as one topic after one creation.
    void init()
    {
        testsupport::sign_up_user();
        m_ai = std::make_unique<FakeAiServer>();
        // The same key is expected back in the x-api-key header by the test of the exact request.
        m_ai->use_as_endpoint("sk-test-not-a-real-key");
    }

    // Qt Test calls this after a failed test too, and a failed check leaves the test early, so a
    // fault put in place there does not reach the next test.
    void cleanup()
    {
        localbase_admin::clear_faults();
        // The test's window is gone by now, so its controller has ended before the server it talks
        // to does.
        m_ai.reset();
    }

    void start_showsTheHomePageAndTheSidebarFills()
    {
        const Topic a = make_topic(QStringLiteral("Algebra"), 1, 3);
        const Topic b = make_topic(QStringLiteral("Biology"), 0, 0);
        const Topic done = make_topic(QStringLiteral("Chess"), 2, 2);
        Window w;
        w.load_model();
        // Reset between the load and the controller's start, so the load's own reads are not
        // counted and the zero below speaks for the controller alone.
        QVERIFY(localbase_admin::reset_request_counts());
        w.start_on_model();
        // Built from the session's data without asking the backend.
        QCOMPARE(async::in_flight(), 0);
        QCOMPARE(localbase_admin::request_count(QStringLiteral("/rest/v1/")), 0);

        QCOMPARE(w.content->currentWidget(), w.controller->home_view());
        QVERIFY(w.content->indexOf(w.panel) >= 0);
        // The extra parentheses keep the commas inside the braces from being read as separators of
        // the macro's arguments; a list of one element does without them.
        QCOMPARE(w.sidebar->row_ids(), (QList<qint64>{*a.id, *b.id, *done.id}));
        QCOMPARE(w.sidebar->row(*a.id)->progress(), 1.0 / 3.0);
        // A topic without items has a progress of 0, not an undefined 0/0, and so counts as
        // unfinished: it is one of the two home cards below.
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
        // The page shows at once what the session holds.
        w.sidebar->select_topic(*a.id);
        // Nothing has been awaited since the selection, so these checks show that the page is
        // filled from the store and not from an answer of the backend.
        QCOMPARE(w.content->currentWidget(), w.panel);
        QCOMPARE(w.panel->current_topic()->name, QStringLiteral("Algebra"));
        QCOMPARE(w.panel->items().size(), 3);
        QCOMPARE(w.controller->current_topic()->id, a.id);
        QVERIFY(settle());
        QCOMPARE(w.panel->items().size(), 3);

        // Selecting it again reads the items afresh: one added elsewhere joins the page
        // and the sidebar's fill once the backend has answered.
        repository::create_roadmap_item(*a.id, QStringLiteral("Late addition"), {}, 9);
        // The row is already the active one; a click on it still has to start a new read.
        QTest::mouseClick(w.sidebar->row(*a.id), Qt::LeftButton);
        // Still the old three: the answer can only be taken in once settle() lets events run.
        QCOMPARE(w.panel->items().size(), 3);
        QVERIFY(settle());
        QCOMPARE(w.panel->items().size(), 4);
        // Its order of 9 sorts it behind the items numbered 0 to 2.
        QCOMPARE(w.panel->items().constLast().title, QStringLiteral("Late addition"));
        // One ticked item out of four now, where it was one out of three.
        QCOMPARE(w.sidebar->row(*a.id)->progress(), 1.0 / 4.0);
        QVERIFY(w.errors.isEmpty());

        // Going home also drops the selection, in the sidebar as well as in the controller.
        w.controller->show_home();
        QCOMPARE(w.content->currentWidget(), w.controller->home_view());
        QVERIFY(!w.sidebar->active_id());
        QVERIFY(!w.controller->current_topic());
    }

    // Each row pairs a raw answer with the titles expected from it.
    void createWithAi_storesTheCleanedTitlesInOrder_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("titles");
        // Markers go from both ends of a line, with or without a space next to them: "-Lifetimes-"
        // becomes "Lifetimes".
        QTest::newRow("hyphens and bullets")
            << QStringLiteral("- Ownership\n• Borrowing\n-Lifetimes-\n")
            << QStringList{QStringLiteral("Ownership"), QStringLiteral("Borrowing"), QStringLiteral("Lifetimes")};
        // A line that is empty once trimmed makes no item, so the item order has no holes.
        QTest::newRow("blank lines and padding")
            << QStringLiteral("\n\n  Cargo basics  \n\n \n  • Traits and generics\n\n")
            << QStringList{QStringLiteral("Cargo basics"), QStringLiteral("Traits and generics")};
        // The hyphen inside "Pattern-matching" is part of the title, and neither a leading number
        // nor an asterisk is treated as a marker.
        QTest::newRow("inner hyphens and numbers stay")
            << QStringLiteral("1. Pattern-matching\n* Error handling")
            << QStringList{QStringLiteral("1. Pattern-matching"), QStringLiteral("* Error handling")};
    }
    void createWithAi_storesTheCleanedTitlesInOrder()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, titles);
        // Queued before the dialog runs, so the server has an answer ready when the request for
        // the steps comes in.
        m_ai->push_text(answer);
        Window w;
        w.start();
        w.controller->set_dialog_runner(
            create_through_dialog(QStringLiteral("  Rust "), QStringLiteral("Systems programming"), true));
        Q_EMIT w.sidebar->add_topic_requested();
        QVERIFY(settle());

        QVERIFY2(w.errors.isEmpty(), qPrintable(w.errors.join(u'|')));
        // Read from the backend and not from the store, so this proves that the topic was really
        // written.
        const QList<Topic> topics = repository::get_all_topics();
        QCOMPARE(topics.size(), 1);
        QCOMPARE(topics.at(0).name, QStringLiteral("Rust"));
        QVERIFY(!topics.at(0).category); // empty category stored as null
        const QList<RoadmapItem> items = repository::get_items_by_topic(*topics.at(0).id);
        QStringList stored;
        for (int i = 0; i < items.size(); ++i) {
            stored << items.at(i).title;
            // Numbered from 0 without gaps, in the order of the answer's lines.
            QCOMPARE(items.at(i).item_order, i);
            QCOMPARE(items.at(i).estimated_minutes, 30);
            QVERIFY(items.at(i).body.isEmpty());
        }
        // Comparing whole lists also checks the count, which the loop above does not.
        QCOMPARE(stored, titles);
        // Listed in the sidebar and opened while its steps were drafted; they are on the
        // page now and the drafting strip is gone.
        QCOMPARE(w.sidebar->row_ids(), QList<qint64>{*topics.at(0).id});
        QCOMPARE(w.sidebar->active_id(), topics.at(0).id);
        QCOMPARE(w.content->currentWidget(), w.panel);
        QCOMPARE(w.panel->current_topic()->id, topics.at(0).id);
        QCOMPARE(titles_of(w.panel->items()), titles);
        QCOMPARE(w.sidebar->row(*topics.at(0).id)->progress(), 0.0);
        QVERIFY(!w.panel->is_drafting());
        QVERIFY(!w.controller->drafting());
    }

    void createWithAi_sendsTheExactMessagesRequest()
    {
        m_ai->push_text(QStringLiteral("Basics"));
        Window w;
        w.start();
        // The padding around the description should be gone from the request, while the line break
        // inside it stays.
        w.controller->set_dialog_runner(
            create_through_dialog(QStringLiteral("Rust"), QStringLiteral("  Memory safety\nwithout GC  "), true));
        Q_EMIT w.sidebar->add_topic_requested();
        QVERIFY(settle());

        const QList<FakeAiServer::Recorded> requests = m_ai->requests();
        QCOMPARE(requests.size(), 1);
        const FakeAiServer::Recorded &r = requests.at(0);
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.path, QByteArray("/v1/messages"));
        QCOMPARE(r.header("x-api-key"), QByteArray("sk-test-not-a-real-key"));
        QCOMPARE(r.header("anthropic-version"), QByteArray("2023-06-01"));
        QVERIFY(r.header("content-type").startsWith("application/json"));
        // JSON objects are compared as a whole and without regard to the order of keys, so an
        // extra or a missing field fails the test just as a wrong value does.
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

    void createWithoutAi_asksTheAiNothing_andOpensTheTopic()
    {
        Window w;
        w.start();
        // No answer is queued, and the empty request list below shows that none was asked for.
        w.controller->set_dialog_runner(create_through_dialog(QStringLiteral("Go"), {}, false));
        Q_EMIT w.sidebar->add_topic_requested();
        QVERIFY(settle());
        const QList<Topic> topics = repository::get_all_topics();
        QCOMPARE(topics.size(), 1);
        QCOMPARE(w.sidebar->row_ids(), QList<qint64>{*topics.at(0).id});
        QCOMPARE(w.content->currentWidget(), w.panel); // the new topic is open, ready for its first item
        QCOMPARE(w.panel->current_topic()->id, topics.at(0).id);
        QVERIFY(m_ai->requests().isEmpty());
        QVERIFY(w.errors.isEmpty());
    }

    void aiFailure_keepsTheTopicWithoutItemsAndReportsOnce()
    {
        // The topic is created apart from its steps, so a failure of the AI must not take it away.
        m_ai->push_error(529, QStringLiteral("overloaded_error"), QStringLiteral("Overloaded"));
        Window w;
        w.start();
        w.controller->set_dialog_runner(create_through_dialog(QStringLiteral("Haskell"), {}, true));
        Q_EMIT w.sidebar->add_topic_requested();
        QVERIFY(settle());

        QVERIFY(!w.panel->is_drafting());
        QCOMPARE(w.errors, QStringList{error_text(strings::ERR_GENERATE_STEPS)});
        const QList<Topic> topics = repository::get_all_topics();
        QCOMPARE(topics.size(), 1);
        QVERIFY(repository::get_items_by_topic(*topics.at(0).id).isEmpty());
        QCOMPARE(w.sidebar->row_ids().size(), 1);
    }

    // The topic is stored; its drafted steps are refused: the user hears of it once and
    // the page shows the topic as the backend holds it, without steps.
    void refusedSteps_areReportedOnce_andTheTopicStays()
    {
        // The delay leaves time to see the topic stored and to put the fault in place before the
        // steps are written. With an immediate answer they could be saved before the fault exists.
        m_ai->push_text(QStringLiteral("One\nTwo\nThree"), 1500ms);
        Window w;
        w.start();
        w.controller->set_dialog_runner(create_through_dialog(QStringLiteral("Scala"), {}, true));
        Q_EMIT w.sidebar->add_topic_requested();
        // An id above zero is the backend's; until the topic is stored it carries a provisional
        // one. Waiting for this keeps the fault below from refusing the topic itself.
        QTRY_VERIFY(w.controller->selected_id() && *w.controller->selected_id() > 0); // the topic is stored
        QVERIFY(localbase_admin::inject_fault(QStringLiteral("/rest/v1/rpc/apply_changes"), QStringLiteral("POST"), 403,
                                              0));
        // This state is passing: the three steps are there until the refusal arrives, so it has to
        // be caught before settle().
        QTRY_COMPARE(w.panel->items().size(), 3); // the steps show at once
        QVERIFY(settle());

        QCOMPARE(w.errors, QStringList{error_text(strings::ERR_SAVE_ITEM)});
        const QList<Topic> topics = repository::get_all_topics();
        QCOMPARE(topics.size(), 1);
        QVERIFY(repository::get_items_by_topic(*topics.at(0).id).isEmpty());
        QCOMPARE(w.sidebar->row_ids(), QList<qint64>{*topics.at(0).id});
        // The refused steps leave the page again, in line with the empty list on the backend.
        QVERIFY(w.panel->items().isEmpty());
    }

    void cancellingTheDraft_fromTheRoadmapPage_leavesTheTopicWithoutSteps()
    {
        m_ai->push_text(QStringLiteral("One\nTwo\nThree"), 30s); // held until the request is stopped
        Window w;
        // The window has to be shown here, because isVisible() on the cancel button is true only
        // when its ancestors are visible too.
        w.root.show();
        w.start();
        w.controller->set_dialog_runner(create_through_dialog(QStringLiteral("Rust"), {}, true));
        Q_EMIT w.sidebar->add_topic_requested();

        // The new topic opens while the AI drafts its steps, with a way to stop it.
        QTRY_VERIFY(w.panel->is_drafting());
        // Waits until the request has reached the server, so that the cancel below stops a request
        // that is really being held.
        QTRY_COMPARE(m_ai->requests().size(), 1);
        // This may still be the provisional id, so it is translated through the store before the
        // backend is asked about it further down.
        const std::optional<qint64> topic = w.controller->selected_id();
        QVERIFY(topic);
        QCOMPARE(w.content->currentWidget(), w.panel);
        QCOMPARE(w.panel->current_topic()->name, QStringLiteral("Rust"));
        QVERIFY(w.controller->drafting());
        QVERIFY(w.panel->drafting_cancel_button()->isVisible());

        QTest::mouseClick(w.panel->drafting_cancel_button(), Qt::LeftButton);
        // Checked before events run again: the page and the controller leave the drafting state
        // with the click and do not wait for the request to end.
        QVERIFY(!w.panel->is_drafting());
        QVERIFY(!w.controller->drafting());
        // The held request is stopped: the job ends long before the AI would answer.
        QVERIFY(settle());
        // The limit of 20 seconds is below the 30 seconds the answer is held, so this succeeds
        // only if the worker was stopped and did not wait for the answer.
        QVERIFY(async::pool().waitForDone(20000));
        // A second time, because a worker that has just ended may have left a result for this
        // thread to take in.
        QVERIFY(settle());
        QVERIFY(w.errors.isEmpty()); // a stop the user asked for is no failure
        QVERIFY(w.panel->items().isEmpty());
        QVERIFY(!w.panel->is_drafting());
        QCOMPARE(w.content->currentWidget(), w.panel);
        const qint64 stored = w.model.live_topic_id(*topic); // the backend's id by now
        QVERIFY(stored > 0);
        QCOMPARE(w.sidebar->row_ids(), QList<qint64>{stored});
        QVERIFY(repository::get_items_by_topic(stored).isEmpty());
        QCOMPARE(repository::get_all_topics().size(), 1);
    }

    void discardingTheControllerWhileDrafting_stopsTheDraftQuietly()
    {
        m_ai->push_text(QStringLiteral("One\nTwo\nThree"), 30s);
        Window w;
        w.start();
        w.controller->set_dialog_runner(create_through_dialog(QStringLiteral("Rust"), {}, true));
        Q_EMIT w.sidebar->add_topic_requested();
        // The draft must be under way before the controller is discarded, or there would be
        // nothing to stop.
        QTRY_COMPARE(m_ai->requests().size(), 1);
        const std::optional<qint64> topic = w.controller->selected_id();
        QVERIFY(topic);

        // The session ends (sign-out, closing) with the draft on its way.
        w.controller.reset();
        // As in the cancel test, 20 seconds is less than the 30 the answer is held, so the worker
        // must have been stopped.
        QVERIFY(async::pool().waitForDone(20000));
        QVERIFY(settle());
        QVERIFY(w.errors.isEmpty());
        QVERIFY(repository::get_items_by_topic(*topic).isEmpty());
        // Both the home page and the roadmap page have left the content area with the controller.
        QCOMPARE(w.content->count(), 0);
    }

    void deletingTheSelectedTopic_returnsHome_andAnotherKeepsThePage()
    {
        const Topic a = make_topic(QStringLiteral("Algebra"), 0, 2);
        const Topic b = make_topic(QStringLiteral("Biology"), 0, 1);
        const Topic c = make_topic(QStringLiteral("Chemistry"), 0, 1);
        Window w;
        w.start();
        // Three entries are added per question, so the first three belong to the first deletion,
        // the one of Biology.
        QStringList asked;
        w.controller->set_confirm_function(
            [&](QWidget *, const QString &title, const QString &text, const QString &destructive) {
                asked << title << text << destructive;
                return true;
            });

        w.sidebar->select_topic(*a.id);
        QVERIFY(settle());
        // Biology is not the topic on show, so the page and the selection must stay with Algebra.
        Q_EMIT w.sidebar->delete_topic_requested(*b.id);
        QVERIFY(settle());
        QCOMPARE(asked.at(0), error_text(strings::DIALOG_DELETE_TOPIC_TITLE));
        QCOMPARE(asked.at(1), locale_service::tr(strings::DIALOG_DELETE_TOPIC_MSG,
                                                 {{QStringLiteral("name"), QStringLiteral("Biology")}}));
        // The button says what it does, not the question's title.
        QCOMPARE(asked.at(2), error_text(strings::DIALOG_BTN_DELETE));
        QCOMPARE(w.content->currentWidget(), w.panel);
        QCOMPARE(w.sidebar->active_id(), a.id);
        QCOMPARE(w.sidebar->row_ids(), (QList<qint64>{*a.id, *c.id}));

        // Now the topic on show goes, and the controller has to drop the selection and return to
        // the home page.
        Q_EMIT w.sidebar->delete_topic_requested(*a.id);
        QVERIFY(settle());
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
        QVERIFY(settle());
        int asked = 0;
        w.controller->set_confirm_function([&](QWidget *, const QString &, const QString &, const QString &) {
            ++asked;
            return false;
        });
        // Selecting the topic reads its items, so the counter is reset only after that has
        // settled.
        QVERIFY(localbase_admin::reset_request_counts());
        Q_EMIT w.sidebar->delete_topic_requested(*a.id);
        // The question is asked within the signal itself, so the count is right before events have
        // run.
        QCOMPARE(asked, 1);
        // Gives a request sent by mistake the time to reach the backend before the count is read.
        QVERIFY(settle());
        QCOMPARE(localbase_admin::request_count(QStringLiteral("/rest/v1/")), 0);
        QCOMPARE(w.content->currentWidget(), w.panel);
        QCOMPARE(w.sidebar->row_ids(), QList<qint64>{*a.id});
    }

    // The topic goes at once; when the backend refuses, the user hears of it once and the
    // topic comes back with its items.
    void refusedDelete_isReported_andTheTopicComesBack()
    {
        const Topic a = make_topic(QStringLiteral("Algebra"), 0, 1);
        Window w;
        w.start();
        w.sidebar->select_topic(*a.id);
        w.controller->set_confirm_function(
            [](QWidget *, const QString &, const QString &, const QString &) { return true; });
        QVERIFY(settle());
        // Put in place after the selection has settled, so the deletion is the change that meets
        // it.
        QVERIFY(localbase_admin::inject_fault(QStringLiteral("/rest/v1/rpc/apply_changes"), QStringLiteral("POST"), 403,
                                              0));
        Q_EMIT w.sidebar->delete_topic_requested(*a.id);
        QVERIFY(w.sidebar->row_ids().isEmpty()); // at once
        QVERIFY(settle());
        QCOMPARE(w.errors, QStringList{error_text(strings::ERR_DELETE_TOPIC)});
        QCOMPARE(w.sidebar->row_ids(), QList<qint64>{*a.id});
        // The store has the items back as well, so the topic does not return as an empty one.
        QCOMPARE(w.model.items_of(*a.id).size(), 1);
        QCOMPARE(repository::get_all_topics().size(), 1);
    }

    void editingTheSelectedTopic_updatesTheHeaderWithoutRebuildingCards()
    {
        const Topic a = make_topic(QStringLiteral("Algebra"), 1, 2);
        Window w;
        w.start();
        w.sidebar->select_topic(*a.id);
        QVERIFY(settle());
        // The cards' addresses are noted here and compared after the edit: equal pointers mean the
        // same widgets are still in use and were not built anew.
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
            // Chosen by its stored key and not by its label, so the choice does not depend on the
            // language.
            edit->form()->category_combo()->setCurrentIndex(
                edit->form()->category_combo()->findData(QStringLiteral("mathematics")));
            // The swatch at index 5 is the colour #9C27B0 expected below.
            QTest::mouseClick(edit->form()->swatches().at(5), Qt::LeftButton);
            QTest::mouseClick(edit->save_button(), Qt::LeftButton);
            return edit->result();
        });
        Q_EMIT w.sidebar->edit_topic_requested(*a.id);
        QVERIFY(settle());

        QVERIFY(w.errors.isEmpty());
        QCOMPARE(w.panel->current_topic()->name, QStringLiteral("Linear algebra"));
        QCOMPARE(w.panel->current_topic()->color, QStringLiteral("#9C27B0"));
        QCOMPARE(w.panel->current_topic()->category, std::optional<QString>(QStringLiteral("mathematics")));
        for (int i = 0; i < items.size(); ++i)
            QCOMPARE(w.panel->card(*items.at(i).id), cards_before.at(i));
        QCOMPARE(w.sidebar->active_id(), a.id);
        // One of the two items is ticked, so 0.5 shows that the edit left the items' state alone.
        QCOMPARE(w.sidebar->row(*a.id)->progress(), 0.5);
        QCOMPARE(repository::get_topic_by_id(*a.id)->name, QStringLiteral("Linear algebra"));
    }

    // Before the session's load has answered, an empty model is "not read yet": neither
    // list says "none". When the load fails (the window then tells the error, see
    // tst_lifecycle) or answers with nothing, both empty states show.
    void budget_roundTripsThroughTheDialogs_keepingItsStartDay()
    {
        Window w;
        w.start();
        // The lambda below captures this variable by reference, so assigning to it later moves the
        // controller's idea of today.
        QDate today(2027, 3, 8);
        w.controller->pace().set_today_source([&today] { return today; });

        w.controller->set_dialog_runner(budget_through_dialog(40));
        Q_EMIT w.sidebar->add_topic_requested();
        QVERIFY(settle());
        QCOMPARE(w.model.topics().size(), 1);
        // Taken after settle(), when the store holds the backend's id, since the repository is
        // queried with it below.
        const qint64 id = *w.model.topics().constFirst().id;
        std::optional<DailySchedule> stored = repository::get_schedule_by_topic(id);
        QVERIFY(stored);
        QCOMPARE(stored->minutes_per_day, 40);
        QCOMPARE(stored->start_date, QStringLiteral("2027-03-08"));
        // The new topic opened, its header telling where it stands.
        QVERIFY(!w.panel->projection_text().isEmpty());

        // New minutes keep the day the budget started.
        today = today.addDays(2);
        std::optional<int> shown;
        w.controller->set_dialog_runner(budget_through_dialog(45, &shown));
        // The account has one topic, so the offer opens the edit dialog for that one.
        Q_EMIT w.controller->home_view()->budget_requested(); // the home page's offer, or the budget tip
        QVERIFY(settle());
        // The dialog opened with the stored 40, read before the runner stepped it up to 45.
        QCOMPARE(shown, std::optional<int>(40));
        stored = repository::get_schedule_by_topic(id);
        QCOMPARE(stored->minutes_per_day, 45);
        // Today is the 10th by now, yet the start stays on the 8th: a change of minutes is not a
        // new budget.
        QCOMPARE(stored->start_date, QStringLiteral("2027-03-08"));
        QCOMPARE(w.model.schedule(id)->minutes_per_day, 45);

        // Removed, then set again: it starts anew.
        w.controller->set_dialog_runner(budget_through_dialog(std::nullopt));
        // With no minutes the runner turns the switch off, which deletes the schedule instead of
        // storing a zero.
        w.controller->edit_topic(id);
        QVERIFY(settle());
        QVERIFY(!repository::get_schedule_by_topic(id));
        QVERIFY(!w.model.schedule(id));
        QVERIFY(w.panel->projection_text().isEmpty());
        // The 8th plus two days plus this one gives the 11th, the start expected for the budget
        // set anew.
        today = today.addDays(1);
        w.controller->set_dialog_runner(budget_through_dialog(30));
        w.controller->edit_topic(id);
        QVERIFY(settle());
        QCOMPARE(repository::get_schedule_by_topic(id)->start_date, QStringLiteral("2027-03-11"));
        QVERIFY(w.errors.isEmpty());
    }

    // A project that lacks the budget's start day: the budget waits on this device, shown
    // and unreported, and goes out, with its day, once the project has the column.
    void budget_onAProjectWithoutTheStartColumn_waits_andGoesOutOnceItHasIt()
    {
        const Topic first = make_topic(QStringLiteral("Japanese"), 0, 2);
        Window w;
        w.start();
        const QDate today(2027, 3, 8);
        w.controller->pace().set_today_source([today] { return today; });
        // The request as a whole succeeds with status 200, and the error sits in the result of the
        // single change. Code 42703 is PostgreSQL's for an undefined column. This must lead to
        // another try, unlike the 403 in the tests of refused writes, which takes the change back
        // and reports it.
        localbase_admin::Fault missing;
        missing.path_prefix = QStringLiteral("/rest/v1/rpc/apply_changes");
        missing.method = QStringLiteral("POST");
        missing.status = 200;
        missing.count = 0;
        missing.body =
            QString::fromUtf8(QJsonDocument(QJsonArray{QJsonObject{{"seq", 0},
                                                                   {"status", "error"},
                                                                   {"code", "42703"},
                                                                   {"message", "column start_date does not exist"}}})
                                  .toJson(QJsonDocument::Compact));
        QVERIFY(localbase_admin::inject_fault(missing));
        // Counts from here, so the two requests awaited below are the budget's first attempt and
        // at least one more.
        QVERIFY(localbase_admin::reset_request_counts());

        w.controller->set_dialog_runner(budget_through_dialog(20));
        w.controller->edit_topic(*first.id);
        QTRY_VERIFY(localbase_admin::request_count(missing.path_prefix) >= 2); // tried again, never dropped
        // The store shows the new budget while the backend, asked on the next line, has none yet.
        QCOMPARE(w.model.schedule(*first.id)->minutes_per_day, 20);
        QVERIFY(!repository::get_schedule_by_topic(*first.id));
        QVERIFY(w.errors.isEmpty());

        QVERIFY(localbase_admin::clear_faults()); // the project was migrated
        // The user does nothing more: the waiting change has to go out by itself, which is why
        // this polls.
        QTRY_VERIFY(repository::get_schedule_by_topic(*first.id));
        QCOMPARE(repository::get_schedule_by_topic(*first.id)->start_date, QStringLiteral("2027-03-08"));
        // The start is still the day the budget was set, not the day it was finally written.
        QCOMPARE(w.controller->pace().budget_of(*first.id)->start, today);
        QVERIFY(w.errors.isEmpty());
    }

    // A refused budget write shows the budget as the backend still holds it, with one
    // message, whether it set the budget or removed it.
    void budgetWriteRefused_putsTheBudgetBackAndReportsOnce()
    {
        const Topic topic = make_topic(QStringLiteral("Japanese"), 0, 2);
        Window w;
        w.start();
        const QString apply = QStringLiteral("/rest/v1/rpc/apply_changes");
        QVERIFY(localbase_admin::inject_fault(apply, QStringLiteral("POST"), 403, 0));
        w.controller->set_dialog_runner(budget_through_dialog(45));
        w.controller->edit_topic(*topic.id);
        // Checked before settle(): the store takes the change at once and gives it up when the
        // refusal comes.
        QVERIFY(w.model.schedule(*topic.id)); // shown at once
        QVERIFY(settle());
        QCOMPARE(w.errors, QStringList{error_text(strings::ERR_SCHEDULE)});
        QVERIFY(!w.model.schedule(*topic.id));
        QVERIFY(!repository::get_schedule_by_topic(*topic.id));

        // Emptied so that the single message expected at the end belongs to the second refusal.
        w.errors.clear();
        QVERIFY(localbase_admin::clear_faults());
        w.controller->set_dialog_runner(budget_through_dialog(30));
        w.controller->edit_topic(*topic.id);
        QVERIFY(settle());
        // The budget must be on the backend before the fault returns, or the fault would refuse
        // the setting instead of the removal.
        QTRY_VERIFY(repository::get_schedule_by_topic(*topic.id));
        QVERIFY(localbase_admin::inject_fault(apply, QStringLiteral("POST"), 403, 0));
        w.controller->set_dialog_runner(budget_through_dialog(std::nullopt));
        w.controller->edit_topic(*topic.id);
        QVERIFY(!w.model.schedule(*topic.id)); // gone at once
        QVERIFY(settle());
        QCOMPARE(w.errors, QStringList{error_text(strings::ERR_SCHEDULE)});
        // The removal is undone with the old minutes, so the store and the backend agree on 30
        // again.
        QCOMPARE(w.model.schedule(*topic.id)->minutes_per_day, 30);
        QCOMPARE(repository::get_schedule_by_topic(*topic.id)->minutes_per_day, 30);
    }

    void emptyModel_showsNoEmptyStateUntilTheLoad_andReadsNothing()
    {
        // The account does have a topic, so an empty state shown before the load would tell the
        // user something untrue.
        make_topic(QStringLiteral("Algebra"), 0, 1);
        Window w;
        QVERIFY(localbase_admin::reset_request_counts());
        // Starts without load_model(), so the store is empty because it is unread.
        w.start_on_model();
        QVERIFY(settle());
        QCOMPARE(localbase_admin::request_count(QStringLiteral("/rest/v1/")), 0);
        QVERIFY(w.errors.isEmpty());
        QVERIFY(w.controller->topics().isEmpty());
        QVERIFY(w.sidebar->row_ids().isEmpty());
        QWidget *sidebar_empty = w.sidebar->findChild<QWidget *>(QStringLiteral("EmptyStateWidget"));
        QWidget *home_empty = w.controller->home_view()->findChild<QWidget *>(QStringLiteral("HomeEmptyState"));
        QCOMPARE(w.content->currentWidget(), w.controller->home_view());
        // The window is not shown in this test, so isVisible() would be false whatever the state.
        // isVisibleTo() asks whether the widget would show if the given ancestor did.
        QVERIFY(!sidebar_empty->isVisibleTo(&w.root));
        QVERIFY(!home_empty->isVisibleTo(w.controller->home_view()));

        // After a failed load there is nothing left to wait for, so both empty states appear
        // although the store was still not filled.
        w.controller->show_unloaded_model(); // the load failed
        QVERIFY(sidebar_empty->isVisibleTo(&w.root));
        QVERIFY(home_empty->isVisibleTo(w.controller->home_view()));
    }

    void loadedEmptyModel_showsBothEmptyStates()
    {
        Window w;
        // Assigning even empty data marks the store as loaded. That is the one difference from the
        // test above, and it makes the empty states show without a further call.
        w.model.assign(SessionData{}); // an account with nothing in it
        w.start_on_model();
        QVERIFY(w.sidebar->findChild<QWidget *>(QStringLiteral("EmptyStateWidget"))->isVisibleTo(&w.root));
        QVERIFY(w.controller->home_view()
                    ->findChild<QWidget *>(QStringLiteral("HomeEmptyState"))
                    ->isVisibleTo(w.controller->home_view()));
    }

    // Topics are found by name through the spotlight, which searches the store the sidebar
    // shows: any case matches, a blank query finds nothing, and the sidebar keeps every row.
    void topicsAreFoundByName_inTheStoreTheSidebarShows()
    {
        const Topic a = make_topic(QStringLiteral("Linear Algebra"), 0, 0);
        const Topic b = make_topic(QStringLiteral("Biology"), 0, 0);
        Window w;
        w.start();
        // Reads the store's lists anew at each call, so a search works on the same data as the
        // sidebar.
        const auto found = [&w](const QString &query) {
            QList<qint64> ids;
            for (const SearchResult &hit : search_service::search(query, w.model.topics(), w.model.items()))
                ids << hit.id;
            return ids;
        };
        QCOMPARE(found(QStringLiteral("ALGE")), QList<qint64>{*a.id});
        // Three spaces count as a blank query, which gives no hits rather than matching names that
        // contain a space.
        QCOMPARE(found(QStringLiteral("   ")), QList<qint64>{});
        QCOMPARE(w.sidebar->row_ids(), (QList<qint64>{*a.id, *b.id}));
    }

    void discardingTheController_takesItsPagesOutOfTheContentArea()
    {
        Window w;
        w.start();
        QCOMPARE(w.content->count(), 2);
        // Becomes null when the page is deleted, which a plain pointer could not tell.
        QPointer<HomeView> home = w.controller->home_view();
        w.controller.reset();
        QCOMPARE(w.content->count(), 0);
        // The page is deleted by a posted event, and no event loop runs here to deliver it, so
        // that kind of event is sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!home);
        // The sidebar no longer reaches a controller.
        Q_EMIT w.sidebar->add_topic_requested();
    }
};

TW_TEST_MAIN(TestTopicController)
#include "tst_topic_controller.moc"
