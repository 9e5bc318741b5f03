// The topic sidebar beside the home grid, and both topic dialogs, in light and dark, for
// looking at them (not a test).
//
//   topic_screens --out /tmp/topics [--lang de]
//       writes /tmp/topics-{home,pace,pace-offer,header,add,edit}-{light,dark}.png
//
// It runs with HOME pointed at a temporary folder, so it never touches your preferences.
#include "dialogs/add_topic_dialog.h"
#include "dialogs/edit_topic_dialog.h"
#include "dialogs/topic_form.h"
#include "gallery.h"
#include "pace_presenter.h"
#include "session/session_snapshot.h"
#include "session_store.h"
#include "test_records.h"
#include "testsupport.h"
#include "theme/theme.h"
#include "views/home_view.h"
#include "views/items_panel.h"
#include "views/pace_cards.h"
#include "views/topic_list_widget.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

using gallery::show_and_save;
using testsupport::progress_items;
using testsupport::topic;

// Two budgeted topics with twelve weeks of study behind them: most days met, a few
// short, weekends mostly off, today half done.
SessionData pace_sample(const QList<Topic> &topics, const QDate &today)
{
    SessionData data;
    data.topics = topics;
    const QStringList steps = {QStringLiteral("Arrays and strings"),
                               QStringLiteral("Hash maps"),
                               QStringLiteral("Linked lists"),
                               QStringLiteral("Stacks and queues"),
                               QStringLiteral("Binary search"),
                               QStringLiteral("Recursion"),
                               QStringLiteral("Sorting: merge and quick"),
                               QStringLiteral("Trees and traversals"),
                               QStringLiteral("Heaps and priority queues"),
                               QStringLiteral("Graphs: BFS and DFS")};
    // Pre-incremented before use, so the first item gets id 1001 and, by 1001 % 10 = 1, the title
    // "Hash maps". The order counter is shared by both topics: numbers rise within a topic but may
    // skip.
    qint64 id = 1000;
    int order = 0;
    // Runs from the oldest day to today, 84 days in all, so ids, order numbers and progress dates
    // rise together.
    for (int back = 83; back >= 0; --back) {
        const QDate day = today.addDays(-back);
        const bool weekend = day.dayOfWeek() >= 6;
        // Today gets one item even on a weekend. Other weekend days get one when back divides by
        // 3, else none. Weekdays get two, except where back % 11 is 5 (back = 5, 16, 27 and so
        // on), which get one.
        const int count = back == 0 ? 1 : weekend ? (back % 3 == 0 ? 1 : 0) : (back % 11 == 5 ? 1 : 2);
        for (int k = 0; k < count; ++k) {
            RoadmapItem item;
            item.id = ++id;
            // The first item of a day goes to topic 1 and the second to topic 2, so topic 2 has
            // nothing finished on weekends or today.
            item.topic_id = k == 0 ? 1 : 2;
            item.item_order = ++order;
            item.title = steps.at(int(id % steps.size()));
            item.estimated_minutes = k == 0 ? 45 : 20;
            item.is_done = true;
            data.items.append(item);
            data.progress.append({*item.id, day.toString(Qt::ISODate), std::nullopt, std::nullopt});
        }
    }
    const QList<QPair<QString, int>> next = {{QStringLiteral("Dynamic programming"), 40},
                                             {QStringLiteral("Tries"), 25},
                                             {QStringLiteral("Union-find"), 30},
                                             {QStringLiteral("Kana: ta, na, ha rows"), 15},
                                             {QStringLiteral("Counting objects"), 20}};
    // These five stay open and get no progress record: the first three belong to topic 1, the last
    // two to topic 2.
    for (int i = 0; i < next.size(); ++i) {
        RoadmapItem item;
        item.id = ++id;
        item.topic_id = i < 3 ? 1 : 2;
        item.item_order = ++order;
        item.title = next[i].first;
        item.estimated_minutes = next[i].second;
        data.items.append(item);
    }
    // Same day as the first pass of the loop above (back = 83); change the two together.
    const QString start = today.addDays(-83).toString(Qt::ISODate);
    // 45 and 20 match the estimates of the finished items, so one finished item equals a topic's
    // figure for the day.
    data.schedules = {{1, 45, QStringLiteral("09:00"), 1, start}, {2, 20, QStringLiteral("09:00"), 2, start}};
    ReminderSettings weekdays;
    // Five of the seven bits are set, in keeping with the loop above, which treats Qt's days 6 and
    // 7 as the weekend.
    weekdays.days_of_week = 0b0011111;
    data.reminder_settings = weekdays;
    return data;
}

