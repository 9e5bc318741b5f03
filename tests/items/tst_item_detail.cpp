// The item detail dialog with real generation in the background, as the item controller
// serves it: the fake AI server on 127.0.0.1 answers the Messages API, the generated tasks
// go through the session's outbox to the local backend (behind the fault proxy).
#include "fakes/fake_ai_server.h"
#include "fakes/fault_proxy.h"
#include "localbase_admin.h"
#include "outbox_support.h"
#include "test_users.h"
#include "testsupport.h"
#include "widget_pixels.h"

#include "actions/session_actions.h"
#include "async/async_task.h"
#include "client.h"
#include "dialogs/item_detail_dialog.h"
#include "item_controller.h"
#include "locale_service.h"
#include "repository.h"
#include "session_store.h"
#include "string_keys.h"
#include "sync/session_outbox.h"
#include "theme/theme.h"
#include "widgets/buttons.h"
#include "widgets/chips.h"
#include "widgets/markdown_view.h"

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTimer>

#include <memory>

using namespace std::chrono_literals;

// Lets a fault rule travel in a QVariant, which the data table of
// generatedTask_reachesTheBackendOnce needs for its column and for QFETCH. The macro has to stand
// at global scope, so it stays outside the anonymous namespace.
Q_DECLARE_METATYPE(FaultProxy::Rule)

namespace {

// These two strings pick a card, label or button in the dialog and are also compared with the
// task_type of stored rows, so they must match both sides exactly.
const QString COMPREHENSION = QStringLiteral("comprehension");
const QString PRACTICE = QStringLiteral("practice_exercise");

// The press and release are delivered before this returns, so a case can check what the click
// handler set at once, before any queued event or background answer is handled.
void click(QWidget *w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Whether any pixel the widget draws has the palette colour (glyph stems are drawn in it
// exactly).
bool draws(QWidget *widget, const QString &palette_colour)
{
    // Only exact matches count. Antialiased edge pixels are blends of text and background and
    // match neither colour, so a hit means that something was really drawn in the wanted one.
    const QImage image = testsupport::paint_alone(widget);
    const QRgb wanted = theme::color(palette_colour).rgb();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == wanted)
                return true;
    return false;
}

// The colour a task card draws in the middle of its row `y`: 0 is its border, 3 its fill
// above the text.
QRgb card_pixel(QWidget *card, int y)
{
    // The middle column keeps clear of the card's corners. Each call paints the card afresh, so
    // the result follows the card's current state; `y` must lie inside the card's height.
    return testsupport::paint_alone(card).pixel(card->width() / 2, y);
}

// Keeps the order and any duplicates, so comparing the result with a one-element list also proves
// that a task was not stored twice.
QStringList bodies(const QList<ComprehensionTask> &tasks, const QString &type)
{
    QStringList out;
    for (const ComprehensionTask &task : tasks) {
        if (task.task_type == type)
            out << task.body;
    }
    return out;
}

} // namespace

// Each case builds an ItemDetailDialog on m_item and, where it generates, connects it through
// ItemController::serve_task_generation before clicking. The answer queued on m_ai then fills the
// card, and the task travels from the outbox of m_actions through m_proxy to the backend, where
// stored() reads it back. The two servers live for the whole run; store, actions, user and item
// are made anew by init() for each case, so cases may change m_item freely.
class TestItemDetail final : public QObject
{
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so m_actions goes before the m_store it holds a raw
    // pointer to, and both go before the servers.
    std::unique_ptr<FakeAiServer> m_ai;
    std::unique_ptr<FaultProxy> m_proxy;
    std::unique_ptr<SessionStore> m_store;
    std::unique_ptr<SessionActions> m_actions;
    RoadmapItem m_item;

    // Valid only between init() and cleanup(), as m_actions is null outside a case.
    ItemActions *actions() const { return m_actions->items(); }

