/*
 * Puts the running application into a theme or language, and keeps events flowing until a window
 * has settled and can be grabbed. The theme and language helpers work through qApp, so an
 * application object must exist before they run; out_argument reads only argv and can be called
 * earlier.
 */
#include "gallery.h"

#include "locale_service.h"
#include "theme/theme.h"
#include "widgets/label_direction.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QPixmap>
#include <QWidget>

namespace gallery {

QString use_theme(bool dark)
{
    const theme::ThemeMode mode = dark ? theme::ThemeMode::DARK : theme::ThemeMode::LIGHT;
    theme::save_theme_preference(mode);
    theme::apply_theme(*qApp, mode);
    return dark ? QStringLiteral("dark") : QStringLiteral("light");
}

void wait_ms(int ms)
{
    QElapsedTimer timer;
    timer.start();
    // The 20 ms is a cap, not a sleep: processEvents returns as soon as the queue is empty, so the
    // loop spins until the time is up.
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool show_and_save(QWidget *widget, const QString &path, int settle_ms)
{
    widget->show();
    wait_ms(settle_ms);
    return widget->grab().save(path);
}

QString out_argument(int argc, char **argv, const QString &fallback)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (QString::fromLocal8Bit(argv[i]) == QLatin1String("--out"))
            return QString::fromLocal8Bit(argv[i + 1]);
    }
    return fallback;
}

void use_language_argument(int argc, char **argv)
{
    // Unlike out_argument, this goes on after a match, so the last --lang wins.
    for (int i = 1; i + 1 < argc; ++i) {
        if (QString::fromLocal8Bit(argv[i]) != QLatin1String("--lang"))
            continue;
        const QString code = QString::fromLocal8Bit(argv[i + 1]);
        locale_service::set_locale(code);
        // As the application does: the window runs in the language's direction.
        qApp->setLayoutDirection(QLocale(code).textDirection());
        label_direction::follow_layout_direction(*qApp);
    }
}

} // namespace gallery
