// The item detail dialog with real generation in the background, as the item controller
// serves it: the fake AI server on 127.0.0.1 answers the Messages API, the local backend
// stores the generated tasks.
#include "fakes/fake_ai_server.h"
#include "localbase_admin.h"
#include "test_users.h"
#include "testsupport.h"
#include "widget_pixels.h"

#include "async/async_task.h"
#include "dialogs/item_detail_dialog.h"
#include "item_controller.h"
#include "locale_service.h"
#include "repository.h"
#include "string_keys.h"
#include "theme/theme.h"
#include "widgets/buttons.h"
#include "widgets/chips.h"

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTimer>

#include <memory>

using namespace std::chrono_literals;

namespace {

// These two strings pick the card, label and button in the dialog and are compared with task_type
// of the stored rows, so the spelling has to be the same on both sides.
const QString COMPREHENSION = QStringLiteral("comprehension");
const QString PRACTICE = QStringLiteral("practice_exercise");

// The press is delivered before the call returns, so what a handler does directly can be checked
// on the next line; anything it hands to a thread or queues needs a QTRY wait.
void click(QWidget *w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Whether any pixel the widget draws has the palette colour (glyph stems are drawn in it
// exactly).
bool draws(QWidget *widget, const QString &palette_colour)
{
    const QImage image = testsupport::paint_alone(widget);
    // QColor::rgb() has alpha 255, so a partly transparent pixel never equals it; only a fully
    // opaque pixel of exactly this colour counts.
    const QRgb wanted = theme::color(palette_colour).rgb();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == wanted)
                return true;
    // An image without a match, even an entirely blank one, ends here as false. The reading test
    // therefore pairs its negated check with a positive one, which a blank label fails.
    return false;
}

// The colour a task card draws in the middle of its row `y`: 0 is its border, 3 its fill
// above the text.
QRgb card_pixel(QWidget *card, int y)
{
    // QImage::pixel() needs a point inside the image, so the card must already have a real size,
    // with more rows than `y`, when this is called.
    return testsupport::paint_alone(card).pixel(card->width() / 2, y);
}

// Keeps the order of the input and drops rows of the other kind, so a caller can compare the whole
// result at once; no match gives an empty list.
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

// One fake server serves the whole run, while init() gives each case its own item. The generation
// cases follow one order: prepare the answer or the failure, build the dialog, connect it with
// serve_task_generation(), show it, click, and then let the event loop run until the result is
// there.
class TestItemDetail final : public QObject
{
    Q_OBJECT

private:
    // Lives from initTestCase() to the end of the run, so the requests it records would add up
    // over the cases if init() did not clear them.
    std::unique_ptr<FakeAiServer> m_ai;
    // Replaced by init() with a newly stored row, so its id is set. A case may change other
    // fields, such as body, in memory; the next case starts from a new item again.
    RoadmapItem m_item;

private Q_SLOTS:
    void initTestCase()
    {
        // A failure in initTestCase() makes Qt Test skip the test functions, so none of them runs
        // against a backend that is not there.
        QVERIFY2(testsupport::load_localbase_env(), "the local backend fixture is not running");
        m_ai = std::make_unique<FakeAiServer>();
        // The same key string is put into the environment by init() and is what the failure case
        // looks for in the error text, so the three must stay equal.
        m_ai->use_as_endpoint("dummy-test-key");
    }

    // Qt Test calls this before each data row too, so the four rows of the failure case get four
    // different items and none sees tasks left by the row before.
    void init()
    {
        theme::apply_theme(*qApp, theme::ThemeMode::LIGHT);
        locale_service::set_locale(QStringLiteral("en"));
        // The stall and failure cases inject faults and do not remove them themselves; clearing
        // here keeps one that is still pending from reaching the next case.
        localbase_admin::clear_faults();
        m_ai->clear_requests();
        qputenv("ANTHROPIC_API_KEY", "dummy-test-key"); // a case may take it away
        testsupport::sign_up_user();
        const Topic topic = repository::create_topic(QStringLiteral("Algorithms"));
        // The topic's id is an optional that is read without a check, so the topic has to be
        // stored before the item can refer to it.
        m_item = repository::create_roadmap_item(*topic.id, QStringLiteral("Binary search"),
                                                 QStringLiteral("Halve the range each step."), 1, 45);
    }

    void reading_blankBody_showsPlaceholderInVariantColour_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("placeholder");
        QTest::newRow("empty") << QString() << true;
        // Not an empty string, but nothing is left of it once the whitespace is trimmed, so the
        // placeholder is expected all the same.
        QTest::newRow("blanks and line breaks") << QStringLiteral("  \n\t \n ") << true;
        // Only the outer blanks and line breaks go; the label is expected to read "Read chapter
        // 4." exactly.
        QTest::newRow("text") << QStringLiteral("\n  Read chapter 4.  \n") << false;
    }

    void reading_blankBody_showsPlaceholderInVariantColour()
    {
        QFETCH(QString, body);
        QFETCH(bool, placeholder);
        m_item.body = body;
        // The two empty optionals mean that neither kind has a task yet, which is why both cards
        // are checked below for their empty look.
        ItemDetailDialog dialog(m_item, std::nullopt, std::nullopt);
        dialog.show();
        const theme::Palette &c = theme::colors_for(false);
        QLabel *reading = dialog.reading_label();
        QCOMPARE(reading->text(),
                 placeholder ? QStringLiteral("No notes for this item yet.") : QStringLiteral("Read chapter 4."));
        QVERIFY(draws(reading, placeholder ? c.on_surface_variant : c.on_surface));
        QVERIFY(!draws(reading, placeholder ? c.on_surface : c.on_surface_variant));
        for (const QString &type : {COMPREHENSION, PRACTICE}) {
            QVERIFY(!dialog.task_has_content(type));
            // An empty card has a visible outline and the plain surface as its fill; the
            // generation test shows the fill changing to primary_container once there is text.
            QCOMPARE(card_pixel(dialog.task_card(type), 0), theme::color(c.outline_variant).rgb());
            QCOMPARE(card_pixel(dialog.task_card(type), 3), theme::color(c.surface).rgb());
            QVERIFY(draws(dialog.task_label(type), c.on_surface_variant));
        }
        QCOMPARE(dialog.task_label(COMPREHENSION)->text(), locale_service::tr("DIALOG_ITEM_DETAIL_NO_EXERCISE"));
        QCOMPARE(dialog.task_label(PRACTICE)->text(), locale_service::tr("DIALOG_ITEM_DETAIL_NO_PRACTICE"));
    }

    void reading_longBody_scrollsInsideItsArea()
    {
        // Eighty lines need far more than the 180 pixels allowed, so a scroll range above 0 shows
        // that the text can be scrolled instead of stretching the dialog.
        m_item.body = QStringLiteral("A long paragraph about halving.\n").repeated(80);
        ItemDetailDialog dialog(m_item, std::nullopt, std::nullopt);
        dialog.show();
        QVERIFY(dialog.reading_area()->height() <= 180);
        QVERIFY(dialog.reading_area()->verticalScrollBar()->maximum() > 0);
    }

    void generation_fillsTheCardAndStoresARow()
    {
        // The answer comes late and with blanks around it; the label and the stored row are both
        // expected without them.
        m_ai->push_text(QStringLiteral("\n  Why does binary search need sorted input?  "), 150ms);
        // The backend holds the row's write, so the generation is still running when
        // the events queued behind the click are handled.
        QVERIFY(localbase_admin::inject_stall(QStringLiteral("/rest/v1/comprehension_tasks"), QStringLiteral("POST"),
                                              1000));
        ItemDetailDialog dialog(m_item, std::nullopt, std::nullopt);
        ItemController::serve_task_generation(dialog, m_item);
        dialog.show();
        Md3TextButton *button = dialog.generate_button(COMPREHENSION);
        bool busy_when_events_ran = false;
        // Queued before the click, so it runs as soon as the event loop turns in the QTRY_VERIFY
        // below. If the click did the work itself, the card would be filled by then and the flag
        // would stay false.
        QTimer::singleShot(
            0, this, [&] { busy_when_events_ran = button->is_loading() && !dialog.task_has_content(COMPREHENSION); });
        click(button);
        // No events have been handled since the click, so these checks see what the click itself
        // set: this kind is busy and cannot be started again, the other is still free.
        QVERIFY(dialog.is_generating(COMPREHENSION));
        QVERIFY(button->is_loading());
        QVERIFY(!button->isEnabled());
        QCOMPARE(button->toolTip(), locale_service::tr("DIALOG_GENERATING"));
        QVERIFY(dialog.generate_button(PRACTICE)->isEnabled());
        QTRY_VERIFY(busy_when_events_ran);

        // The wait ends as soon as the card has content; 15000 ms is only the upper limit.
        QTRY_VERIFY_WITH_TIMEOUT(dialog.task_has_content(COMPREHENSION), 15000);
        QVERIFY(!button->is_loading());
        QCOMPARE(dialog.task_label(COMPREHENSION)->text(), QStringLiteral("Why does binary search need sorted input?"));
        const theme::Palette &c = theme::colors_for(false);
        QCOMPARE(card_pixel(dialog.task_card(COMPREHENSION), 3), theme::color(c.primary_container).rgb());
        QVERIFY(draws(dialog.task_label(COMPREHENSION), c.on_primary_container));
        // Read back through the repository, so it proves that one click wrote exactly one row and
        // that the text was trimmed before it was stored.
        QCOMPARE(bodies(repository::get_tasks_by_item(*m_item.id), COMPREHENSION),
                 QStringList{QStringLiteral("Why does binary search need sorted input?")});

        const QList<FakeAiServer::Recorded> sent = m_ai->requests();
        QCOMPARE(sent.size(), 1);
        QVERIFY(sent[0].body.contains("Item title: Binary search"));
    }

    void generatingTwice_storesTwoRows_andLanguageSwitchKeepsTheText()
    {
        // One answer is queued for each click, and the second text appearing later shows that the
        // second click made a request of its own.
        m_ai->push_text(QStringLiteral("First task"));
        m_ai->push_text(QStringLiteral("Second task"));
        ItemDetailDialog dialog(m_item, std::nullopt, std::nullopt);
        ItemController::serve_task_generation(dialog, m_item);
        dialog.show();
        click(dialog.generate_button(COMPREHENSION));
        // A loading button is disabled and would ignore the next click, so the first generation
        // has to finish before the second starts.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.generate_button(COMPREHENSION)->is_loading(), 15000);
        click(dialog.generate_button(COMPREHENSION));
        QTRY_COMPARE_WITH_TIMEOUT(dialog.task_label(COMPREHENSION)->text(), QStringLiteral("Second task"), 15000);
        // The card shows only the latest text, but the earlier row is kept and not overwritten.
        QCOMPARE(bodies(repository::get_tasks_by_item(*m_item.id), COMPREHENSION).size(), 2);

        locale_service::set_locale(QStringLiteral("de"));
        // Generated text has no translation, so it must survive the switch, while the placeholder
        // of the empty practice card and the mark button change language.
        QCOMPARE(dialog.task_label(COMPREHENSION)->text(), QStringLiteral("Second task"));
        QCOMPARE(dialog.task_label(PRACTICE)->text(), locale_service::tr("DIALOG_ITEM_DETAIL_NO_PRACTICE"));
        QCOMPARE(dialog.mark_button()->text(), locale_service::tr("DIALOG_BTN_MARK_READ"));
        // If tr() fell back to English, the comparison above would pass without any translation;
        // this line rules that out.
        QVERIFY(dialog.mark_button()->text() != QStringLiteral("Mark as done"));
        locale_service::set_locale(QStringLiteral("en"));
    }

    void bothKinds_runAtOnce()
    {
        // Both answers take 400 ms and the clicks follow each other without an event loop turn
        // between them, so the two generations have to overlap.
        m_ai->push_text(QStringLiteral("Answer one"), 400ms);
        m_ai->push_text(QStringLiteral("Answer two"), 400ms);
        ItemDetailDialog dialog(m_item, std::nullopt, std::nullopt);
        ItemController::serve_task_generation(dialog, m_item);
        dialog.show();
        click(dialog.generate_button(COMPREHENSION));
        click(dialog.generate_button(PRACTICE));
        QVERIFY(dialog.generate_button(COMPREHENSION)->is_loading());
        QVERIFY(dialog.generate_button(PRACTICE)->is_loading());
        QVERIFY(dialog.is_generating(COMPREHENSION));
        QVERIFY(dialog.is_generating(PRACTICE));

        QTRY_VERIFY_WITH_TIMEOUT(dialog.task_has_content(COMPREHENSION) && dialog.task_has_content(PRACTICE), 15000);
        QStringList shown{dialog.task_label(COMPREHENSION)->text(), dialog.task_label(PRACTICE)->text()};
        // Which kind gets which answer depends on the request that reaches the server first. The
        // texts are sorted for the comparison, and each stored row must then match whatever its
        // own card shows.
        shown.sort();
        QCOMPARE(shown, (QStringList{QStringLiteral("Answer one"), QStringLiteral("Answer two")}));
        const QList<ComprehensionTask> stored = repository::get_tasks_by_item(*m_item.id);
        QCOMPARE(bodies(stored, COMPREHENSION), QStringList{dialog.task_label(COMPREHENSION)->text()});
        QCOMPARE(bodies(stored, PRACTICE), QStringList{dialog.task_label(PRACTICE)->text()});
    }

    void failedGeneration_keepsTheCardAndTellsTheUser_data()
    {
        // 0: no AI answer at all (the key is missing); -1: the AI answers, storing fails.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("key");
        QTest::newRow("AI overloaded") << 529 << QString(strings::ERR_TRY_LATER);
        QTest::newRow("key refused") << 401 << QString(strings::AI_ERR_NOT_SET_UP);
        QTest::newRow("no key") << 0 << QString(strings::AI_ERR_NOT_SET_UP);
        QTest::newRow("storing fails") << -1 << QString(strings::ERR_TRY_LATER);
    }

    void failedGeneration_keepsTheCardAndTellsTheUser()
    {
        QFETCH(int, status);
        QFETCH(QString, key);
        // Handed to the dialog but never stored, so the task list read back after the failure is
        // expected to be empty although the card shows a text.
        ComprehensionTask existing;
        existing.item_id = *m_item.id;
        existing.body = QStringLiteral("Explain the midpoint.");
        if (status == 0) {
            qunsetenv("ANTHROPIC_API_KEY");
        } else if (status > 0) {
            // The label is later compared with the translated key, so this wording from the
            // service must not appear in it.
            m_ai->push_error(status, QStringLiteral("some_error"), QStringLiteral("Developer wording"));
        } else {
            m_ai->push_text(QStringLiteral("Never stored"));
            QVERIFY(localbase_admin::inject_fault(QStringLiteral("/rest/v1/comprehension_tasks"),
                                                  QStringLiteral("POST"), 500));
        }
        ItemDetailDialog dialog(m_item, existing, std::nullopt);
        ItemController::serve_task_generation(dialog, m_item);
        dialog.show();
        QLabel *error = dialog.task_error_label(COMPREHENSION);
        QVERIFY(error->isHidden());
        click(dialog.generate_button(COMPREHENSION));
        // On failure the text of the card stays the same, so the end of the busy state is what the
        // test waits for.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.generate_button(COMPREHENSION)->is_loading(), 15000);

        QCOMPARE(dialog.task_label(COMPREHENSION)->text(), QStringLiteral("Explain the midpoint."));
        QVERIFY(dialog.task_has_content(COMPREHENSION));
        QVERIFY(error->isVisible());
        QVERIFY(!error->text().isEmpty());
        // Plain text keeps markup inside a message from being rendered.
        QCOMPARE(error->textFormat(), Qt::PlainText);
        QVERIFY(!error->text().contains(QStringLiteral("dummy-test-key")));
        // In the user's words and language; the service's own wording is only logged.
        QCOMPARE(error->text(), locale_service::tr(key));
        QVERIFY(dialog.generate_button(COMPREHENSION)->isEnabled());
        QVERIFY(repository::get_tasks_by_item(*m_item.id).isEmpty());

        // A later success clears the message.
        qputenv("ANTHROPIC_API_KEY", "dummy-test-key");
        m_ai->push_text(QStringLiteral("What if the range is empty?"));
        click(dialog.generate_button(COMPREHENSION));
        QTRY_COMPARE_WITH_TIMEOUT(dialog.task_label(COMPREHENSION)->text(),
                                  QStringLiteral("What if the range is empty?"), 15000);
        QVERIFY(error->isHidden());
    }

    void dismissedDialog_stillStoresTheGeneratedRow()
    {
        m_ai->push_text(QStringLiteral("Stored after closing"), 300ms);
        // Held by pointer so that it can be destroyed in the middle of the generation.
        auto dialog = std::make_unique<ItemDetailDialog>(m_item, std::nullopt, std::nullopt);
        ItemController::serve_task_generation(*dialog, m_item);
        dialog->show();
        click(dialog->generate_button(PRACTICE));
        dialog.reset(); // closed while the AI is still answering; must not block or crash
        // waitForDone() blocks this thread without running its event loop, so during the wait the
        // worker cannot rely on a callback queued to the closed dialog. It returns false if work
        // is still running after 15 seconds.
        QVERIFY(async::pool().waitForDone(15000));
        QCOMPARE(bodies(repository::get_tasks_by_item(*m_item.id), PRACTICE),
                 QStringList{QStringLiteral("Stored after closing")});
    }

    void unstoredItem_showsTheTextButStoresNothing()
    {
        m_ai->push_text(QStringLiteral("Shown only"));
        RoadmapItem draft = m_item;
        // Without an id there is no item row that a task could refer to. The copy leaves m_item as
        // it was.
        draft.id.reset();
        // Starts the count again after the set-up, so the 0 expected at the end is about this
        // dialog alone.
        QVERIFY(localbase_admin::reset_request_counts());
        ItemDetailDialog dialog(draft, std::nullopt, std::nullopt);
        ItemController::serve_task_generation(dialog, draft);
        dialog.show();
        click(dialog.generate_button(PRACTICE));
        QTRY_COMPARE_WITH_TIMEOUT(dialog.task_label(PRACTICE)->text(), QStringLiteral("Shown only"), 15000);
        QCOMPARE(localbase_admin::request_count(QStringLiteral("/rest/v1/comprehension_tasks")), 0);
    }

    void markButton_togglesTwice()
    {
        ItemDetailDialog dialog(m_item, std::nullopt, std::nullopt);
        dialog.show();
        QSignalSpy toggled(&dialog, &ItemDetailDialog::read_toggled);
        QCOMPARE(dialog.mark_button()->text(), QStringLiteral("Mark as done"));
        QCOMPARE(dialog.status_chip()->variant(), QStringLiteral("to-do"));
        click(dialog.mark_button());
        QCOMPARE(dialog.mark_button()->text(), QStringLiteral("Mark as not done"));
        QCOMPARE(dialog.status_chip()->variant(), QStringLiteral("done"));
        click(dialog.mark_button());
        QCOMPARE(dialog.mark_button()->text(), QStringLiteral("Mark as done"));
        // Each click emits once and carries the new state: true for the first, false for the
        // second.
        QCOMPARE(toggled.size(), 2);
        QCOMPARE(toggled.at(0).at(0).toBool(), true);
        QCOMPARE(toggled.at(1).at(0).toBool(), false);
        QVERIFY(dialog.isVisible());                               // the dialog stays open
        QVERIFY(!repository::get_item_by_id(*m_item.id)->is_done); // it never writes itself
    }
};

// Q_OBJECT is used in a .cpp file here, so the moc output is included at the very end, where the
// class is already defined.
TW_TEST_MAIN(TestItemDetail)
#include "tst_item_detail.moc"
