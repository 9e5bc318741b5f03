#include "backup_controller.h"

#include "actions/session_actions.h"
#include "async/async_task.h"
#include "backup/backup_check.h"
#include "backup/backup_service.h"
#include "backup/starter_topic.h"
#include "backup_messages.h"
#include "checklist_markdown.h"
#include "dialogs/data_summary_dialog.h"
#include "dialogs/settings_data_page.h"
#include "errors/failure_text.h"
#include "locale_service.h"
#include "log.h"
#include "session/session_backend.h"
#include "session_store.h"
#include "string_keys.h"
#include "sync/session_outbox.h"
#include "views/main_window.h"
#include "views/topic_list_widget.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

namespace {

namespace ls = locale_service;

// A checklist file without a topic or an item.
class NothingToImport : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// What the session's store holds that a restore adds to only where it is missing.
backup::Present present_in(const SessionStore &store)
{
    backup::Present present;
    present.user_id = store.user() ? store.user()->id : session_backend::user_id();
    present.has_reminder_settings = store.reminder_settings().has_value();
    present.dismissed_tip_ids = store.dismissed_tip_ids();
    present.starter_topic_id = starter_topic::untouched(store);
    return present;
}

backup::Backup read_checklist(const QString &path)
{
    const QByteArray bytes = backup::read_limited(path, checklist_markdown::MAX_FILE_BYTES);
    const QList<checklist_markdown::Topic> topics =
        checklist_markdown::parse(QString::fromUtf8(bytes), QFileInfo(path).fileName());
    if (topics.isEmpty())
        throw NothingToImport("no heading and no list item");
    return backup::from_checklists(topics);
}

// Why a file could not be used, in the user's words.
BackupController::Message file_failure(const std::exception_ptr &error, const QString &path, qint64 limit)
{
    const QVariantHash file{{QStringLiteral("file"), QFileInfo(path).fileName()}};
    BackupController::Message message{strings::DATA_FILE_UNREADABLE, file, true};
    try {
        std::rethrow_exception(error);
    } catch (const backup::FileError &failure) {
        switch (failure.reason()) {
        case backup::FileError::Reason::TooLarge:
            message.key = strings::DATA_FILE_TOO_LARGE;
            message.args.insert(QStringLiteral("size"), limit / (1024 * 1024));
            break;
        case backup::FileError::Reason::Damaged:
            message.key = strings::DATA_BACKUP_DAMAGED;
            break;
        case backup::FileError::Reason::Newer:
            message.key = strings::DATA_BACKUP_NEWER;
            break;
        case backup::FileError::Reason::Unreadable:
        case backup::FileError::Reason::Unwritable:
            break;
        }
    } catch (const NothingToImport &) {
        message.key = strings::DATA_IMPORT_EMPTY;
    } catch (const backup::UnrestorableError &unrestorable) {
        message.key = strings::DATA_RESTORE_INVALID;
        message.args.insert(QStringLiteral("problem"),
                            backup_messages::problem_text(unrestorable.problems().constFirst()));
    } catch (...) {
        // What the file would add could not be read from the account; anything else is
        // unreadable, as set above.
        if (failure_text::is_backend_failure(std::current_exception())) {
            message.key = strings::DATA_ADD_FAILED;
            message.args.clear();
        }
    }
    return message;
}

QList<DataSummaryDialog::Row> kind_rows(const backup::Counts &counts)
{
    const QList<std::pair<const char *, int>> kinds{
        {strings::DATA_KIND_TOPICS, counts.topics},       {strings::DATA_KIND_ITEMS, counts.items},
        {strings::DATA_KIND_TASKS, counts.tasks},         {strings::DATA_KIND_BUDGETS, counts.budgets},
        {strings::DATA_KIND_LOG, counts.log_entries},     {strings::DATA_KIND_REMINDERS, counts.reminder_settings},
        {strings::DATA_KIND_TIPS, counts.dismissed_tips},
    };
    QList<DataSummaryDialog::Row> rows;
    for (const auto &[key, count] : kinds)
        rows.append({ls::tr(key), count, {}});
    return rows;
}

QList<DataSummaryDialog::Row> topic_rows(const backup::Backup &backup)
{
    QList<DataSummaryDialog::Row> rows;
    for (const backup::TopicBackup &topic : backup.topics) {
        DataSummaryDialog::Row row{topic.topic.name, static_cast<int>(topic.items.size()), {}};
        for (qsizetype at = 0; at < topic.items.size() && at <= DataSummaryDialog::FIRST_ITEMS; ++at)
            row.details.append(topic.items.at(at).item.title);
        rows.append(row);
    }
    return rows;
}

bool run_dialog(DataSummaryDialog &dialog)
{
    return dialog.exec() == QDialog::Accepted;
}

QString choose_checklist(QWidget *parent, const QString &title, const QString &filters)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    return QFileDialog::getOpenFileName(parent, title, folder, filters);
}

} // namespace

BackupController::BackupController(QObject *parent)
    : QObject(parent), m_confirm(&run_dialog), m_choose_open(&choose_checklist)
{}

BackupController::~BackupController() = default;

void BackupController::set_session_source(SessionSource source)
{
    m_session = std::move(source);
}

void BackupController::set_confirmer(Confirmer confirmer)
{
    m_confirm = std::move(confirmer);
}

void BackupController::set_open_file_chooser(OpenFileChooser chooser)
{
    m_choose_open = std::move(chooser);
}