// Draws the pace images from a store filled with the sample. The topics passed in must include ids
// 1 and 2, which the sample's items and schedules refer to, and the first entry must be topic 1,
// whose items fill the panel.
bool render_pace(const QString &mode, const QString &prefix, const QList<Topic> &topics)
{
    // Read once and given to both the sample and the presenter, so a run that crosses midnight
    // still has the two agree on today.
    const QDate today = QDate::currentDate();
    SessionStore model;
    model.assign(pace_sample(topics, today));
    // The presenter is given a pointer to the store, so the store is declared first and destroyed
    // last.
    PacePresenter presenter(&model);
    presenter.set_today_source([today] { return today; });

    HomeView home;
    home.set_data(model.topics(), model.items());
    home.set_pace(presenter.summary());
    home.set_tip_banner(nullptr);
    home.resize(1000, 620);
    bool ok = show_and_save(&home, prefix + QStringLiteral("-pace-") + mode + QStringLiteral(".png"));

    HomeView offer;
    // Filled by hand rather than by the presenter, with just the offer flag set, to show the home
    // view before any budget exists.
    PaceSummary none;
    none.offer_budget = true;
    offer.set_data(topics, {});
    offer.set_pace(none);
    offer.set_tip_banner(nullptr);
    offer.resize(1000, 420);
    // The call stands before "&& ok" so that this image is still written when an earlier one
    // failed; the failure is kept in the result.
    ok = show_and_save(&offer, prefix + QStringLiteral("-pace-offer-") + mode + QStringLiteral(".png")) && ok;

    ItemsPanel panel;
    panel.set_topic(topics.at(0));
    const QList<RoadmapItem> items = model.items_of(1);
    // The tail of topic 1's list: its three open items and the last three finished ones, so both
    // states are in view. The projection below still comes from the whole store.
    panel.set_items(items.mid(items.size() - 6));
    panel.set_projection(presenter.projection(1));
    panel.resize(900, 420);
    return show_and_save(&panel, prefix + QStringLiteral("-header-") + mode + QStringLiteral(".png")) && ok;
}

