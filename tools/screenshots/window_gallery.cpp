// Renders the local backend's start dialog, the sign-in and account dialogs and the main window in light, dark and
// Arabic (right to left) to PNG files, for looking at. Not a test.
//   window_gallery --out <folder>
#include "app.h"
#include "dialogs/local_backend_dialog.h"
#include "dialogs/login_dialog.h"
#include "dialogs/register_dialog.h"
#include "gallery.h"
#include "local_backend_starter.h"
#include "locale_service.h"
#include "string_keys.h"
#include "testsupport.h"
#include "theme/theme.h"
#include "views/app_bar.h"
#include "views/main_window.h"
#include "widgets/busy_button.h"
#include "widgets/buttons.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTimer>

namespace {

void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

void save(QWidget &widget, const QString &path)
{
    widget.show();
    settle();
    widget.grab().save(path);
}

} // namespace

int main(int argc, char *argv[])
{
    const QString out = gallery::out_argument(argc, argv, QStringLiteral("."));
    QDir().mkpath(out);
    // Switching language and theme writes preferences: keep them out of the real home.
    testsupport::isolate_home();
    auto application = app::create_app(argc, argv);

    struct Variant
    {
        const char *name;
        theme::ThemeMode mode;
        const char *locale;
    };
    const Variant variants[] = {{"light", theme::ThemeMode::LIGHT, "en"},
                                {"dark", theme::ThemeMode::DARK, "en"},
                                {"german", theme::ThemeMode::LIGHT, "de"},
                                {"arabic", theme::ThemeMode::LIGHT, "ar"},
                                {"arabic-dark", theme::ThemeMode::DARK, "ar"}};
    for (const Variant &v : variants) {
        locale_service::set_locale(QLatin1String(v.locale));
        theme::save_theme_preference(v.mode);
        theme::apply_theme(*application, v.mode);
        const QString prefix = out + QLatin1Char('/') + QLatin1String(v.name);

        LoginDialog login;
        save(login, prefix + QStringLiteral("-login.png"));
        // With a refusal shown, as after a wrong password.
        auto *error = login.findChild<QLabel *>(QStringLiteral("AuthError"));
        error->setText(QStringLiteral("Invalid login credentials"));
        error->show();
        save(login, prefix + QStringLiteral("-login-error.png"));

        // Signing in: the button shows its spinner while the request is out.
        LoginDialog busy;
        busy_button::set_busy(busy.findChild<Md3LoadingButton *>(QStringLiteral("SignInButton")),
                              locale_service::tr(strings::AUTH_SIGNING_IN));
        save(busy, prefix + QStringLiteral("-login-busy.png"));

        // The installed program starting its local backend, and without PostgreSQL. Gone
        // before the quit below: while starting, the dialog refuses to close.
        {
            LocalBackendDialog starting;
            save(starting, prefix + QStringLiteral("-localbase-starting.png"));
            LocalBackendDialog missing;
            local_backend::StartResult no_postgres;
            no_postgres.outcome = local_backend::Outcome::PostgresMissing;
            missing.show_problem(LocalBackendStarter::problem_text(no_postgres));
            save(missing, prefix + QStringLiteral("-localbase-missing.png"));
        }

        RegisterDialog reg;
        save(reg, prefix + QStringLiteral("-register.png"));

        MainWindow window;
        window.app_bar()->set_update_available(true);
        window.app_bar()->set_account(QStringLiteral("Maya Lindqvist"), QStringLiteral("maya@example.com"));
        save(window, prefix + QStringLiteral("-window.png"));
        window.show_error(QStringLiteral("Could not save the item. Please try again."));
        QTimer::singleShot(600, application.get(), [] { QApplication::quit(); });
        QApplication::exec();
        window.grab().save(prefix + QStringLiteral("-window-toast.png"));

        // Started with saved data while the backend can't be reached.
        MainWindow offline;
        offline.set_offline(true);
        save(offline, prefix + QStringLiteral("-window-offline.png"));
    }
    return 0;
}
