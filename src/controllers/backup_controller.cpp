/*
 * Moves account data to and from files, with the file work in background jobs and the questions on
 * the caller's thread. A backup is read from the account, checked for values a restore would
 * refuse, and only then written. Adding goes the other way: the file is read and checked in a job,
 * its summary is confirmed in a modal dialog, and the resulting changes are recorded in the
 * session's outbox. The session is asked for again after the dialog, because it can change while
 * the dialog is open. Outcomes reach the caller as a Message through its finish callback.
 */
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
#include "substeps.h"
#include "sync/session_outbox.h"
#include "text_decoding.h"
#include "value_ranges.h"
#include "views/main_window.h"
#include "views/topic_list_widget.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

#include <optional>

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
    // The store may not hold a user; the id the session backend knows is used then.
    present.user_id = store.user() ? store.user()->id : session_backend::user_id();
    present.has_reminder_settings = store.reminder_settings().has_value();
    present.dismissed_tip_ids = store.dismissed_tip_ids();
    // Empty unless the store holds a starter topic that still counts as untouched; add_from_file
    // offers the replacement only when this is set.
    present.starter_topic_id = starter_topic::untouched(store);
    return present;
}

// What a file would add: a backup as it is; a checklist read as one topic, and as a topic
// per section when its sections allow.
struct FileContents
{
    // The form used unless the user picks one topic per section; for a restore it is the only one.
    backup::Backup data;
    std::optional<backup::Backup> per_section;
    bool per_section_by_default = false;
    int clamped_estimates = 0;
};

FileContents read_checklist(const QString &path)
{
    // The size limit is applied at the read, before the bytes are decoded and parsed.
    const QByteArray bytes = backup::read_limited(path, checklist_markdown::MAX_FILE_BYTES);
    const checklist_markdown::Reading reading =
        checklist_markdown::read(text_decoding::decode(bytes), QFileInfo(path).absoluteFilePath());
    // The text is for the log; file_failure recognises the type and tells the user there was
    // nothing to import.
    if (reading.one_topic.isEmpty())
        throw NothingToImport("no heading and no list item");
    // Adjusted estimates are counted on the one-topic reading, whichever form the user chooses
    // later.
    FileContents contents{backup::from_checklists(reading.one_topic), std::nullopt, reading.per_section_by_default,
                          checklist_markdown::clamped_estimates(reading.one_topic)};
    if (!reading.per_section.isEmpty())
        contents.per_section = backup::from_checklists(reading.per_section);
    return contents;
}

// Why a file could not be used, in the user's words.
BackupController::Message file_failure(const std::exception_ptr &error, const QString &path, qint64 limit)
{
    const QVariantHash file{{QStringLiteral("file"), QFileInfo(path).fileName()}};
    // Starts as the general "unreadable" failure, so the branches below only change what they know
    // better, and an unknown error still gives a usable message.
    BackupController::Message message{strings::DATA_FILE_UNREADABLE, file, true};
    try {
        std::rethrow_exception(error);
    } catch (const backup::FileError &failure) {
        switch (failure.reason()) {
        case backup::FileError::Reason::TooLarge:
            message.key = strings::DATA_FILE_TOO_LARGE;
            // Whole mebibytes, rounded down: a limit of 5242880 bytes is shown as 5.
            message.args.insert(QStringLiteral("size"), limit / (1024 * 1024));
            break;
        case backup::FileError::Reason::Damaged:
            message.key = strings::DATA_BACKUP_DAMAGED;
            break;
        case backup::FileError::Reason::Newer:
            message.key = strings::DATA_BACKUP_NEWER;
            break;
        // Listed without a change so that the general message set above stands.
        case backup::FileError::Reason::Unreadable:
        case backup::FileError::Reason::Unwritable:
            break;
        }
    } catch (const NothingToImport &) {
        message.key = strings::DATA_IMPORT_EMPTY;
    } catch (const backup::UnrestorableError &unrestorable) {
        message.key = strings::DATA_RESTORE_INVALID;
        // Only the first problem is named. The list must not be empty, which add_from_file ensures
        // by throwing only when it found one.
        message.args.insert(QStringLiteral("problem"),
                            backup_messages::problem_text(unrestorable.problems().constFirst()));
    } catch (...) {
        // What the file would add could not be read from the account; anything else is
        // unreadable, as set above.
        if (failure_text::is_backend_failure(std::current_exception())) {
            message.key = strings::DATA_ADD_FAILED;
            // This message concerns the account and not the file, so the file name is dropped.
            message.args.clear();
        }
    }
    return message;
}

