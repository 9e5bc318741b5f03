#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QLocalServer;
class QLockFile;

// One running program per user. The first start takes a lock file and listens on a local
// socket, both named after the user's id in the user's runtime folder; a later start
// finds the lock held, hands over to the running program through the socket (which then
// brings its window to the front, or opens the import of the files it was given) and ends. The lock names the process
// that holds it, so one left behind by a crash is taken over instead of blocking the next start.
class SingleInstance final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SingleInstance)
public:
    // What a later start asks of the running program.
    static constexpr char RAISE[] = "raise";
    static constexpr char STAY_HIDDEN[] = "hidden";
    // Followed by a space and the files as a JSON array of strings.
    static constexpr char IMPORT[] = "import";

    // `dir` empty: the user's runtime folder.
    explicit SingleInstance(const QString &dir = {}, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock and starts listening; false when another live process holds it.
    bool claim();
    // From a start that could not claim: tells the running program `request` (RAISE or
    // STAY_HIDDEN). Waits up to `wait_ms` for it to listen (it may be starting too);
    // whether the request arrived.
    bool hand_over(const char *request, int wait_ms = 5000);
    // As hand_over, asking the running program to import these files (absolute paths).
    bool hand_over_import(const QStringList &paths, int wait_ms = 5000);

    QString lock_path() const;
    QString server_name() const;

Q_SIGNALS:
    // A later start asked for the window.
    void raise_requested();
    // A later start was given files to import.
    void import_requested(const QStringList &paths);

private:
    void on_connection();
    void on_request(const QByteArray &request);
    bool send(const QByteArray &line, int wait_ms);

    QString m_dir;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};
