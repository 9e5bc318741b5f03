// The home page with its tip banner (one shot per glyph) and the tips dialog, in light
// and dark, for looking at them (not a test). Nothing is dismissed, so every tip is new.
//
//   tips_screens --out /tmp/tips   writes /tmp/tips-{home,home-bell,home-sync,dialog}-{light,dark}.png
//
// It runs with HOME pointed at a temporary folder, so it never touches your preferences.
#include "dialogs/tips_dialog.h"
#include "gallery.h"
#include "test_records.h"
#include "testsupport.h"
#include "theme/theme.h"
#include "views/home_view.h"
#include "views/tip_banner.h"

#include <QApplication>

namespace {

using gallery::show_and_save;
using testsupport::progress_items;
using testsupport::topic;

bool render(bool dark, const QString &prefix)
{
    const QString mode = gallery::use_theme(dark);

    const QList<Topic> topics = {
        topic(1, QStringLiteral("Data Structures & Algorithms"), {}, QStringLiteral("#1A73E8")),
        topic(2, QStringLiteral("Japanese"), {}, QStringLiteral("#EA4335")),
        topic(3, QStringLiteral("Photography"), {}, QStringLiteral("#FBBC04")),
        topic(4, QStringLiteral("Marathon training"), {}, QStringLiteral("#FF6D00")),
    };
    const QList<RoadmapItem> all =
        progress_items(1, 7, 19) + progress_items(2, 1, 3) + progress_items(3, 0, 0) + progress_items(4, 0, 4);

    HomeView home;
    home.set_data(topics, all);
    home.set_dismissed_tip_ids({});
    home.resize(980, 640);
    bool ok = show_and_save(&home, prefix + QStringLiteral("-home-") + mode + QStringLiteral(".png"));
    auto *banner = qobject_cast<TipBanner *>(home.tip_banner());
    if (!banner)
        return false;
    banner->set_rotation_interval(60000);
    for (int i = 0; i < 4; ++i)
        banner->advance(); // "repeat_until_ack": the bell
    ok = show_and_save(&home, prefix + QStringLiteral("-home-bell-") + mode + QStringLiteral(".png"), 500) && ok;
    banner->advance(); // "search_everywhere": the spinning arrows
    ok = show_and_save(&home, prefix + QStringLiteral("-home-sync-") + mode + QStringLiteral(".png"), 500) && ok;
    home.resize(560, 400); // a narrow window elides the body
    ok = show_and_save(&home, prefix + QStringLiteral("-home-narrow-") + mode + QStringLiteral(".png"), 300) && ok;

    TipsDialog dialog({QStringLiteral("build_roadmap"), QStringLiteral("repeat_until_ack")});
    dialog.adjustSize();
    ok = show_and_save(&dialog, prefix + QStringLiteral("-dialog-") + mode + QStringLiteral(".png"), 300) && ok;
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    testsupport::isolate_home();
    QApplication app(argc, argv);
    const QString prefix = gallery::out_argument(argc, argv, QStringLiteral("tips"));
    gallery::use_language_argument(argc, argv);
    return render(false, prefix) && render(true, prefix) ? 0 : 1;
}
