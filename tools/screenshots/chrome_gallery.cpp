// The window-level chrome (both banners and the spotlight overlay with results) over a
// stand-in window frame, for looking at them in both themes (not a test):
//
//   xvfb-run -a -s "-screen 0 1400x900x24" ./chrome_gallery --out /tmp/chrome
//
// writes /tmp/chrome-light.png and /tmp/chrome-dark.png and exits. It runs with HOME
// pointed at a temporary folder, so it never touches your preferences.
#include "gallery.h"
#include "search_service.h"
#include "test_records.h"
#include "testsupport.h"
#include "theme/theme.h"
#include "views/spotlight_overlay.h"
#include "views/window_banners.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

using testsupport::item;
using testsupport::topic;

} // namespace

int main(int argc, char *argv[])
{
    testsupport::isolate_home();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString out = gallery::out_argument(argc, argv, QString());
    gallery::use_language_argument(argc, argv);
    // --banners: the banners alone, without the overlay dimming them.
    const bool with_spotlight = !args.contains(QStringLiteral("--banners"));

    const QList<Topic> topics = {
        topic(1, QStringLiteral("Graph algorithms"), QStringLiteral("Shortest paths, spanning trees and flows"),
              QStringLiteral("#4F72FF")),
        topic(2, QStringLiteral("Graphic design basics"), QString(), QStringLiteral("#E8711A")),
        topic(3, QStringLiteral("Rust"), QStringLiteral("Ownership and lifetimes"), QStringLiteral("#1E9E5A")),
    };
    QList<RoadmapItem> items = {
        item(10, 1, QStringLiteral("Breadth-first search on a graph")),
        item(11, 1, QStringLiteral("Dijkstra's algorithm")),
        item(12, 3, QStringLiteral("Borrow checker"), QStringLiteral("How the graph of borrows is checked")),
        item(13, 1,
             QStringLiteral("Minimum spanning trees: Kruskal and Prim, with a long title that ends in an "
                            "ellipsis once it no longer fits the card")),
        item(14, 9, QStringLiteral("Graph colouring")),
    };
    items[0].is_done = true; // a done step shows its filled ring

    for (const bool dark : {false, true}) {
        // Widgets built later resolve the stored mode, as in the application.
        gallery::use_theme(dark);
        const theme::Palette &c = theme::colors_for(dark);

        QWidget frame;
        frame.setObjectName(QStringLiteral("Frame"));
        frame.setStyleSheet(QStringLiteral("#Frame { background: %1; } #Bar { background: %2; "
                                           "border-bottom: 1px solid %3; } #Body { background: %1; }")
                                .arg(c.surface, c.surface_container_low, c.outline_variant));
        frame.resize(1280, 820);
        auto *layout = new QVBoxLayout(&frame);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto *bar = new QWidget(&frame);
        bar->setObjectName(QStringLiteral("Bar"));
        bar->setAttribute(Qt::WA_StyledBackground);
        bar->setFixedHeight(64);
        layout->addWidget(bar);
        auto *body = new QLabel(QStringLiteral("Body"), &frame);
        body->setObjectName(QStringLiteral("Body"));
        body->setAlignment(Qt::AlignCenter);
        layout->addWidget(body, 1);

        WindowBanners banners(layout, bar);
        banners.show_notification_permission_banner(NotificationAvailability::SEND_FAILED);
        banners.show_update_banner(QStringLiteral("1.4.0"), QStringLiteral("https://example.org/t.deb"));

        auto *overlay = new SpotlightOverlay(&frame);
        frame.show();
        gallery::wait_ms(200);
        if (with_spotlight) {
            overlay->show_spotlight(
                [&topics, &items](const QString &query) { return search_service::search(query, topics, items); });
            overlay->findChild<QLineEdit *>(QStringLiteral("SpotlightInput"))->setText(QStringLiteral("graph"));
        }
        gallery::wait_ms(600);

        if (out.isEmpty())
            return app.exec();
        frame.grab().save(out + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png")));
    }
    return 0;
}