    // The item's tasks of `type` on the backend once every change has reached it.
    QStringList stored(const QString &type)
    {
        // Counted on the replica's lane, after every change recorded so far.
        const auto waiting = [this] {
            // The optional tells "no answer yet" from a count of 0. A failed count, or none within
            // 5 seconds, becomes -1, which never equals 0, so the outer wait goes on instead of
            // taking a failure for an empty queue.
            std::optional<int> count;
            m_actions->outbox()->replica().count_waiting(
                this, [&count](int n) { count = n; }, [&count](std::exception_ptr) { count = -1; });
            return QTest::qWaitFor([&count] { return count.has_value(); }, 5000) ? *count : -1;
        };
        // Both conditions are needed: no change is left waiting and the engine itself reports
        // Saved. With two changes still queued, for example, waiting() gives 2 and the wait polls
        // again.
        offline::SyncEngine *engine = m_actions->outbox()->engine();
        // On a time-out the marker text comes back instead of an empty list, so a case that
        // expects no rows fails too, and the failure message shows why.
        if (!QTest::qWaitFor([&] { return waiting() == 0 && engine->state() == offline::SyncEngine::State::Saved; },
                             15000))
            return {QStringLiteral("(still waiting)")};
        // Read from the backend and not from m_store, so a task that was merely shown in the app
        // does not count. This needs m_item to keep its id.
        return bodies(repository::get_tasks_by_item(*m_item.id), type);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Without the backend no case can work; a failure here makes Qt Test skip all of them.
        QVERIFY2(testsupport::load_localbase_env(), "the local backend fixture is not running");
        m_ai = std::make_unique<FakeAiServer>();
        m_ai->use_as_endpoint("dummy-test-key");
        m_proxy = std::make_unique<FaultProxy>(testsupport::localbase_url());
        QVERIFY(m_proxy->is_running());
        // The proxy has to be running before its URL is known, and the URL is set before the
        // client is fetched below, so that backend requests pass through the fault rules.
        qputenv("SUPABASE_URL", m_proxy->url().toUtf8());
        // Short enough that a stalled answer times out and is sent again well within the 15
        // seconds the cases wait.
        client::get_client().set_timeouts(3s, 3s);
    }

    void cleanup()
    {
        // Runs after a failed case as well, so a rule that never fired can't disturb the next one.
        m_proxy->clear_rules();
        // The actions hold a raw pointer to the store and must go first.
        m_actions.reset();
        m_store.reset();
    }

    void init()
    {
        // Theme, language, faults and key are set again each time, because a case that fails
        // half-way returns early and leaves its own changes behind.
        theme::apply_theme(*qApp, theme::ThemeMode::LIGHT);
        locale_service::set_locale(QStringLiteral("en"));
        localbase_admin::clear_faults();
        m_ai->clear_requests();
        qputenv("ANTHROPIC_API_KEY", "dummy-test-key"); // a case may take it away
        // The rows below are created as this user, so signing up has to come first.
        testsupport::sign_up_user();
        const Topic topic = repository::create_topic(QStringLiteral("Algorithms"));
        m_item = repository::create_roadmap_item(*topic.id, QStringLiteral("Binary search"),
                                                 QStringLiteral("Halve the range each step."), 1, 45);
        m_store = std::make_unique<SessionStore>();
        m_actions = std::make_unique<SessionActions>(m_store.get());
        testsupport::open_outbox(*m_actions);
        m_store->put_items({m_item});
    }

    void reading_blankBody_showsPlaceholderInVariantColour_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("placeholder");
        // Empty and whitespace-only bodies both count as no notes. The third row also proves that
        // surrounding blanks are trimmed from real text.
        QTest::newRow("empty") << QString() << true;
        QTest::newRow("blanks and line breaks") << QStringLiteral("  \n\t \n ") << true;
        QTest::newRow("text") << QStringLiteral("\n  Read chapter 4.  \n") << false;
    }

