// The session snapshot file: exact round trips, owner-only storage, damaged or foreign
// files reading as nothing, and saves that never leave a half-written file behind.
#include "testsupport.h"

#include "session/session_snapshot.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRandomGenerator>

#include <zlib.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Both this address and the user id are stored in the file, and load() must be given the same pair
// to get the data back.
const QString URL = QStringLiteral("https://abc.example.co");
const QString USER_ID = QStringLiteral("6f1c1f0e-3b0a-4c77-9a54-1d2e3f405162");

// The file layout, as documented in session_snapshot.cpp, for hand-made files.
constexpr int HEADER_SIZE = 24;

// Wraps a payload in a header of 8 bytes of magic, 4 of version, 4 of CRC and 8 of length, 24 in
// all. The CRC is computed from the payload given, so even a spoiled payload passes the checksum
// and its fields get read.
QByteArray frame(const QByteArray &payload, quint32 version = session_snapshot::FORMAT_VERSION)
{
    QByteArray file;
    QDataStream out(&file, QIODevice::WriteOnly);
    // QDataStream writes big-endian unless told otherwise, so this comes before the first number.
    out.setByteOrder(QDataStream::LittleEndian);
    // Raw writing adds no length in front, which the stream operators for byte strings would do.
    out.writeRawData("TWSNAPSH", 8);
    const auto crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(payload.constData()), uInt(payload.size())));
    out << version << crc << quint64(payload.size());
    out.writeRawData(payload.constData(), int(payload.size()));
    return file;
}

// A payload that starts validly (backend URL, a user without optional fields) and goes on
// with whatever `rest` writes.
QByteArray payload_with(const std::function<void(QDataStream &)> &rest)
{
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    // Fixes how the stream encodes its types, so the bytes don't change with the Qt release.
    out.setVersion(QDataStream::Qt_6_4);
    out.setByteOrder(QDataStream::LittleEndian);
    // The three zero bytes are the tags of the user's optional country, last sync time and last
    // sync device. Zero means that no value follows.
    out << URL << USER_ID << QStringLiteral("a@b.c") << QStringLiteral("Ann") << quint8(0) << quint8(0) << quint8(0);
    rest(out);
    return payload;
}

// Sets the fields the tests vary. Body, minutes and creation time keep their defaults unless the
// caller fills them in.
RoadmapItem item(std::optional<qint64> id, qint64 topic_id, const QString &title, int order, bool done)
{
    RoadmapItem item;
    item.id = id;
    item.topic_id = topic_id;
    item.title = title;
    item.item_order = order;
    item.is_done = done;
    return item;
}