QList<DataSummaryDialog::Row> kind_rows(const backup::Counts &counts)
{
    // The order here is the order of the rows in the summary; a kind with a count of 0 gets its
    // row too.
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
        DataSummaryDialog::Row row{topic.topic.name, static_cast<int>(topic.items.size()), {}, 0};
        for (qsizetype at = 0; at < topic.items.size(); ++at) {
            if (at <= DataSummaryDialog::FIRST_ITEMS)
                row.details.append(topic.items.at(at).item.title);
            // Counted for every item, outside the limit on titles: items with 3 and 2 substeps
            // give 5 even when not all titles are listed.
            row.second_count += substeps::progress(topic.items.at(at).item.body).total;
        }
        rows.append(row);
    }
    return rows;
}

// The choices and remarks of a checklist's summary.
void offer_checklist(DataSummaryDialog &dialog, const FileContents &contents)
{
    dialog.set_second_count_heading(ls::tr(strings::DATA_KIND_SUBSTEPS));
    // The choice appears only when the checklist could be split; otherwise add_from_file uses the
    // single topic.
    if (contents.per_section)
        dialog.offer_per_section(topic_rows(*contents.per_section), contents.per_section_by_default);
    if (contents.clamped_estimates > 0) {
        dialog.set_note(ls::tr(strings::DATA_IMPORT_CLAMPED, {{QStringLiteral("count"), contents.clamped_estimates},
                                                              {QStringLiteral("min"), value_ranges::ESTIMATE_MIN},
                                                              {QStringLiteral("max"), value_ranges::ESTIMATE_MAX}}));
    }
}

bool run_dialog(DataSummaryDialog &dialog)
{
    // Logged before exec() blocks, so the log shows that the program is waiting for an answer.
    qCInfo(lc_ui, "Asking before anything is added: %s", qUtf8Printable(dialog.windowTitle()));
    return dialog.exec() == QDialog::Accepted;
}

QString choose_checklist(QWidget *parent, const QString &title, const QString &filters)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The platform may name no documents folder, or one that does not exist; the home folder is
    // used in both cases.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    return QFileDialog::getOpenFileName(parent, title, folder, filters);
}

} // namespace

// The real dialogs are the defaults. No session source is set, and until one is, add_from_file
// ends with a failure message instead of adding.
BackupController::BackupController(QObject *parent)
    : QObject(parent), m_confirm(&run_dialog), m_choose_open(&choose_checklist)
{}

BackupController::~BackupController() = default;

void BackupController::set_session_source(SessionSource source)
{
    // Kept as a function and not as a session, so that each use gets the session of that moment.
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
        // An empty path means the file dialog was cancelled, and the sidebar is left untouched.
        if (!path.isEmpty())
            import_checklists(window, {path});
    });
}

// Takes the first path and calls itself with the rest when that file is finished, so summaries
// never overlap: for a, b, c it runs with three paths, then two, then one, and the empty list ends
// it. A file that fails or is cancelled does not stop those after it.
void BackupController::import_checklists(MainWindow *window, const QStringList &paths)
{
    if (paths.isEmpty() || !window)
        return;
    TopicListWidget *sidebar = window->topic_list();
    // Set again for each file and cleared in its finish callback, which add_from_file also calls
    // on cancel and on failure.
    sidebar->set_import_busy(true);
    QPointer<MainWindow> shown(window);
    const QStringList rest = paths.mid(1);
    add_from_file(sidebar, window, paths.constFirst(), Source::Checklist,
                  [this, shown, sidebar, rest](const Message &message) {
                      sidebar->set_import_busy(false);
                      // Without a window there is nowhere to show an error or a summary, so the
                      // remaining files are left.
                      if (!shown)
                          return;
                      // The new topics show in the sidebar; only a failure needs words.
                      if (message.failed)
                          shown->show_error(ls::tr(message.key, message.args));
                      // Called last, once this file's busy state is cleared and its failure shown,
                      // because it sets the busy state for the next file.
                      import_checklists(shown, rest);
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
            // Reading and writing are caught separately so that each gets its own message. Caught
            // errors become an Outcome, so the one callback below handles success and failure
            // alike.
            backup::Backup data;
            try {
                data = backup::read_account();
            } catch (...) {
                qCWarning(lc_db, "Backup: the account could not be read: %s", logging::what().constData());
                return {strings::SETTINGS_EXPORT_ERR_READ, {}};
            }
            // Checked before the file is opened for writing, so a backup that could not be
            // restored leaves nothing at the chosen path.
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
                // Only the unrestorable outcome carries problems. With three of them the message
                // says 3 and spells out the first.
                args.insert(QStringLiteral("count"), outcome.second.size());
                args.insert(QStringLiteral("problem"), backup_messages::problem_text(outcome.second.constFirst()));
            }
            // The keys are compared by their text, not by address; anything but the "done" key
            // counts as a failure.
            finish({outcome.first, args, qstrcmp(outcome.first, strings::SETTINGS_EXPORT_DONE) != 0});
        });
}

