// The topic sidebar beside the home grid, and both topic dialogs, in light and dark, for
// looking at them (not a test).
//
//   topic_screens --out /tmp/topics [--lang de]   writes /tmp/topics-{home,add,edit}-{light,dark}.png
//
// It runs with HOME pointed at a temporary folder, so it never touches your preferences.
#include "dialogs/add_topic_dialog.h"
#include "dialogs/edit_topic_dialog.h"
#include "dialogs/topic_form.h"
#include "gallery.h"
#include "test_records.h"
#include "testsupport.h"
#include "theme/theme.h"
#include "views/home_view.h"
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
    auto *sidebar = new TopicListWidget(&body);
    sidebar->setFixedWidth(280);
    auto *home = new HomeView(&body);
    row->addWidget(sidebar);
    row->addWidget(home, 1);
    sidebar->set_topics(topics);
    QHash<qint64, QPair<int, int>> counts;
    for (const RoadmapItem &item : all) {
        counts[item.topic_id].second++;
        if (item.is_done)
            counts[item.topic_id].first++;
    }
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
    add.form()->category_combo()->setCurrentIndex(add.form()->category_combo()->findData(QStringLiteral("languages")));
    add.form()->name_edit()->setText(QStringLiteral("Japanese"));
    add.adjustSize();
    ok = show_and_save(&add, prefix + QStringLiteral("-add-") + mode + QStringLiteral(".png")) && ok;

    AddTopicDialog add_blank;
    add_blank.confirm(); // the blank-name error
    add_blank.adjustSize();
    ok = show_and_save(&add_blank, prefix + QStringLiteral("-add-error-") + mode + QStringLiteral(".png")) && ok;

    Topic edited = topics.at(2);
    edited.description = QStringLiteral("Vectors, matrices and what they do to space.");
    EditTopicDialog edit(edited);
    edit.adjustSize();
    ok = show_and_save(&edit, prefix + QStringLiteral("-edit-") + mode + QStringLiteral(".png")) && ok;
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    testsupport::isolate_home();
    QApplication app(argc, argv);
    const QString prefix = gallery::out_argument(argc, argv, QStringLiteral("topics"));
    gallery::use_language_argument(argc, argv);
    return render(false, prefix) && render(true, prefix) ? 0 : 1;
}