// A realistic account: unicode everywhere, empty texts, and every optional field both
// with and without a value somewhere.
SessionData sample(const QString &user_id = USER_ID)
{
    SessionData data;
    data.user.id = user_id;
    data.user.email = QStringLiteral("zoë@example.org");
    data.user.name = QStringLiteral("Zoë 山田 🦊");
    data.user.country = QStringLiteral("JP");
    data.user.last_sync_at = QStringLiteral("2024-05-01T10:11:12.345+00:00");
    data.user.last_sync_device = std::nullopt;

    Topic rust;
    rust.id = 7;
    rust.name = QStringLiteral("Rust <b>ownership</b>");
    rust.description = QStringLiteral("Borrowing → lifetimes —\n\tand traits");
    rust.color = QStringLiteral("#EA4335");
    rust.category = QStringLiteral("programming");
    rust.created_at = QStringLiteral("2024-01-02T03:04:05+00:00");
    Topic arabic;
    arabic.id = 9;
    arabic.name = QStringLiteral("اللغة العربية");
    arabic.description = QString();
    arabic.category = std::nullopt;
    Topic blank;
    blank.id = 12;
    blank.name = QString();
    blank.color = QString();
    blank.category = QString(); // an empty category is a value, not nothing
    data.topics = {rust, arabic, blank};

    // The order values cover a negative number, zero and the largest signed 32-bit value. The last
    // item has no id, as one that was not stored yet.
    data.items = {item(100, 7, QStringLiteral("Ownership"), -3, true),
                  item(101, 7, QStringLiteral("Θ(n log n) ≤ O(n²)"), 0, false), item(102, 9, QString(), 0, true),
                  item(std::nullopt, 9, QStringLiteral("not stored yet"), 2147483647, false)};
    data.items[0].body = QStringLiteral("- read chapter 4\n- do the exercises 🙂");
    data.items[0].estimated_minutes = 0;
    data.items[1].estimated_minutes = 90;
    data.items[1].created_at = QStringLiteral("2024-02-03T04:05:06.7+02:00");
    data.items[2].topic_id = 9;
    data.items[3].topic_id = 9007199254740993; // above 2^53: no double on the way

    ReminderSettings settings;
    settings.id = 3;
    settings.enabled = true;
    settings.start_time = QStringLiteral("07:30");
    settings.end_time = QStringLiteral("22:15");
    settings.count = 5;
    // Sets the bits of the first and the last day, so a mask cut at either end would show.
    settings.days_of_week = ReminderSettings::day_bit(0) | ReminderSettings::day_bit(6);
    settings.start_date = QStringLiteral("2024-06-01");
    settings.end_date = std::nullopt;
    data.reminder_settings = settings;
    // One id is empty, and has to survive like the others.
    data.dismissed_tip_ids = {QStringLiteral("search-shortcut"), QStringLiteral("dark-mode"), QString()};

    DailySchedule budget;
    budget.id = 4;
    budget.topic_id = 7;
    budget.minutes_per_day = 45;
    budget.notify_time = QStringLiteral("18:30");
    budget.start_date = QStringLiteral("2024-12-31");
    DailySchedule older_budget; // a row from before budgets had a start day
    older_budget.id = 5;
    older_budget.topic_id = 9;
    data.schedules = {budget, older_budget};
    Progress read;
    read.id = 30;
    read.item_id = 100;
    read.date_read = QStringLiteral("2025-01-01");
    data.progress = {read};
    return data;
}

// Quotes a value that is there, so an empty text shows as "" and a missing one as (nothing).
// Without the quotes, a lost empty category would go unnoticed.
QString opt(const std::optional<QString> &value)
{
    return value ? QLatin1Char('"') + *value + QLatin1Char('"') : QStringLiteral("(nothing)");
}

QString opt(const std::optional<qint64> &value)
{
    return value ? QString::number(*value) : QStringLiteral("(nothing)");
}

// Every field as text, one line per record, so a failed comparison shows the field.
QStringList describe(const SessionData &data)
{
    // Two sets of data count as equal when these lines match. A field added to SessionData has to
    // be added here too, or the round trip won't notice its loss.
    QStringList lines;
    const User &u = data.user;
    lines << QStringList{u.id, u.email, u.name, opt(u.country), opt(u.last_sync_at), opt(u.last_sync_device)}.join(
        QLatin1Char('|'));
    for (const Topic &t : data.topics)
        lines << QStringList{opt(t.id), t.name, t.description, t.color, opt(t.category), t.created_at}.join(
            QLatin1Char('|'));
    for (const RoadmapItem &i : data.items)
        lines << QStringList{opt(i.id),
                             QString::number(i.topic_id),
                             i.title,
                             i.body,
                             QString::number(i.item_order),
                             QString::number(i.estimated_minutes),
                             i.is_done ? QStringLiteral("done") : QStringLiteral("open"),
                             i.created_at}
                     .join(QLatin1Char('|'));
    // Writes a line in either case, so settings that vanished show up as a difference.
    if (const auto &s = data.reminder_settings)
        lines << QStringList{opt(s->id),
                             s->enabled ? QStringLiteral("on") : QStringLiteral("off"),
                             s->start_time,
                             s->end_time,
                             QString::number(s->count),
                             QString::number(s->days_of_week),
                             opt(s->start_date),
                             opt(s->end_date)}
                     .join(QLatin1Char('|'));
    else
        lines << QStringLiteral("no reminder settings");
    // Sorted, so the order in which the ids are held doesn't matter. The other lists are written
    // in their own order, and a reordering there fails the comparison.
    QStringList tips(data.dismissed_tip_ids.cbegin(), data.dismissed_tip_ids.cend());
    tips.sort();
    lines << QStringLiteral("tips: ") + tips.join(QLatin1Char(','));
    for (const DailySchedule &b : data.schedules)
        lines << QStringList{opt(b.id), QString::number(b.topic_id), QString::number(b.minutes_per_day), b.notify_time,
                             opt(b.start_date)}
                     .join(QLatin1Char('|'));
    for (const Progress &p : data.progress)
        lines << QStringList{opt(p.id), QString::number(p.item_id), p.date_read}.join(QLatin1Char('|'));
    return lines;
}

