#include "local_backend_starter.h"

#include "async/async_task.h"
#include "dialogs/local_backend_dialog.h"
#include "locale_service.h"
#include "log.h"
#include "prefs.h"
#include "string_keys.h"

#include <QDir>

#include <future>
#include <memory>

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

LocalBackendStarter::Outcome LocalBackendStarter::run()
{
    if (!m_setup)
        return Outcome::Ready;
    LocalBackendDialog dialog;
    const local_backend::Setup setup = *m_setup;
    // The start's result also reaches the quit path below, which runs after the dialog
    // (the answer's context) is gone and no event loop delivers anything.
    auto finished = std::make_shared<std::promise<local_backend::StartResult>>();
    std::shared_future<local_backend::StartResult> start_result = finished->get_future().share();
    async::run(
        &dialog,
        [setup, finished] {
            local_backend::StartResult outcome;
            try {
                outcome = local_backend::start(setup);
            } catch (...) {
                qCWarning(lc_db, "The local backend could not be started: %s", logging::what().constData());
                outcome.log_path = setup.data_dir + QStringLiteral("/server.log");
            }
            finished->set_value(outcome);
            return outcome;
        },
        [this, &dialog](const local_backend::StartResult &result) {
            if (result.outcome != local_backend::Outcome::Started) {
                dialog.show_problem(problem_text(result));
                return;
            }
            m_started = true;
            // Read once by the backend client when it is first used, which is after this.
            qputenv("SUPABASE_URL", result.url.toUtf8());
            qputenv("SUPABASE_KEY", result.key.toUtf8());
            qCInfo(lc_db, "Using the local backend at %s", qUtf8Printable(result.url));
            dialog.accept();
        });
    if (dialog.exec() == QDialog::Accepted)
        return Outcome::Ready;
    if (!dialog.starting())
        return Outcome::Failed;

    // Ended before the start answered: a termination signal or the window closed.
    dialog.hide();
    qCInfo(lc_db, "Quitting while the local backend starts: it is stopped once its start is over");
    const local_backend::StartResult started = start_result.get();
    // Even a failed start may have left the database running; the stop ends whatever is.
    m_started = started.outcome != local_backend::Outcome::PostgresMissing;
    return Outcome::Quit;
}
