// The home page's line of steps due today and the review screen (a step to recall, its
// answer shown with the four grades, the day done), in English, German and Arabic, light
// and dark (not a test):
//
//   xvfb-run -a -s "-screen 0 1400x900x24" ./review_gallery --out /tmp/review
//
// writes /tmp/review-<language>-<theme>-home.png, -recall.png, -answer.png and -done.png.
// It runs with HOME pointed at a temporary folder, so it never touches your preferences.
#include "gallery.h"
#include "locale_service.h"
#include "string_keys.h"
#include "testsupport.h"
#include "views/home_view.h"
#include "views/review_texts.h"
#include "views/review_view.h"
#include "widgets/label_direction.h"

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QPushButton>

namespace {

const QDateTime NOW(QDate(2025, 3, 7), QTime(16, 30), Qt::UTC);

QList<Topic> topics()
{
    QList<Topic> list;
    const QList<std::pair<QString, QString>> named{{QStringLiteral("Rust"), QStringLiteral("#E8710A")},
                                                   {QStringLiteral("Algorithms"), QStringLiteral("#1A73E8")},
                                                   {QStringLiteral("Linear algebra"), QStringLiteral("#188038")}};
    qint64 id = 1;
    for (const auto &[name, color] : named) {
        Topic topic;
        topic.id = id++;
        topic.name = name;
        topic.color = color;
        list.append(topic);
    }
    return list;
}

QList<RoadmapItem> items()
{
    QList<RoadmapItem> list;
    for (int i = 0; i < 18; ++i) {
        RoadmapItem item;
        item.id = 100 + i;
        item.topic_id = 1 + i % 3;
        item.title = QStringLiteral("Step %1").arg(i);
        item.item_order = i;
        item.is_done = i % 4 != 3;
        list.append(item);
    }
    return list;
}

ReviewView::Card card()
{
    ReviewView::Card shown;
    shown.item_id = 7;
    shown.topic = QStringLiteral("Algorithms");
    shown.title = QStringLiteral("Binary search");
    shown.prompt = QStringLiteral("Why must the list be sorted, and what does each comparison rule out?");
    shown.notes = QStringLiteral("Halve the range each time: compare with the middle element and keep the half "
                                 "that can still hold the value.\n\nO(log n) comparisons; the list must stay sorted.");
    const qint64 day = 86400;
    const std::array<qint64, 4> waits{600, 3 * day, 15 * day, 62 * day};
    for (std::size_t i = 0; i < waits.size(); ++i)
        shown.intervals[i] = review_texts::interval(NOW, NOW.addSecs(waits[i]));
    return shown;
}

} // namespace

int main(int argc, char *argv[])
{
    testsupport::isolate_home();
    QApplication app(argc, argv);
    const QString out = gallery::out_argument(argc, argv, QStringLiteral("/tmp/review"));
    QDir().mkpath(QFileInfo(out).absolutePath());

    for (const char *language : {"en", "de", "ar"}) {
        const QString code = QLatin1String(language);
        locale_service::set_locale(code);
        app.setLayoutDirection(QLocale(code).textDirection());
        label_direction::follow_layout_direction(app);
        for (const bool dark : {false, true}) {
            const QString stem = out + QLatin1Char('-') + code + QLatin1Char('-') + gallery::use_theme(dark);

            HomeView home;
            home.set_tip_banner(nullptr);
            home.set_data(topics(), items());
            home.set_due_reviews(12);
            home.resize(1100, 640);
            gallery::show_and_save(&home, stem + QStringLiteral("-home.png"));

            ReviewView view;
            view.resize(760, 560);
            view.show_card(card(), 12);
            gallery::show_and_save(&view, stem + QStringLiteral("-recall.png"), 300);
            view.show_button()->click(); // what Space does: the window may not have the focus here
            gallery::show_and_save(&view, stem + QStringLiteral("-answer.png"), 300);
            view.show_card(std::nullopt, 0);
            gallery::show_and_save(&view, stem + QStringLiteral("-done.png"), 300);
        }
    }
    return 0;
}