    void reading_blankBody_showsPlaceholderInVariantColour()
    {
        QFETCH(QString, body);
        QFETCH(bool, placeholder);
        // Changes only the local copy handed to the dialog; the stored item keeps its text.
        m_item.body = body;
        ItemDetailDialog dialog(m_item, std::nullopt, std::nullopt);
        dialog.show();
        // This has to be the palette of the theme init() applied, since pixels are compared
        // exactly.
        const theme::Palette &c = theme::colors_for(false);
        QLabel *reading = dialog.reading_label();
        QCOMPARE(reading->isVisible(), placeholder);
        QCOMPARE(dialog.notes_view()->isVisible(), !placeholder);
        // The cast gives both branches of the conditional a common type; the two widget pointers
        // have none by themselves.
        QWidget *shown = placeholder ? static_cast<QWidget *>(reading) : dialog.notes_view();
        if (placeholder)
            QCOMPARE(reading->text(), QStringLiteral("No notes for this item yet."));
        else
            QCOMPARE(dialog.notes_view()->toPlainText(), QStringLiteral("Read chapter 4."));
        QVERIFY(draws(shown, placeholder ? c.on_surface_variant : c.on_surface));
        // The other colour must be absent, otherwise a widget that draws both would pass.
        QVERIFY(!draws(shown, placeholder ? c.on_surface : c.on_surface_variant));
        // The dialog was opened without tasks, so both cards must look empty whatever the body is.
        for (const QString &type : {COMPREHENSION, PRACTICE}) {
            QVERIFY(!dialog.task_has_content(type));
            QCOMPARE(card_pixel(dialog.task_card(type), 0), theme::color(c.outline_variant).rgb());
            QCOMPARE(card_pixel(dialog.task_card(type), 3), theme::color(c.surface).rgb());
            QVERIFY(draws(dialog.task_label(type), c.on_surface_variant));
        }
        QCOMPARE(dialog.task_label(COMPREHENSION)->text(), locale_service::tr("DIALOG_ITEM_DETAIL_NO_EXERCISE"));
        QCOMPARE(dialog.task_label(PRACTICE)->text(), locale_service::tr("DIALOG_ITEM_DETAIL_NO_PRACTICE"));
    }

    void reading_longBody_scrollsInsideItsArea()
    {
        m_item.body = QStringLiteral("A long paragraph about halving.\n").repeated(80);
        ItemDetailDialog dialog(m_item, std::nullopt, std::nullopt);
        dialog.show();
        // The two checks belong together: the area stays at 180 pixels or less, and a scroll range
        // above 0 shows that the text is taller than that.
        QVERIFY(dialog.reading_area()->height() <= 180);
        QVERIFY(dialog.reading_area()->verticalScrollBar()->maximum() > 0);
    }

    void generation_fillsTheCardAndStoresARow()
    {
        // The AI takes its time, so the generation is still running when the events queued
        // behind the click are handled.
        m_ai->push_text(QStringLiteral("\n  Why does binary search need sorted input?  "), 150ms);
        ItemDetailDialog dialog(m_item, std::nullopt, std::nullopt);
        ItemController::serve_task_generation(dialog, m_item, actions());
        dialog.show();
        Md3TextButton *button = dialog.generate_button(COMPREHENSION);
        bool busy_when_events_ran = false;
        // Queued before the click but run only when QTRY_VERIFY below handles events. It would
        // find the button idle, or the task already there, if the click blocked until the answer
        // came.
        QTimer::singleShot(
            0, this, [&] { busy_when_events_ran = button->is_loading() && !dialog.task_has_content(COMPREHENSION); });
        click(button);
        QVERIFY(dialog.is_generating(COMPREHENSION));
        QVERIFY(button->is_loading());
        QVERIFY(!button->isEnabled());
        QCOMPARE(button->toolTip(), locale_service::tr("DIALOG_GENERATING"));
        // Busy state is kept per kind, so the other card stays usable.
        QVERIFY(dialog.generate_button(PRACTICE)->isEnabled());
        QTRY_VERIFY(busy_when_events_ran);

        QTRY_VERIFY_WITH_TIMEOUT(dialog.task_has_content(COMPREHENSION), 15000);
        QVERIFY(!button->is_loading());
        // The answer was queued with a line break and blanks around it; the card shows it trimmed.
        QCOMPARE(dialog.task_label(COMPREHENSION)->text(), QStringLiteral("Why does binary search need sorted input?"));
        const theme::Palette &c = theme::colors_for(false);
        QCOMPARE(card_pixel(dialog.task_card(COMPREHENSION), 3), theme::color(c.primary_container).rgb());
        QVERIFY(draws(dialog.task_label(COMPREHENSION), c.on_primary_container));
        // The item's card shows it at once, and the backend has it once.
        QCOMPARE(m_store->tasks_of({m_item}).value(*m_item.id).body,
                 QStringLiteral("Why does binary search need sorted input?"));
        // A list of exactly one element, so a second copy of the row would fail here.
        QCOMPARE(stored(COMPREHENSION), QStringList{QStringLiteral("Why does binary search need sorted input?")});

        const QList<FakeAiServer::Recorded> sent = m_ai->requests();
        QCOMPARE(sent.size(), 1);
        QVERIFY(sent[0].body.contains("Item title: Binary search"));
    }