void BackupController::add_from_file(QObject *context, QWidget *dialog_parent, const QString &path, Source source,
                                     Finish finish)
{
    // Kept for the message about a file that is too large; it has to match the limit the reading
    // itself applies.
    const qint64 limit = source == Source::Backup ? backup::MAX_FILE_BYTES : checklist_markdown::MAX_FILE_BYTES;
    // The parent can be closed while the file is being read; the summary then opens without one.
    QPointer<QWidget> parent(dialog_parent);
    async::run(
        context,
        [path, source] {
            // A backup has neither sections nor adjusted estimates, so those members are filled
            // with their empty values.
            FileContents contents =
                source == Source::Backup ? FileContents{backup::read_file(path), {}, false, 0} : read_checklist(path);
            // Nothing is offered that the backend would refuse half-way.
            for (const backup::Backup *data :
                 {&contents.data, contents.per_section ? &*contents.per_section : nullptr}) {
                // The second entry is null when the checklist has no per-section form. Both forms
                // are checked because the user has not chosen yet.
                if (!data)
                    continue;
                // Throwing ends the job, so no summary opens and the error callback at the end
                // turns the problems into a message.
                if (QList<backup::Problem> problems = backup::unrestorable(*data); !problems.isEmpty())
                    throw backup::UnrestorableError(std::move(problems));
            }
            return contents;
        },
        [this, context, parent, source, finish](const FileContents &contents) {
            // Asked only now, after the read, so the summary is built on the session as it is when
            // it opens. An unset source gives an empty Session, handled like being signed out.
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
            // A restore lists how many of each kind are missing from the account and would be
            // added; a checklist lists its topics with their items.
            DataSummaryDialog dialog(ls::tr(restoring ? strings::DATA_RESTORE_TITLE : strings::DATA_IMPORT_TITLE),
                                     restoring ? kind_rows(backup::additions(contents.data, present))
                                               : topic_rows(contents.data),
                                     restoring ? QString() : ls::tr(strings::DATA_KIND_ITEMS), parent.data());
            if (!restoring)
                offer_checklist(dialog, contents);
            // A restore into an account holding only the starter topic, unused, would give
            // two roadmaps where the user wanted theirs back: replacing it is offered, and
            // chosen unless the user says otherwise.
            if (restoring && present.starter_topic_id) {
                // The lookup can come back empty; the offer then shows an empty name rather than
                // reading a missing topic.
                const std::optional<Topic> starter = session.store->topic(*present.starter_topic_id);
                dialog.offer_replace(ls::tr(strings::DATA_REPLACE_STARTER,
                                            {{QStringLiteral("name"), starter ? starter->name : QString()}}),
                                     ls::tr(strings::DATA_ADD_INTRO_REPLACING), true);
            }
            if (!m_confirm(dialog)) {
                // A default Message has no key and is not marked failed, which is how the caller
                // tells a cancel from an error.
                finish({});
                return;
            }
            // Both conditions are tested, so the optional is read only when it holds something.
            // The result refers into `contents` and copies nothing.
            const backup::Backup &data =
                dialog.per_section_chosen() && contents.per_section ? *contents.per_section : contents.data;
            // The session may have ended while the summary was up.
            const Session now = m_session ? m_session() : Session{};
            // Signing out gives null and signing in again gives another object, so comparing the
            // actions catches both; otherwise data confirmed for one account could go into
            // another.
            if (now.actions != session.actions || !now.actions) {
                finish({strings::DATA_ADD_FAILED, {}, true});
                return;
            }
            SessionOutbox *outbox = now.actions->outbox();
            // Replaced only when it is still the same untouched starter topic.
            const backup::Present current = present_in(*now.store);
            // If the starter topic stopped counting as untouched while the summary was up, its id
            // is gone here and the restore adds beside it instead of replacing it.
            const bool replace = dialog.replace_chosen() && current.starter_topic_id &&
                                 current.starter_topic_id == present.starter_topic_id;
            // Ids for the new entries come from the outbox and not from the backend, so the
            // changes can be put together without a connection.
            backup::RestoreChanges made = backup::restore_changes(
                data, current, [outbox] { return outbox->new_id(); }, replace);
            // Copied out because the callback runs later, when `made` no longer exists.
            const int topics = made.added.topics;
            outbox->record_and_show(
                std::move(made.changes), context,
                [this, finish, topics] {
                    // Listeners hear of the new data before finish runs, since finish may go
                    // straight on to the next file's summary.
                    Q_EMIT data_added();
                    finish({strings::DATA_ADDED, {{QStringLiteral("count"), topics}}, false});
                },
                [finish](const std::exception_ptr &) {
                    finish({strings::DATA_ADD_FAILED, {}, true});
                });
        },
        [path, limit, finish](const std::exception_ptr &error) {
            // Errors from reading and checking the file end here. The log gets the file's name
            // without its folder and the technical text; the user gets the wording from
            // file_failure.
            qCWarning(lc_ui, "%s could not be used: %s", qUtf8Printable(QFileInfo(path).fileName()),
                      logging::what(error).constData());
            finish(file_failure(error, path, limit));
        });
}