void BackupController::attach_sidebar(MainWindow *window)
{
    TopicListWidget *sidebar = window->topic_list();
    connect(sidebar, &TopicListWidget::import_checklist_requested, this, [this, window, sidebar] {
        const QString path = m_choose_open(window, ls::tr(strings::DATA_IMPORT_TITLE),
                                           QLatin1String(SettingsDataPage::CHECKLIST_FILTERS));
        if (path.isEmpty())
            return;
        sidebar->set_import_busy(true);
        add_from_file(sidebar, window, path, Source::Checklist, [window, sidebar](const Message &message) {
            sidebar->set_import_busy(false);
            // The new topics show in the sidebar; only a failure needs words.
            if (message.failed)
                window->show_error(ls::tr(message.key, message.args));
        });
    });
}

void BackupController::back_up(QObject *context, const QString &path, Finish finish)
{
    const QVariantHash file{{QStringLiteral("file"), QFileInfo(path).fileName()}};
    // What the job ends with: a message key, or the values a restore of the file would
    // refuse (then no file is written).
    using Outcome = std::pair<const char *, QList<backup::Problem>>;
    // The read is on the writes lane: the backup holds every change made before it.
    async::write(
        context,
        [path]() -> Outcome {
            backup::Backup data;
            try {
                data = backup::read_account();
            } catch (...) {
                qCWarning(lc_db, "Backup: the account could not be read: %s", logging::what().constData());
                return {strings::SETTINGS_EXPORT_ERR_READ, {}};
            }
            QList<backup::Problem> problems = backup::unrestorable(data);
            if (!problems.isEmpty()) {
                qCWarning(lc_db, "Backup not written: %s", backup::UnrestorableError(problems).what());
                return {strings::DATA_BACKUP_UNRESTORABLE, std::move(problems)};
            }
            try {
                backup::write_file(data, path);
            } catch (...) {
                qCWarning(lc_ui, "Backup: %s", logging::what().constData());
                return {strings::SETTINGS_EXPORT_ERR_WRITE, {}};
            }
            return {strings::SETTINGS_EXPORT_DONE, {}};
        },
        [finish, file](const Outcome &outcome) {
            QVariantHash args = file;
            if (!outcome.second.isEmpty()) {
                args.insert(QStringLiteral("count"), outcome.second.size());
                args.insert(QStringLiteral("problem"), backup_messages::problem_text(outcome.second.constFirst()));
            }
            finish({outcome.first, args, qstrcmp(outcome.first, strings::SETTINGS_EXPORT_DONE) != 0});
        });
}

void BackupController::add_from_file(QObject *context, QWidget *dialog_parent, const QString &path, Source source,
                                     Finish finish)
{
    const qint64 limit = source == Source::Backup ? backup::MAX_FILE_BYTES : checklist_markdown::MAX_FILE_BYTES;
    QPointer<QWidget> parent(dialog_parent);
    async::run(
        context,
        [path, source] {
            backup::Backup data = source == Source::Backup ? backup::read_file(path) : read_checklist(path);
            // Nothing is offered that the backend would refuse half-way.
            if (QList<backup::Problem> problems = backup::unrestorable(data); !problems.isEmpty())
                throw backup::UnrestorableError(std::move(problems));
            return data;
        },
        [this, context, parent, source, finish](const backup::Backup &data) {
            const Session session = m_session ? m_session() : Session{};
            if (!session.store || !session.actions) {
                qCWarning(lc_ui, "Nothing was added: no session is signed in");
                finish({strings::DATA_ADD_FAILED, {}, true});
                return;
            }
            // The summary promises only what will be added to the account as this device
            // knows it.
            const backup::Present present = present_in(*session.store);
            const bool restoring = source == Source::Backup;
            DataSummaryDialog dialog(ls::tr(restoring ? strings::DATA_RESTORE_TITLE : strings::DATA_IMPORT_TITLE),
                                     restoring ? kind_rows(backup::additions(data, present)) : topic_rows(data),
                                     restoring ? QString() : ls::tr(strings::DATA_KIND_ITEMS), parent.data());
            // A restore into an account holding only the starter topic, unused, would give
            // two roadmaps where the user wanted theirs back: replacing it is offered, and
            // chosen unless the user says otherwise.
            if (restoring && present.starter_topic_id) {
                const std::optional<Topic> starter = session.store->topic(*present.starter_topic_id);
                dialog.offer_replace(ls::tr(strings::DATA_REPLACE_STARTER,
                                            {{QStringLiteral("name"), starter ? starter->name : QString()}}),
                                     ls::tr(strings::DATA_ADD_INTRO_REPLACING), true);
            }
            if (!m_confirm(dialog)) {
                finish({});
                return;
            }
            // The session may have ended while the summary was up.
            const Session now = m_session ? m_session() : Session{};
            if (now.actions != session.actions || !now.actions) {
                finish({strings::DATA_ADD_FAILED, {}, true});
                return;
            }
            SessionOutbox *outbox = now.actions->outbox();
            // Replaced only when it is still the same untouched starter topic.
            const backup::Present current = present_in(*now.store);
            const bool replace = dialog.replace_chosen() && current.starter_topic_id &&
                                 current.starter_topic_id == present.starter_topic_id;
            backup::RestoreChanges made = backup::restore_changes(
                data, current, [outbox] { return outbox->new_id(); }, replace);
            const int topics = made.added.topics;
            outbox->record_and_show(
                std::move(made.changes), context,
                [this, finish, topics] {
                    Q_EMIT data_added();
                    finish({strings::DATA_ADDED, {{QStringLiteral("count"), topics}}, false});
                },
                [finish](const std::exception_ptr &) {
                    finish({strings::DATA_ADD_FAILED, {}, true});
                });
        },
        [path, limit, finish](const std::exception_ptr &error) {
            qCWarning(lc_ui, "%s could not be used: %s", qUtf8Printable(QFileInfo(path).fileName()),
                      logging::what(error).constData());
            finish(file_failure(error, path, limit));
        });
}
