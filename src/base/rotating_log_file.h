#pragma once

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The log file a user can attach to a bug report: lines appended from any thread are
// written by a thread of its own, so a caller never waits for the disk. The file is
// `<dir>/trailwright.log`; when the next line would take it past `max_bytes` it becomes
// trailwright.log.1 (the one before that .2, and so on), so at most `files` files of
// about `max_bytes` each are kept and the oldest lines go first. The folder is made
// owner-only (0700) and every file is born owner-only (0600).
class RotatingLogFile final
{
public:
    static constexpr qint64 DEFAULT_MAX_BYTES = 1024 * 1024;
    static constexpr int DEFAULT_FILES = 3;
    // What may wait for the disk; past it new lines are dropped (and counted) rather than
    // letting a stalled disk fill the memory.
    static constexpr qsizetype MAX_PENDING_BYTES = 1024 * 1024;
    // A longer line is cut here, so that one line cannot fill a file.
    static constexpr qsizetype MAX_LINE_BYTES = 16 * 1024;

    explicit RotatingLogFile(QString dir, qint64 max_bytes = DEFAULT_MAX_BYTES, int files = DEFAULT_FILES);
    // Writes what is still waiting, then ends the writing thread.
    ~RotatingLogFile();
    RotatingLogFile(const RotatingLogFile &) = delete;
    RotatingLogFile &operator=(const RotatingLogFile &) = delete;

    static constexpr char FILE_NAME[] = "trailwright.log";
    QString dir() const { return m_dir; }
    QString path() const;

    // One line, without its line break; from any thread, never waiting for the disk.
    void append(QByteArray line);
    // Waits until every line appended before the call is written (tests; the last line
    // before an abort).
    void flush();

    // Whether the caller is the thread that writes some RotatingLogFile: what it says
    // (Qt's own warnings about the file) must not be queued for itself to write.
    static bool on_writing_thread();

private:
    void write_loop();
    // On the writing thread only.
    bool open_file();
    void write_line(const QByteArray &line);
    void rotate();
    void report_failure(const QString &what);

    const QString m_dir;
    const qint64 m_max_bytes;
    const int m_files;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_written;
    std::vector<QByteArray> m_pending;
    qsizetype m_pending_bytes = 0;
    std::uint64_t m_dropped = 0;
    std::uint64_t m_appended = 0; // lines taken in, dropped ones included
    std::uint64_t m_done = 0;     // of those, the ones written or given up
    bool m_stopping = false;

    // The writing thread's own.
    struct Output;
    std::unique_ptr<Output> m_output;
    std::thread m_thread;
};