// Spelled out instead of derived from path(), so a snapshot stored elsewhere fails the test.
QString folder()
{
    return testsupport::home_dir() + QStringLiteral("/.local/share/trailwright");
}

QByteArray read_file(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write_file(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The bytes save() writes for `data`.
QByteArray saved_bytes(const SessionData &data, const QString &url = URL)
{
    // Empty bytes mean that the save failed. On success the snapshot also stays on disk, where it
    // replaces the one before.
    if (!session_snapshot::save(data, url))
        return {};
    return read_file(session_snapshot::path());
}

int mode_of(const QString &path)
{
    struct stat info
    {};
    // A missing file gives -1, which matches no real mode.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // Drops the file type and keeps the permission and special bits: a regular file's 0100600
    // becomes 0600.
    return int(info.st_mode & 07777);
}

// Adds 400 items with 300 characters of body each. Text is stored as UTF-16, so the bodies alone
// take 400 × 300 × 2 = 240,000 bytes.
SessionData large_sample()
{
    SessionData data = sample();
    for (int i = 0; i < 400; ++i) {
        RoadmapItem extra = item(1000 + i, 7, QStringLiteral("Step %1").arg(i), i, i % 3 == 0);
        extra.body = QString(300, QLatin1Char('x'));
        data.items.append(extra);
    }
    return data;
}

} // namespace

// Most tests save through session_snapshot or write bytes by hand, load them for the fixed user
// and backend, and compare the result as text. They share one real file below the test's home
// folder, so init() clears that folder before each test and data row.
class TestSessionSnapshot final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // A test that ended early may have left the folder read-only, and then nothing inside
        // could be deleted. Write access is therefore given back first.
        QFile::setPermissions(folder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QDir(folder()).removeRecursively();
    }

    void roundTrip_keepsEveryFieldAndOrder_data()
    {
        QTest::addColumn<bool>("empty");
        QTest::newRow("realistic account") << false;
        QTest::newRow("new account: nothing but the user") << true;
    }

    void roundTrip_keepsEveryFieldAndOrder()
    {
        QFETCH(bool, empty);
        SessionData data = sample();
        if (empty) {
            // Everything is left at its default except the user id, which load() compares with the
            // one asked for.
            data = SessionData{};
            data.user.id = USER_ID;
        }
        QVERIFY(session_snapshot::save(data, URL));
        const std::optional<SessionData> loaded = session_snapshot::load(USER_ID, URL);
        QVERIFY(loaded);
        QCOMPARE(describe(*loaded), describe(data));
    }

    // The second file is much shorter than the first, so remains of the old one would show. It
    // also lacks the reminder settings, which must not survive from the first save.
    void secondSave_replacesTheFirst()
    {
        QVERIFY(session_snapshot::save(large_sample(), URL));
        SessionData smaller = sample();
        smaller.items.removeLast();
        smaller.reminder_settings.reset();
        QVERIFY(session_snapshot::save(smaller, URL));
        const std::optional<SessionData> loaded = session_snapshot::load(USER_ID, URL);
        QVERIFY(loaded);
        QCOMPARE(describe(*loaded), describe(smaller));
    }

    void savedFile_isOwnerOnlyInAPrivateFolder_whateverTheUmask()
    {
        const mode_t previous = ::umask(0); // a plain create would now give 0666 / 0777
        // The result is kept for later. A failing check at this point would leave the function
        // with the umask still at zero.
        const bool saved = session_snapshot::save(sample(), URL);
        ::umask(previous);
        QVERIFY(saved);
        QCOMPARE(session_snapshot::path(), folder() + QStringLiteral("/snapshot.bin"));
        QCOMPARE(mode_of(session_snapshot::path()), 0600);
        QCOMPARE(mode_of(folder()), 0700);
        // Hidden files are listed too, so a temporary file left by the save would be found.
        QCOMPARE(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("snapshot.bin")});
    }

    void remove_deletesTheFile()
    {
        QVERIFY(session_snapshot::save(sample(), URL));
        session_snapshot::remove();
        QVERIFY(!QFile::exists(session_snapshot::path()));
        // A missing file is an ordinary case: load() gives nothing.
        QVERIFY(!session_snapshot::load(USER_ID, URL));
        session_snapshot::remove(); // nothing to delete is fine
    }

    void badFile_readsAsNothingAndIsDeleted_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("pad_to"); // grows the file (sparse) when above zero

        // A real save supplies the starting bytes, and most rows spoil exactly one thing in them.
        const QByteArray valid = saved_bytes(sample());
        QVERIFY(valid.size() > HEADER_SIZE + 100);
        // The payload without its header, ready to be framed again with another version or with
        // extra bytes.
        const QByteArray payload = valid.mid(HEADER_SIZE);

        QTest::newRow("empty") << QByteArray() << qint64(0);
        QByteArray garbage(4096, Qt::Uninitialized);
        for (char &byte : garbage)
            byte = char(QRandomGenerator::global()->bounded(256));
        QTest::newRow("garbage") << garbage << qint64(0);
        // Ten bytes hold the magic and half of the version number.
        QTest::newRow("cut inside the header") << valid.first(10) << qint64(0);
        // The header still announces the full length, which is now 100 bytes more than the file
        // has.
        QTest::newRow("cut inside the payload") << valid.first(valid.size() - 100) << qint64(0);
        // In an item's title, where the fields still read well: only the CRC can tell.
        QByteArray flipped = valid;
        const QString title = QStringLiteral("Ownership");
        // Looks for the title as it is stored, in two bytes per character.
        const qsizetype at =
            flipped.indexOf(QByteArray(reinterpret_cast<const char *>(title.utf16()), title.size() * 2));
        QVERIFY(at > HEADER_SIZE);
        // Turns the first letter from O (0x4F) into N (0x4E). The title remains valid text of the
        // same length.
        flipped[at] = char(flipped[at] ^ 0x01);
        QTest::newRow("a bit flipped on disk") << flipped << qint64(0);
        // The payload and its CRC are good in this row and the next, so the version number alone
        // must cause the refusal.
        QTest::newRow("newer format") << frame(payload, session_snapshot::FORMAT_VERSION + 1) << qint64(0);
        QTest::newRow("format zero") << frame(payload, 0) << qint64(0);
        // A valid file grown to one byte over the limit.
        QTest::newRow("too large to read") << valid << session_snapshot::MAX_FILE_BYTES + 1;
        // This file and the next are complete and undamaged; they merely belong to another backend
        // or another user.
        QTest::newRow("other backend") << saved_bytes(sample(), QStringLiteral("https://other.example.co"))
                                       << qint64(0);
        QTest::newRow("other user") << saved_bytes(sample(QStringLiteral("someone-else"))) << qint64(0);
        QTest::newRow("JSON rows in a valid frame")
            << frame(QJsonDocument(QJsonArray{QJsonObject{{QStringLiteral("id"), 1}}}).toJson()) << qint64(0);
        // The payload has to end exactly where the last field does, so even one zero byte more is
        // refused.
        QTest::newRow("extra bytes after the data") << frame(payload + QByteArray(1, '\0')) << qint64(0);

        // Well-framed payloads (valid CRC) whose fields are of the wrong kind.
        // Complete payloads with a valid CRC in which one field is of the wrong kind: read
        // leniently, each would give data.
        const auto no_items_settings_or_tips = [](QDataStream &out) {
            // Ends a payload with empty lists: no items, no reminder settings, no tips, no budgets
            // and no progress, in the order of the file.
            out << quint32(0) << quint8(0) << quint32(0) << quint32(0) << quint32(0);
        };
        // Controls: the hand-made frame and fields are right, so each row below fails for
        // its own spoiled field.
        write_file(session_snapshot::path(), frame(payload));
        QVERIFY(session_snapshot::load(USER_ID, URL));
        // One topic, one item, one budget and one progress row, without reminder settings or tips.
        // If a change of the format breaks this control, the hand-made rows below have to follow
        // it.
        write_file(session_snapshot::path(), frame(payload_with([&](QDataStream &out) {
                       out << quint32(1) << quint8(1) << qint64(5) << QStringLiteral("ab") << QString() << QString()
                           << quint8(0) << QString() << quint32(1) << quint8(0) << qint64(5) << QString() << QString()
                           << qint32(0) << qint32(30) << quint8(1) << QString() << quint8(0) << quint32(0) << quint32(1)
                           << quint8(0) << qint64(5) << qint32(30) << QString() << quint8(0) << quint32(1) << quint8(0)
                           << qint64(5) << QString();
                   })));
        QVERIFY(session_snapshot::load(USER_ID, URL));
        // The 7 stands where the tag of the topic's id belongs. A reader that took any value but
        // zero as "present" would go on to read the 5 as the id.
        QTest::newRow("optional tag neither 0 nor 1") << frame(payload_with([&](QDataStream &out) {
            out << quint32(1) << quint8(7) << qint64(5) << QString() << QString() << QString() << quint8(0)
                << QString();
            no_items_settings_or_tips(out);
        })) << qint64(0);
        // The 2 is the item's done flag. Every other field is in order.
        QTest::newRow("boolean neither 0 nor 1") << frame(payload_with([](QDataStream &out) {
            out << quint32(0) << quint32(1) << quint8(0) << qint64(7) << QString() << QString() << qint32(0)
                << qint32(30) << quint8(2) << QString() << quint8(0) << quint32(0) << quint32(0) << quint32(0);
        })) << qint64(0);
        // The 3 is the tag of the start day. A reader that took it for "absent" would find an
        // empty progress list next and succeed.
        QTest::newRow("a budget's start day tagged neither 0 nor 1") << frame(payload_with([](QDataStream &out) {
            out << quint32(0) << quint32(0) << quint8(0) << quint32(0) << quint32(1) << quint8(0) << qint64(5)
                << qint32(30) << QString() << quint8(3) << quint32(0);
        })) << qint64(0);
        // The length in front of a text counts bytes, and UTF-16 uses two for each unit, so 3
        // can't be right.
        QTest::newRow("text of an odd byte length") << frame(payload_with([&](QDataStream &out) {
            out << quint32(1) << quint8(0) << quint32(3);
            out.writeRawData("abc", 3);
            out << QString() << QString() << quint8(0) << QString();
            no_items_settings_or_tips(out);
        })) << qint64(0);
        // Announces 4,294,967,280 topics with nothing behind the number. A reader that reserved
        // room for them first would ask for a huge amount of memory.
        QTest::newRow("count far beyond the data")
            << frame(payload_with([](QDataStream &out) { out << quint32(0xFFFFFFF0); })) << qint64(0);
    }

    void badFile_readsAsNothingAndIsDeleted()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, pad_to);
        const QString path = session_snapshot::path();
        write_file(path, bytes);
        if (pad_to > 0)
            QVERIFY(QFile::resize(path, pad_to));

        QVERIFY(!session_snapshot::load(USER_ID, URL));
        // The file is deleted whatever the reason, even when it is sound and belongs to somebody
        // else.
        QVERIFY(!QFile::exists(path));
    }

    // Damage the CRC can't see (a bad writer, a crafted file): the reader alone must
    // cope. Every mutation either reads as nothing or gives this user's data.
    void mutatedPayloads_neverCrashOrShowAnotherUser()
    {
        // Silences the info messages of 400 loads. The empty rules at the end restore the usual
        // logging.
        QLoggingCategory::setFilterRules(QStringLiteral("trailwright.sync.info=false"));
        const QByteArray payload = saved_bytes(sample()).mid(HEADER_SIZE);
        // A fixed seed gives the same mutations in each run, so a failure can be repeated.
        QRandomGenerator random(20240501);
        for (int round = 0; round < 400; ++round) {
            QByteArray mutated = payload;
            // Between one and four bytes change, since bounded(4) gives 0 to 3.
            const int changes = 1 + int(random.bounded(4));
            for (int c = 0; c < changes; ++c)
                mutated[random.bounded(int(mutated.size()))] = char(random.bounded(256));
            // Every fourth round also cuts the payload, to any length from zero to one byte short
            // of the whole.
            if (round % 4 == 0)
                mutated.truncate(random.bounded(int(mutated.size())));
            // frame() computes the CRC after the damage, so the checksum matches and the fields
            // themselves have to be checked.
            write_file(session_snapshot::path(), frame(mutated));
            const std::optional<SessionData> loaded = session_snapshot::load(USER_ID, URL);
            // A mutation may hit harmless text, or write the value that was already there, so a
            // successful load is allowed.
            if (loaded)
                QCOMPARE(loaded->user.id, USER_ID);
            else
                QVERIFY(!QFile::exists(session_snapshot::path()));
        }
        QLoggingCategory::setFilterRules(QString());
    }

    void failedSave_leavesTheOldFileWhole_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("disk refuses the write midway") << QStringLiteral("file size limit");
        QTest::newRow("folder not writable") << QStringLiteral("read-only folder");
    }

    void failedSave_leavesTheOldFileWhole()
    {
        QFETCH(QString, fault);
        const SessionData old_data = sample();
        QVERIFY(session_snapshot::save(old_data, URL));
        const QByteArray old_bytes = read_file(session_snapshot::path());
        // no
        const SessionData new_data = large_sample(); // well over the limit below

        // Starts as true, so the check below fails unless a save was really tried and refused.
        bool saved = true;
        if (fault == QLatin1String("file size limit")) {
            // Writes past 16 KB fail with EFBIG, as on a full disk; even root can't pass.
            rlimit previous{};
            QCOMPARE(::getrlimit(RLIMIT_FSIZE, &previous), 0);
            // Going over the limit raises SIGXFSZ, which by default ends the process. Ignored, it
            // lets the write return an error that save() can handle.
            const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
            rlimit limited = previous;
            // Only the soft limit is lowered. The hard limit stays, so the old value can be set
            // again without special rights.
            limited.rlim_cur = 16 * 1024;
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limited), 0);
            // No check stands between this save and the restored limit: leaving early would keep
            // the limit for the rest of the run.
            saved = session_snapshot::save(new_data, URL);
            ::setrlimit(RLIMIT_FSIZE, &previous);
            std::signal(SIGXFSZ, old_handler);
        } else {
            if (::geteuid() == 0)
                QSKIP("root writes into a read-only folder");
            // The old snapshot stays readable, but no file can be created or renamed in the
            // folder.
            QVERIFY(QFile::setPermissions(folder(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
            saved = session_snapshot::save(new_data, URL);
            QVERIFY(QFile::setPermissions(folder(),
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        }

        QVERIFY(!saved);
        // The old file must be the same byte for byte, with no temporary file beside it, and must
        // still load as the old data.
        QCOMPARE(read_file(session_snapshot::path()), old_bytes);
        QCOMPARE(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("snapshot.bin")});
        const std::optional<SessionData> loaded = session_snapshot::load(USER_ID, URL);
        QVERIFY(loaded);
        QCOMPARE(describe(*loaded), describe(old_data));
    }
};

TW_TEST_MAIN(TestSessionSnapshot)
#include "tst_session_snapshot.moc"
