#pragma once

// Shared set-up of the sign-in and account dialog tests: every test starts signed out,
// with no session file, English, light theme and a backend without faults.
#include "localbase_admin.h"
#include "testsupport.h"

#include "auth/auth.h"
#include "client.h"
#include "locale_service.h"
#include "theme/theme.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QtTest/QtTest>

namespace auth_ui {

inline void start_signed_out()
{
    localbase_admin::clear_faults();
    localbase_admin::set_require_email_confirmation(false);
    client::get_client().discard_session();
    auth::reset_restore_flag();
    QFile::remove(auth::session_file_path());
    locale_service::set_locale(QStringLiteral("en"));
    theme::save_theme_preference(theme::ThemeMode::LIGHT);
    theme::apply_theme(*qApp, theme::ThemeMode::LIGHT);
}

template <typename T>
T *child(QWidget *parent, const char *name)
{
    T *found = parent->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no child named %s", name);
    return found;
}

inline void type_into(QWidget *dialog, const char *field, const QString &text)
{
    QLineEdit *edit = child<QLineEdit>(dialog, field);
    edit->clear();
    bool ascii = true;
    for (const QChar ch : text)
        ascii = ascii && ch.unicode() < 128;
    // The test keyboard only knows ASCII keys; anything else arrives as input text.
    if (ascii)
        QTest::keyClicks(edit, text);
    else
        edit->insert(text);
}

} // namespace auth_ui
