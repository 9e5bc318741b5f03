// The app bar's sync indicator in each of its states and the sign-out question asked
// while changes wait, in English, German and Arabic, light and dark (not a test):
//
//   xvfb-run -a -s "-screen 0 1400x900x24" ./sync_gallery --out /tmp/sync
//
// writes /tmp/sync-<language>-<theme>-bars.png (one bar per state, the last two at the
// window's narrowest, one with the keyboard focus on the indicator) and
// /tmp/sync-<language>-<theme>-dialog.png, and prints each state's tool tip. It runs
// with HOME pointed at a temporary folder, so it never touches your preferences.
#include "dialogs/pending_sign_out_dialog.h"
#include "gallery.h"
#include "locale_service.h"
#include "sync_status.h"
#include "testsupport.h"
#include "theme/theme.h"
#include "views/app_bar.h"
#include "views/sync_indicator.h"
#include "widgets/label_direction.h"

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QTextStream>
#include <QVBoxLayout>

namespace {

using State = SyncStatus::State;

// A fixed afternoon, so "today" and "yesterday" read the same on every run.
const QDateTime NOW(QDate(2025, 3, 7), QTime(16, 30));

struct Shown
{
    SyncStatus status;
    int width; // of the bar: the window's usual width, or its narrowest
};

QList<Shown> states()
{
    SyncStatus saved;
    saved.last_synced = NOW.addSecs(-300);
    SyncStatus waiting{State::Waiting, 3, {}, {}, NOW.addSecs(-3600)};
    SyncStatus offline{State::Offline, 12, NOW.addSecs(-2 * 3600 - 25 * 60), {}, NOW.addSecs(-3 * 3600)};
    SyncStatus offline_yesterday{State::Offline, 2, NOW.addDays(-1), {}, NOW.addDays(-1)};
    SyncStatus refused{
        State::Refused, 0, {}, QStringLiteral("Your tick of “<b>Borrow checker</b>” was not kept."), NOW};
    SyncStatus project{State::ProjectNeedsUpdate, 7, {}, {}, NOW.addDays(-2)};
    SyncStatus sign_in{State::SignInNeeded, 4, {}, {}, NOW.addSecs(-7200)};
    return {{saved, 1280},   {waiting, 1280}, {offline, 1280}, {offline_yesterday, 1280},
            {refused, 1280}, {project, 1280}, {sign_in, 1280}, {project, 960},
            {waiting, 960}};
}

} // namespace

int main(int argc, char *argv[])
{
    testsupport::isolate_home();
    QApplication app(argc, argv);
    const QString out = gallery::out_argument(argc, argv, QStringLiteral("/tmp/sync"));
    QDir().mkpath(QFileInfo(out).absolutePath());
    QTextStream console(stdout);

    for (const char *language : {"en", "de", "ar"}) {
        const QString code = QLatin1String(language);
        locale_service::set_locale(code);
        app.setLayoutDirection(QLocale(code).textDirection());
        label_direction::follow_layout_direction(app);
        for (const bool dark : {false, true}) {
            const QString mode = gallery::use_theme(dark);
            const QString stem = out + QLatin1Char('-') + code + QLatin1Char('-') + mode;

            QWidget column;
            column.setObjectName(QStringLiteral("Column"));
            column.setStyleSheet(QStringLiteral("#Column { background: %1; }").arg(theme::colors_for(dark).surface));
            auto *layout = new QVBoxLayout(&column);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(8);
            const QList<Shown> shown = states();
            AppBar *last = nullptr;
            for (const Shown &entry : shown) {
                auto *bar = new AppBar(&column);
                bar->sync_indicator()->set_clock([] { return NOW; });
                bar->set_sync_status(entry.status);
                bar->setFixedWidth(entry.width);
                layout->addWidget(bar, 0, Qt::AlignLeading);
                last = bar;
                if (dark)
                    continue;
                console << code << ' ' << SyncIndicator::state_name(entry.status.state) << ": "
                        << bar->sync_indicator()->text() << "\n  "
                        << bar->sync_indicator()->accessibleDescription().replace(QLatin1Char('\n'),
                                                                                  QStringLiteral("\n  "))
                        << '\n';
            }
            column.resize(1280, column.sizeHint().height());
            column.show();
            gallery::wait_ms(200);
            last->sync_indicator()->setFocus(Qt::TabFocusReason);
            gallery::wait_ms(200);
            column.grab().save(stem + QStringLiteral("-bars.png"));

            PendingSignOutDialog dialog(3);
            gallery::show_and_save(&dialog, stem + QStringLiteral("-dialog.png"), 300);
        }
    }
    console.flush();
    return 0;
}
