/*
 * Turns the start of the local backend into one blocking call with a yes or no answer. run() puts
 * the work on a worker and keeps a modal dialog open until a handler accepts it or the person
 * closes it. Success is remembered in m_started, which the destructor reads to decide whether
 * there is a backend to stop.
 */
#include "local_backend_starter.h"

#include "async/async_task.h"
#include "dialogs/local_backend_dialog.h"
#include "locale_service.h"
#include "log.h"
#include "prefs.h"
#include "string_keys.h"

#include <QDir>

LocalBackendStarter::LocalBackendStarter(std::optional<local_backend::Setup> setup, QObject *parent)
    : QObject(parent), m_setup(std::move(setup))
{}

// Dereferencing m_setup is valid here because m_started is set only after run() has found a setup.
LocalBackendStarter::~LocalBackendStarter()
{
    // The program has quit for good: the windows are gone, so waiting here blocks nobody.
    if (m_started)
        local_backend::stop(*m_setup);
}

QString LocalBackendStarter::problem_text(const local_backend::StartResult &result)
{
    using locale_service::left_to_right;
    // Only this outcome gets install advice; any other falls through to the general message, which
    // names the log file.
    if (result.outcome == local_backend::Outcome::PostgresMissing) {
        const QString dotenv = QDir::toNativeSeparators(prefs::config_dir() + QStringLiteral("/.env"));
        return locale_service::tr(strings::LOCALBASE_POSTGRES_MISSING,
                                  {{QStringLiteral("command"), left_to_right(QString::fromLatin1(INSTALL_COMMAND))},
                                   {QStringLiteral("variables"), left_to_right(QString::fromLatin1(PROJECT_VARIABLES))},
                                   {QStringLiteral("file"), left_to_right(dotenv)}});
    }
    return locale_service::tr(strings::LOCALBASE_START_FAILED,
                              {{QStringLiteral("file"), left_to_right(QDir::toNativeSeparators(result.log_path))}});
}

bool LocalBackendStarter::run()
{
    if (!m_setup)
        return true;
    LocalBackendDialog dialog;
    // The worker captures its own copy, so it never reads this object's member from another
    // thread.
    const local_backend::Setup setup = *m_setup;
    async::run(
        &dialog, [setup] { return local_backend::start(setup); },
        [this, &dialog](const local_backend::StartResult &result) {
            if (result.outcome != local_backend::Outcome::Started) {
                // The dialog is not accepted here, so exec() keeps running and the message stays
                // readable until the person closes it.
                dialog.show_problem(problem_text(result));
                return;
            }
            m_started = true;
            // Read once by the backend client when it is first used, which is after this.
            qputenv("SUPABASE_URL", result.url.toUtf8());
            qputenv("SUPABASE_KEY", result.key.toUtf8());
            qCInfo(lc_db, "Using the local backend at %s", qUtf8Printable(result.url));
            dialog.accept();
        },
        [&dialog, setup](std::exception_ptr error) {
            qCWarning(lc_db, "The local backend could not be started: %s", logging::what(error).constData());
            // An exception brings no StartResult, so one is built with the log path for
            // problem_text() to show.
            local_backend::StartResult failed;
            failed.log_path = setup.data_dir + QStringLiteral("/server.log");
            dialog.show_problem(problem_text(failed));
        });
    return dialog.exec() == QDialog::Accepted;
}
