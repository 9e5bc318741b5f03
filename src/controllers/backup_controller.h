#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantHash>

#include <functional>

class DataSummaryDialog;
class MainWindow;
class QWidget;
class SessionActions;
class SessionStore;

// Moves the user's data in and out: the backup, restore and checklist import that
// Settings → Data asks for (through the settings controller), and the sidebar's import
// button, served here. Files are read, checked and written in the background; what a
// restore or an import would add is shown and confirmed before anything is written; the
// back-up's read runs on the user's writes lane. A restore or an import is one change of
// the session's outbox: shown at once, kept offline, sent when the backend can be reached;
// what it adds is previewed against what the session's store holds.
class BackupController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BackupController)
public:
    // Runs the summary modally: whether the user chose to add. Tests answer it.
    using Confirmer = std::function<bool(DataSummaryDialog &)>;
    // (parent, title, filter list) → a path to open, or empty text.
    using OpenFileChooser = std::function<QString(QWidget *, const QString &, const QString &)>;

    // The signed-in session a restore or an import goes to; none while signed out.
    struct Session
    {
        SessionStore *store = nullptr;
        SessionActions *actions = nullptr;
    };
    using SessionSource = std::function<Session()>;

    explicit BackupController(QObject *parent = nullptr);
    ~BackupController() override;

    // Serves the sidebar's import button; failures show as the window's error toast.
    void attach_sidebar(MainWindow *window);
    // The checklist import of each of `paths` in turn, over `window` as the sidebar's
    // button does it (a file opened with the program, a later start's files): each file's
    // summary asks before anything is added; failures show as the window's error toast.
    void import_checklists(MainWindow *window, const QStringList &paths);

    void set_session_source(SessionSource source);
    void set_confirmer(Confirmer confirmer);
    void set_open_file_chooser(OpenFileChooser chooser);

    // A translation key and its arguments: what a job's end tells the user.
    struct Message
    {
        const char *key = nullptr; // none: cancelled, nothing to tell
        QVariantHash args;
        bool failed = false;
    };
    using Finish = std::function<void(const Message &)>;

    // What a file holds: a backup of this program, or a Markdown checklist.
    enum class Source { Backup, Checklist };

    // Writes the whole account to `path`; `finish` hears the outcome on `context`'s
    // thread while `context` lives.
    void back_up(QObject *context, const QString &path, Finish finish);
    // Reads `path` in the background, shows what it would add over `dialog_parent` and,
    // once confirmed, adds it; `finish` as above.
    void add_from_file(QObject *context, QWidget *dialog_parent, const QString &path, Source source, Finish finish);

Q_SIGNALS:
    // A restore or an import added topics (the store shows them).
    void data_added();

private:
    SessionSource m_session;
    Confirmer m_confirm;
    OpenFileChooser m_choose_open;
};