// Draws one theme's full set and returns false if any image failed. The theme is set before the
// first widget is built, and the returned mode name becomes part of each file name.
bool render(bool dark, const QString &prefix)
{
    const QString mode = gallery::use_theme(dark);

    const QList<Topic> topics = {
        topic(1, QStringLiteral("Data Structures & Algorithms"), {}, QStringLiteral("#1A73E8"),
              QStringLiteral("computer_science")),
        topic(2, QStringLiteral("Japanese"), {}, QStringLiteral("#EA4335"), QStringLiteral("languages")),
        topic(3, QStringLiteral("Linear Algebra"), {}, QStringLiteral("#34A853"), QStringLiteral("mathematics")),
        topic(4, QStringLiteral("Photography"), {}, QStringLiteral("#FBBC04")),
        topic(5, QStringLiteral("Public Speaking for Engineers Who Dread Microphones"), {}, QStringLiteral("#9C27B0")),
        topic(6, QStringLiteral("Marathon training"), {}, QStringLiteral("#FF6D00")),
    };
    QList<RoadmapItem> all = progress_items(1, 7, 19) + progress_items(2, 1, 3) + progress_items(3, 5, 5) +
                             progress_items(4, 0, 0) + progress_items(5, 2, 8) + progress_items(6, 0, 4);

    QWidget body;
    body.setObjectName(QStringLiteral("ScreensBody"));
    auto *row = new QHBoxLayout(&body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Sidebar and home view are children of the stack-allocated body, which deletes them when it
    // goes out of scope.
    auto *sidebar = new TopicListWidget(&body);
    sidebar->setFixedWidth(280);
    auto *home = new HomeView(&body);
    row->addWidget(sidebar);
    row->addWidget(home, 1);
    sidebar->set_topics(topics);
    // Topic id to a pair of done and total. A missing key starts at 0 and 0 on first access, so
    // the increments need no setup.
    QHash<qint64, QPair<int, int>> counts;
    for (const RoadmapItem &item : all) {
        counts[item.topic_id].second++;
        if (item.is_done)
            counts[item.topic_id].first++;
    }
    // Every topic gets a call, and one without items gets 0 and 0 from value(). Each topic must
    // carry an id, since it is dereferenced here.
    for (const Topic &t : topics)
        sidebar->update_topic_counts(*t.id, counts.value(*t.id).first, counts.value(*t.id).second);
    sidebar->select_topic(2);
    sidebar->refresh_notification_dots_by_topic({1});
    home->set_data(topics, all);
    body.resize(1200, 720);
    bool ok = show_and_save(&body, prefix + QStringLiteral("-home-") + mode + QStringLiteral(".png"));

    QWidget empty_body;
    auto *empty_row = new QHBoxLayout(&empty_body);
    empty_row->setContentsMargins(0, 0, 0, 0);
    empty_row->setSpacing(0);
    auto *empty_sidebar = new TopicListWidget(&empty_body);
    empty_sidebar->setFixedWidth(280);
    auto *empty_home = new HomeView(&empty_body);
    empty_row->addWidget(empty_sidebar);
    empty_row->addWidget(empty_home, 1);
    empty_sidebar->set_topics({});
    empty_home->set_data({}, {});
    empty_body.resize(1000, 520);
    ok = show_and_save(&empty_body, prefix + QStringLiteral("-empty-") + mode + QStringLiteral(".png")) && ok;

    AddTopicDialog add;
    // Looked up by the stored key, not the visible label, so the choice doesn't depend on the
    // --lang text.
    add.form()->category_combo()->setCurrentIndex(add.form()->category_combo()->findData(QStringLiteral("languages")));
    add.form()->name_edit()->setText(QStringLiteral("Japanese"));
    add.adjustSize();
    ok = show_and_save(&add, prefix + QStringLiteral("-add-") + mode + QStringLiteral(".png")) && ok;

    AddTopicDialog add_blank;
    add_blank.confirm(); // the blank-name error
    // Sized after confirm(), so that the error text is counted in the dialog's height.
    add_blank.adjustSize();
    ok = show_and_save(&add_blank, prefix + QStringLiteral("-add-error-") + mode + QStringLiteral(".png")) && ok;

    // Index 2 is Linear Algebra, id 3. It is a copy, so the added description doesn't reach the
    // list handed to render_pace below.
    Topic edited = topics.at(2);
    edited.description = QStringLiteral("Vectors, matrices and what they do to space.");
    EditTopicDialog edit(edited);
    edit.form()->set_budget(45);
    edit.adjustSize();
    ok = show_and_save(&edit, prefix + QStringLiteral("-edit-") + mode + QStringLiteral(".png")) && ok;
    return render_pace(mode, prefix, topics) && ok;
}

} // namespace

int main(int argc, char *argv[])
{
    // Comes first, before the application object, theme or language can touch preferences.
    testsupport::isolate_home();
    QApplication app(argc, argv);
    const QString prefix = gallery::out_argument(argc, argv, QStringLiteral("topics"));
    // Set before any widget is built, so their texts are created in the chosen language.
    gallery::use_language_argument(argc, argv);
    // The dark set is drawn only if the whole light set was saved; the exit code is 0 when both
    // succeed.
    return render(false, prefix) && render(true, prefix) ? 0 : 1;
}