    void generatingTwice_storesTwoRows_andLanguageSwitchKeepsTheText()
    {
        m_ai->push_text(QStringLiteral("First task"));
        m_ai->push_text(QStringLiteral("Second task"));
        ItemDetailDialog dialog(m_item, std::nullopt, std::nullopt);
        ItemController::serve_task_generation(dialog, m_item, actions());
        dialog.show();
        click(dialog.generate_button(COMPREHENSION));
        // The button is disabled while loading, so a second click made earlier would have no
        // effect.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.generate_button(COMPREHENSION)->is_loading(), 15000);
        click(dialog.generate_button(COMPREHENSION));
        QTRY_COMPARE_WITH_TIMEOUT(dialog.task_label(COMPREHENSION)->text(), QStringLiteral("Second task"), 15000);
        // Generating again adds a row and replaces none, although the card shows only the latest
        // text.
        QCOMPARE(stored(COMPREHENSION).size(), 2);

        // Generated text is content and must survive the switch, while the placeholder and the
        // button are translated again.
        locale_service::set_locale(QStringLiteral("de"));
        QCOMPARE(dialog.task_label(COMPREHENSION)->text(), QStringLiteral("Second task"));
        QCOMPARE(dialog.task_label(PRACTICE)->text(), locale_service::tr("DIALOG_ITEM_DETAIL_NO_PRACTICE"));
        QCOMPARE(dialog.mark_button()->text(), locale_service::tr("DIALOG_BTN_MARK_READ"));
        // Guards against a missing translation: the comparison above would also pass if tr() fell
        // back to English.
        QVERIFY(dialog.mark_button()->text() != QStringLiteral("Mark as done"));
        locale_service::set_locale(QStringLiteral("en"));
    }

    void bothKinds_runAtOnce()
    {
        // The delay keeps both answers outstanding while the four checks after the clicks run.
        m_ai->push_text(QStringLiteral("Answer one"), 400ms);
        m_ai->push_text(QStringLiteral("Answer two"), 400ms);
        ItemDetailDialog dialog(m_item, std::nullopt, std::nullopt);
        ItemController::serve_task_generation(dialog, m_item, actions());
        dialog.show();
        click(dialog.generate_button(COMPREHENSION));
        click(dialog.generate_button(PRACTICE));
        QVERIFY(dialog.generate_button(COMPREHENSION)->is_loading());
        QVERIFY(dialog.generate_button(PRACTICE)->is_loading());
        QVERIFY(dialog.is_generating(COMPREHENSION));
        QVERIFY(dialog.is_generating(PRACTICE));

        QTRY_VERIFY_WITH_TIMEOUT(dialog.task_has_content(COMPREHENSION) && dialog.task_has_content(PRACTICE), 15000);
        // Which kind gets which answer depends on whose request arrives first, so the texts are
        // sorted before comparing.
        QStringList shown{dialog.task_label(COMPREHENSION)->text(), dialog.task_label(PRACTICE)->text()};
        shown.sort();
        QCOMPARE(shown, (QStringList{QStringLiteral("Answer one"), QStringLiteral("Answer two")}));
        // Ties each row to its card: if the comprehension card shows "Answer two", the only
        // comprehension row must be "Answer two" as well.
        QCOMPARE(stored(COMPREHENSION), QStringList{dialog.task_label(COMPREHENSION)->text()});
        QCOMPARE(stored(PRACTICE), QStringList{dialog.task_label(PRACTICE)->text()});
    }

