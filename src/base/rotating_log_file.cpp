/*
 * Keeps a size-limited log on disk without making the threads that log wait for it. append() puts
 * a line into a queue in memory; a background thread running write_loop() takes the whole queue at
 * once and writes it with the lock released. The queue and its counters are shared under m_mutex,
 * while the open file in Output is used by the background thread alone and needs no lock.
 */
#include "rotating_log_file.h"

#include "log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

namespace {

constexpr QFile::Permissions OWNER_FILE = QFile::ReadOwner | QFile::WriteOwner;

thread_local bool t_writing_thread = false;

QByteArray now_utc()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8();
}

} // namespace

struct RotatingLogFile::Output
{
    QFile file;
    qint64 size = 0;
    bool failure_reported = false;
};

RotatingLogFile::RotatingLogFile(QString dir, qint64 max_bytes, int files)
    : m_dir(std::move(dir)), m_max_bytes(max_bytes), m_files(qMax(1, files)), m_output(std::make_unique<Output>())
{
    m_thread = std::thread([this] { write_loop(); });
}

RotatingLogFile::~RotatingLogFile()
{
    {
        // Set under the lock, or the thread could test the flag, miss the change and sleep through
        // the notification. Lines still queued are written before join() returns.
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

QString RotatingLogFile::path() const
{
    return m_dir + QLatin1Char('/') + QLatin1String(FILE_NAME);
}

void RotatingLogFile::append(QByteArray line)
{
    if (line.size() > MAX_LINE_BYTES) {
        qsizetype cut = MAX_LINE_BYTES;
        // "é" is the bytes C3 A9: if the cut falls on A9, it moves back to C3 and the whole
        // character goes.
        while (cut > 0 && (uchar(line.at(cut)) & 0xC0) == 0x80)
            --cut; // not inside a character's UTF-8 bytes
        line.truncate(cut);
        line += " […]";
    }
    {
        const std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        // A full queue refuses the new line and keeps the older ones. The refused line isn't
        // counted in m_appended, so flush() doesn't wait for it.
        if (m_pending_bytes + line.size() > MAX_PENDING_BYTES) {
            ++m_dropped;
            return;
        }
        m_pending_bytes += line.size();
        m_pending.push_back(std::move(line));
        ++m_appended;
    }
    m_wake.notify_one();
}

void RotatingLogFile::flush()
{
    // With 5 lines appended and 3 done, this waits for the other 2; lines appended later don't
    // prolong it. It must not run on the writing thread, which alone advances m_done.
    std::unique_lock lock(m_mutex);
    const std::uint64_t target = m_appended;
    m_written.wait(lock, [&] { return m_done >= target; });
}

bool RotatingLogFile::on_writing_thread()
{
    return t_writing_thread;
}

void RotatingLogFile::write_loop()
{
    t_writing_thread = true;
    // Opened before the first line comes, so that a disk that hangs holds up this thread
    // alone and never with lines in hand beyond the queue's cap.
    open_file();
    for (;;) {
        std::vector<QByteArray> batch;
        std::uint64_t dropped = 0;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_stopping || !m_pending.empty(); });
            if (m_pending.empty() && m_dropped == 0)
                return; // stopping, and everything is written
            batch.swap(m_pending);
            m_pending_bytes = 0;
            dropped = std::exchange(m_dropped, 0);
        }
        for (const QByteArray &line : batch)
            write_line(line);
        // The dropped lines came after the batch, which filled the queue.
        if (dropped > 0) {
            write_line(now_utc() + " trailwright: " + QByteArray::number(dropped) +
                       " lines of this log were dropped: the disk did not keep up");
        }
        if (m_output->file.isOpen())
            m_output->file.flush();
        {
            const std::lock_guard lock(m_mutex);
            // Counted after the file's buffer is flushed, and also for lines that failed, so a
            // write error doesn't leave flush() waiting.
            m_done += batch.size();
        }
        m_written.notify_all();
    }
}

bool RotatingLogFile::open_file()
{
    Output &out = *m_output;
    if (out.file.isOpen())
        return true;
    if (!logging::make_log_dir(m_dir)) {
        report_failure(QStringLiteral("its folder could not be made"));
        return false;
    }
    out.file.setFileName(path());
    // Born owner-only: no moment in which another user could open it.
    if (!out.file.open(QIODevice::WriteOnly | QIODevice::Append, OWNER_FILE)) {
        report_failure(out.file.errorString());
        return false;
    }
    QFile::setPermissions(path(), OWNER_FILE); // a file left by an older version
    out.size = out.file.size();
    out.failure_reported = false;
    return true;
}

void RotatingLogFile::write_line(const QByteArray &line)
{
    Output &out = *m_output;
    if (!open_file())
        return;
    const qint64 bytes = line.size() + 1;
    // With a limit of 1000, a file of 990 bytes and a line of 12 plus its line break make 1003, so
    // the file is rotated first. An empty file takes even an oversized line, as rotating wouldn't
    // make room.
    if (out.size > 0 && out.size + bytes > m_max_bytes) {
        rotate();
        if (!open_file())
            return;
    }
    if (out.file.write(line) < 0 || !out.file.putChar('\n')) {
        report_failure(out.file.errorString());
        out.file.close(); // opened again for the next line
        return;
    }
    out.size += bytes;
}

void RotatingLogFile::rotate()
{
    m_output->file.close();
    const QString base = path();
    const auto numbered = [&base](int n) -> QString { return base + QLatin1Char('.') + QString::number(n); };
    // With 3 files, ".2" is deleted, ".1" becomes ".2" and the current file becomes ".1". The
    // oldest goes first because QFile::rename() doesn't overwrite an existing file. With 1 file,
    // the current one is deleted.
    QFile::remove(m_files > 1 ? numbered(m_files - 1) : base);
    for (int n = m_files - 2; n >= 1; --n)
        QFile::rename(numbered(n), numbered(n + 1));
    if (m_files > 1)
        QFile::rename(base, numbered(1));
}

void RotatingLogFile::report_failure(const QString &what)
{
    // Once until the file works again. From this thread the line reaches standard error
    // only (see on_writing_thread).
    if (std::exchange(m_output->failure_reported, true))
        return;
    qCWarning(lc_config, "The log file %s cannot be written: %s", qUtf8Printable(QDir::toNativeSeparators(path())),
              qUtf8Printable(what));
}
