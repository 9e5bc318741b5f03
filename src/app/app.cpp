/*
 * Builds the QApplication in a fixed order: the start-up locale, the object itself, its name and
 * icon, the layout direction, then theme and motion. The direction is set once directly, then kept
 * by a signal connection that uses the same right-to-left test. A separate helper restores and
 * raises whichever window can take input.
 */
#include "app.h"

#include "app_version.h"
#include "locale_service.h"
#include "resources.h"
#include "string_keys.h"
#include "theme/motion.h"
#include "theme/theme.h"
#include "widgets/label_direction.h"

#include <QIcon>
#include <QWidget>

namespace app {

Qt::LayoutDirection direction_for(const QString &locale_code)
{
    return locale_service::is_rtl(locale_code) ? Qt::RightToLeft : Qt::LeftToRight;
}

void follow_locale_direction(QApplication &application)
{
    // The application is also the context object, so the connection ends with it and the captured
    // reference cannot dangle.
    QObject::connect(locale_service::locale_changed(), &locale_service::LocaleChanged::changed, &application,
                     [&application](const QString &code) { application.setLayoutDirection(direction_for(code)); });
}

void bring_to_front(QWidget *window)
{
    // An active modal dialog blocks input to the other windows, so it is preferred over `window`.
    QWidget *target = QApplication::activeModalWidget();
    if (!target)
        target = window;
    if (!target)
        return;
    target->show();
    // Clears the minimized bit alone, so a maximized window comes back maximized.
    target->setWindowState(target->windowState() & ~Qt::WindowMinimized);
    target->raise();
    target->activateWindow();
}

std::unique_ptr<QApplication> create_app(int &argc, char **argv)
{
    locale_service::initialize();
    auto application = std::make_unique<QApplication>(argc, argv);
    // The name is fixed in the start-up language; a later switch keeps it.
    QApplication::setApplicationName(locale_service::tr(strings::APP_NAME));
    QApplication::setApplicationVersion(QString::fromLatin1(app_version::TEXT));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(DESKTOP_FILE_NAME));
    QApplication::setWindowIcon(QIcon(resources::icon_path(QStringLiteral("app_icon.png"))));
    application->setLayoutDirection(direction_for(locale_service::current_locale()));
    follow_locale_direction(*application);
    label_direction::follow_layout_direction(*application);
    theme::apply_theme(*application);
    theme::motion::follow_desktop(*application);
    return application;
}

} // namespace app