    void failedGeneration_keepsTheCardAndTellsTheUser_data()
    {
        // 0: no AI answer at all (the key is missing).
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("key");
        QTest::newRow("AI overloaded") << 529 << QString(strings::ERR_TRY_LATER);
        QTest::newRow("key refused") << 401 << QString(strings::AI_ERR_NOT_SET_UP);
        QTest::newRow("no key") << 0 << QString(strings::AI_ERR_NOT_SET_UP);
    }

    void failedGeneration_keepsTheCardAndTellsTheUser()
    {
        QFETCH(int, status);
        QFETCH(QString, key);
        // Handed to the dialog only and never stored, which is why stored() must still be empty
        // after the failure.
        ComprehensionTask existing;
        existing.item_id = *m_item.id;
        existing.body = QStringLiteral("Explain the midpoint.");
        if (status == 0)
            qunsetenv("ANTHROPIC_API_KEY");
        else
            m_ai->push_error(status, QStringLiteral("some_error"), QStringLiteral("Developer wording"));
        ItemDetailDialog dialog(m_item, existing, std::nullopt);
        ItemController::serve_task_generation(dialog, m_item, actions());
        dialog.show();
        QLabel *error = dialog.task_error_label(COMPREHENSION);
        QVERIFY(error->isHidden());
        click(dialog.generate_button(COMPREHENSION));
        // Waits for the button and not for content, because the card has content from the start.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.generate_button(COMPREHENSION)->is_loading(), 15000);

        QCOMPARE(dialog.task_label(COMPREHENSION)->text(), QStringLiteral("Explain the midpoint."));
        QVERIFY(dialog.task_has_content(COMPREHENSION));
        QVERIFY(error->isVisible());
        QVERIFY(!error->text().isEmpty());
        // Plain text keeps markup in a message from being rendered.
        QCOMPARE(error->textFormat(), Qt::PlainText);
        QVERIFY(!error->text().contains(QStringLiteral("dummy-test-key")));
        // In the user's words and language; the service's own wording is only logged.
        QCOMPARE(error->text(), locale_service::tr(key));
        QVERIFY(dialog.generate_button(COMPREHENSION)->isEnabled());
        QVERIFY(stored(COMPREHENSION).isEmpty());

        // A later success clears the message.
        qputenv("ANTHROPIC_API_KEY", "dummy-test-key");
        // The same dialog is used again. In the "no key" row this works only if the key is looked
        // up for each generation and not once when the dialog is served.
        m_ai->push_text(QStringLiteral("What if the range is empty?"));
        click(dialog.generate_button(COMPREHENSION));
        QTRY_COMPARE_WITH_TIMEOUT(dialog.task_label(COMPREHENSION)->text(),
                                  QStringLiteral("What if the range is empty?"), 15000);
        QVERIFY(error->isHidden());
    }

    void dismissedDialog_stillStoresTheGeneratedRow()
    {
        m_ai->push_text(QStringLiteral("Stored after closing"), 300ms);
        // Held by pointer so that the case can destroy it in the middle of a generation.
        auto dialog = std::make_unique<ItemDetailDialog>(m_item, std::nullopt, std::nullopt);
        ItemController::serve_task_generation(*dialog, m_item, actions());
        dialog->show();
        click(dialog->generate_button(PRACTICE));
        dialog.reset(); // closed while the AI is still answering; must not block or crash
        // Waits for the worker threads only and runs no events on this thread, so the delivery
        // queued here needs the separate call that follows.
        QVERIFY(async::pool().waitForDone(15000));
        QCoreApplication::processEvents(); // the answer's delivery
        QCOMPARE(stored(PRACTICE), QStringList{QStringLiteral("Stored after closing")});
    }

    // The task goes as any change does: offline it waits, an answer lost after the
    // backend stored it is sent again, and the backend ends with the task once.
    void generatedTask_reachesTheBackendOnce_data()
    {
        QTest::addColumn<FaultProxy::Rule>("rule");
        // Limits a fault to the call that uploads changes, so sign-up, reads and other requests
        // pass untouched.
        const auto on_apply = [](FaultProxy::Rule rule) {
            rule.method = "POST";
            rule.path_prefix = "/rest/v1/rpc/apply_changes";
            return rule;
        };
        QTest::newRow("reset after it was forwarded") << on_apply({.fault = FaultProxy::Fault::ResetAfterForward});
        QTest::newRow("500 after the backend stored it") << on_apply({.fault = FaultProxy::Fault::Status});
        // Relies on the client time-outs set in initTestCase().
        QTest::newRow("answer stalled past the time-out") << on_apply({.fault = FaultProxy::Fault::Stall});
    }

    void generatedTask_reachesTheBackendOnce()
    {
        QFETCH(FaultProxy::Rule, rule);
        // The returned number identifies the rule when asking how often it fired.
        const int fired = m_proxy->add_rule(rule);
        m_ai->push_text(QStringLiteral("Sent twice, stored once"));
        ItemDetailDialog dialog(m_item, std::nullopt, std::nullopt);
        ItemController::serve_task_generation(dialog, m_item, actions());
        dialog.show();
        click(dialog.generate_button(COMPREHENSION));
        // Once the rule has fired, the task was generated and its first upload was disturbed, so
        // the checks on the card below need no wait of their own.
        QTRY_VERIFY_WITH_TIMEOUT(m_proxy->fired(fired) == 1, 15000);
        m_proxy->release_stalled();
        QCOMPARE(dialog.task_label(COMPREHENSION)->text(), QStringLiteral("Sent twice, stored once"));
        // Trouble with the upload is the outbox's concern and must not show up as a failed
        // generation.
        QVERIFY(dialog.task_error_label(COMPREHENSION)->isHidden());
        QCOMPARE(stored(COMPREHENSION), QStringList{QStringLiteral("Sent twice, stored once")});
    }

    void unstoredItem_showsTheTextButStoresNothing()
    {
        m_ai->push_text(QStringLiteral("Shown only"));
        // Only the copy loses its id; m_item keeps its own, which stored() needs for the query.
        RoadmapItem draft = m_item;
        draft.id.reset();
        QVERIFY(localbase_admin::reset_request_counts());
        ItemDetailDialog dialog(draft, std::nullopt, std::nullopt);
        ItemController::serve_task_generation(dialog, draft, actions());
        dialog.show();
        click(dialog.generate_button(PRACTICE));
        QTRY_COMPARE_WITH_TIMEOUT(dialog.task_label(PRACTICE)->text(), QStringLiteral("Shown only"), 15000);
        // Checked without waiting: as soon as the text is shown the engine must already be at
        // rest, since there is no item to attach a task to.
        QCOMPARE(m_actions->outbox()->engine()->state(), offline::SyncEngine::State::Saved);
        QVERIFY(stored(PRACTICE).isEmpty());
    }

    void markButton_togglesTwice()
    {
        ItemDetailDialog dialog(m_item, std::nullopt, std::nullopt);
        dialog.show();
        // Records the bool of each emission, which should be the new state: true after the first
        // click, false after the second.
        QSignalSpy toggled(&dialog, &ItemDetailDialog::read_toggled);
        QCOMPARE(dialog.mark_button()->text(), QStringLiteral("Mark as done"));
        QCOMPARE(dialog.status_chip()->variant(), QStringLiteral("to-do"));
        click(dialog.mark_button());
        QCOMPARE(dialog.mark_button()->text(), QStringLiteral("Mark as not done"));
        QCOMPARE(dialog.status_chip()->variant(), QStringLiteral("done"));
        click(dialog.mark_button());
        QCOMPARE(dialog.mark_button()->text(), QStringLiteral("Mark as done"));
        QCOMPARE(toggled.size(), 2);
        QCOMPARE(toggled.at(0).at(0).toBool(), true);
        QCOMPARE(toggled.at(1).at(0).toBool(), false);
        QVERIFY(dialog.isVisible());                               // the dialog stays open
        QVERIFY(!repository::get_item_by_id(*m_item.id)->is_done); // it never writes itself
    }
};

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included at the end, after the definition.
TW_TEST_MAIN(TestItemDetail)
#include "tst_item_detail.moc"
