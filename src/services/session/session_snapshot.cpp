#include "session/session_snapshot.h"

#include "durable_file.h"
#include "log.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtEndian>

#include <zlib.h>

#include <mutex>

// The file: a 24-byte header, then the payload.
//
//   magic "TWSNAPSH" (8 bytes) | format version (u32) | CRC-32 of the payload (u32) |
//   payload size in bytes (u64)
//
// Numbers are little-endian. The payload is a QDataStream (Qt 6.4 encoding, little-endian,
// so strings are UTF-16 copied as they are): backend URL, the user, the topics, the
// items, the reminder settings, the dismissed tip ids, the daily budgets and the reading log. Lists are a u32 count and
// their elements; an optional value is a u8 tag (0 nothing, 1 value) and the value; a
// boolean a u8 of 0 or 1. A binary form was chosen over JSON rows because the snapshot is
// read while the user waits for the first window: 10 000 items as JSON rows took about
// 70 ms to parse and map, this form about 10 ms (bench/bench_snapshot.cpp). The CRC
// catches a file damaged on disk, which the length check alone would let through.
namespace session_snapshot {

namespace {

constexpr char MAGIC[] = "TWSNAPSH";
constexpr qsizetype MAGIC_SIZE = 8;
constexpr qsizetype HEADER_SIZE = MAGIC_SIZE + 4 + 4 + 8;
constexpr auto STREAM_VERSION = QDataStream::Qt_6_4;

std::mutex file_mutex; // serialises writes, reads and deletions of the file

QString folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/trailwright");
}

// Parents as usual; the folder itself is born owner-only. An existing folder is left as
// it is (its owner may have reasons).
bool ensure_folder()
{
    const QString dir = folder();
    if (QFileInfo(dir).isDir())
        return true;
    QDir().mkpath(QFileInfo(dir).path());
    return QDir().mkdir(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner) ||
           QFileInfo(dir).isDir();
}

quint32 crc_of(QByteArrayView bytes)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    const auto *data = reinterpret_cast<const Bytef *>(bytes.data());
    qsizetype left = bytes.size();
    while (left > 0) { // zlib takes at most a uInt per call
        const auto chunk = static_cast<uInt>(std::min<qsizetype>(left, 1 << 30));
        crc = crc32(crc, data, chunk);
        data += chunk;
        left -= chunk;
    }
    return static_cast<quint32>(crc);
}

// ---- writing ----

void put_flag(QDataStream &out, bool value)
{
    out << quint8(value ? 1 : 0);
}

void put_optional(QDataStream &out, const std::optional<QString> &value)
{
    put_flag(out, value.has_value());
    if (value)
        out << *value;
}

void put_optional(QDataStream &out, const std::optional<qint64> &value)
{
    put_flag(out, value.has_value());
    if (value)
        out << *value;
}

void put_user(QDataStream &out, const User &user)
{
    out << user.id << user.email << user.name;
    put_optional(out, user.country);
    put_optional(out, user.last_sync_at);
    put_optional(out, user.last_sync_device);
}

void put_topic(QDataStream &out, const Topic &topic)
{
    put_optional(out, topic.id);
    out << topic.name << topic.description << topic.color;
    put_optional(out, topic.category);
    out << topic.created_at;
}

void put_item(QDataStream &out, const RoadmapItem &item)
{
    put_optional(out, item.id);
    out << item.topic_id << item.title << item.body << qint32(item.item_order) << qint32(item.estimated_minutes);
    put_flag(out, item.is_done);
    out << item.created_at;
}

void put_settings(QDataStream &out, const ReminderSettings &settings)
{
    put_optional(out, settings.id);
    put_flag(out, settings.enabled);
    out << settings.start_time << settings.end_time << qint32(settings.count) << qint32(settings.days_of_week);
    put_optional(out, settings.start_date);
    put_optional(out, settings.end_date);
}

void put_schedule(QDataStream &out, const DailySchedule &schedule)
{
    put_optional(out, schedule.id);
    out << schedule.topic_id << qint32(schedule.minutes_per_day) << schedule.notify_time;
    put_optional(out, schedule.start_date);
}

void put_progress(QDataStream &out, const Progress &entry)
{
    put_optional(out, entry.id);
    out << entry.item_id << entry.date_read;
}

QByteArray encode_payload(const SessionData &data, const QString &backend_url)
{
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out.setVersion(STREAM_VERSION);
    out.setByteOrder(QDataStream::LittleEndian);
    out << backend_url;
    put_user(out, data.user);
    out << quint32(data.topics.size());
    for (const Topic &topic : data.topics)
        put_topic(out, topic);
    out << quint32(data.items.size());
    for (const RoadmapItem &item : data.items)
        put_item(out, item);
    put_flag(out, data.reminder_settings.has_value());
    if (data.reminder_settings)
        put_settings(out, *data.reminder_settings);
    out << quint32(data.dismissed_tip_ids.size());
    for (const QString &tip_id : data.dismissed_tip_ids)
        out << tip_id;
    out << quint32(data.schedules.size());
    for (const DailySchedule &schedule : data.schedules)
        put_schedule(out, schedule);
    out << quint32(data.progress.size());
    for (const Progress &entry : data.progress)
        put_progress(out, entry);
    return payload;
}

QByteArray encode_file(const QByteArray &payload)
{
    QByteArray file;
    file.reserve(HEADER_SIZE + payload.size());
    QDataStream out(&file, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData(MAGIC, MAGIC_SIZE);
    out << quint32(FORMAT_VERSION) << crc_of(payload) << quint64(payload.size());
    out.writeRawData(payload.constData(), int(payload.size()));
    return file;
}

// ---- reading ----

// Any malformed field stops the whole read.
struct Corrupt
{};

// Reads the payload's fields straight from memory, in the encoding QDataStream wrote them
// (QDataStream itself goes through a QBuffer for each field, which made a load of 10 000
// items a third slower). A short read, a bad tag or an impossible count throws Corrupt,
// so nothing is ever taken from a damaged file.
class Reader
{
public:
    explicit Reader(QByteArrayView payload) : m_data(payload) {}

    template <typename T>
    T number()
    {
        const char *at = take(sizeof(T));
        return qFromLittleEndian<T>(at);
    }

    // QDataStream's form: a u32 byte count (all ones for a null text), then UTF-16.
    QString text()
    {
        const auto bytes = number<quint32>();
        if (bytes == 0xFFFFFFFFu)
            return QString();
        if (bytes % 2 != 0)
            throw Corrupt{};
        const char *at = take(bytes);
        QString value(qsizetype(bytes / 2), Qt::Uninitialized);
        qFromLittleEndian<char16_t>(at, value.size(), value.data());
        return value;
    }

    bool flag()
    {
        const auto value = number<quint8>();
        if (value > 1)
            throw Corrupt{};
        return value == 1;
    }

    std::optional<QString> optional_text()
    {
        if (!flag())
            return std::nullopt;
        return text();
    }

    std::optional<qint64> optional_int()
    {
        if (!flag())
            return std::nullopt;
        return number<qint64>();
    }

    // A list's length, which can't exceed what is left of the payload (every element
    // takes at least `min_element_bytes`): a damaged count never reserves gigabytes.
    qsizetype count(qsizetype min_element_bytes)
    {
        const auto value = number<quint32>();
        if (qint64(value) * min_element_bytes > m_data.size() - m_at)
            throw Corrupt{};
        return qsizetype(value);
    }

    bool at_end() const { return m_at == m_data.size(); }

private:
    const char *take(qsizetype size)
    {
        if (size > m_data.size() - m_at)
            throw Corrupt{};
        const char *at = m_data.data() + m_at;
        m_at += size;
        return at;
    }

    QByteArrayView m_data;
    qsizetype m_at = 0;
};

// Smallest encodings: an empty string is 4 bytes, a flag 1.
constexpr qsizetype MIN_TOPIC_BYTES = 1 + 4 * 3 + 1 + 4;
constexpr qsizetype MIN_ITEM_BYTES = 1 + 8 + 4 * 2 + 4 * 2 + 1 + 4;
constexpr qsizetype MIN_TEXT_BYTES = 4;
constexpr qsizetype MIN_SCHEDULE_BYTES = 1 + 8 + 4 + 4 + 1;
constexpr qsizetype MIN_PROGRESS_BYTES = 1 + 8 + 4;

User take_user(Reader &in)
{
    User user;
    user.id = in.text();
    user.email = in.text();
    user.name = in.text();
    user.country = in.optional_text();
    user.last_sync_at = in.optional_text();
    user.last_sync_device = in.optional_text();
    return user;
}

Topic take_topic(Reader &in)
{
    Topic topic;
    topic.id = in.optional_int();
    topic.name = in.text();
    topic.description = in.text();
    topic.color = in.text();
    topic.category = in.optional_text();
    topic.created_at = in.text();
    return topic;
}

RoadmapItem take_item(Reader &in)
{
    RoadmapItem item;
    item.id = in.optional_int();
    item.topic_id = in.number<qint64>();
    item.title = in.text();
    item.body = in.text();
    item.item_order = in.number<qint32>();
    item.estimated_minutes = in.number<qint32>();
    item.is_done = in.flag();
    item.created_at = in.text();
    return item;
}

ReminderSettings take_settings(Reader &in)
{
    ReminderSettings settings;
    settings.id = in.optional_int();
    settings.enabled = in.flag();
    settings.start_time = in.text();
    settings.end_time = in.text();
    settings.count = in.number<qint32>();
    settings.days_of_week = in.number<qint32>();
    settings.start_date = in.optional_text();
    settings.end_date = in.optional_text();
    return settings;
}

DailySchedule take_schedule(Reader &in)
{
    DailySchedule schedule;
    schedule.id = in.optional_int();
    schedule.topic_id = in.number<qint64>();
    schedule.minutes_per_day = in.number<qint32>();
    schedule.notify_time = in.text();
    schedule.start_date = in.optional_text();
    return schedule;
}

Progress take_progress(Reader &in)
{
    Progress entry;
    entry.id = in.optional_int();
    entry.item_id = in.number<qint64>();
    entry.date_read = in.text();
    return entry;
}

enum class Verdict { Usable, Foreign, Corrupt };

struct Decoded
{
    Verdict verdict = Verdict::Corrupt;
    std::optional<SessionData> data;
};

Decoded decode(const QByteArray &file, const QString &user_id, const QString &backend_url)
{
    if (file.size() < HEADER_SIZE || QByteArrayView(file).first(MAGIC_SIZE) != QByteArrayView(MAGIC, MAGIC_SIZE))
        return {};
    const char *header = file.constData() + MAGIC_SIZE;
    const auto version = qFromLittleEndian<quint32>(header);
    const auto crc = qFromLittleEndian<quint32>(header + 4);
    const auto size = qFromLittleEndian<quint64>(header + 8);
    if (version != quint32(FORMAT_VERSION) || size != quint64(file.size() - HEADER_SIZE))
        return {};
    const QByteArrayView payload = QByteArrayView(file).sliced(HEADER_SIZE);
    if (crc_of(payload) != crc)
        return {};

    try {
        Reader in(payload);
        if (in.text() != backend_url)
            return {Verdict::Foreign, std::nullopt};
        SessionData data;
        data.user = take_user(in);
        if (data.user.id != user_id)
            return {Verdict::Foreign, std::nullopt};
        data.topics.resize(in.count(MIN_TOPIC_BYTES));
        for (Topic &topic : data.topics)
            topic = take_topic(in);
        data.items.resize(in.count(MIN_ITEM_BYTES));
        for (RoadmapItem &item : data.items)
            item = take_item(in);
        if (in.flag())
            data.reminder_settings = take_settings(in);
        const qsizetype tips = in.count(MIN_TEXT_BYTES);
        data.dismissed_tip_ids.reserve(tips);
        for (qsizetype i = 0; i < tips; ++i)
            data.dismissed_tip_ids.insert(in.text());
        data.schedules.resize(in.count(MIN_SCHEDULE_BYTES));
        for (DailySchedule &schedule : data.schedules)
            schedule = take_schedule(in);
        data.progress.resize(in.count(MIN_PROGRESS_BYTES));
        for (Progress &entry : data.progress)
            entry = take_progress(in);
        if (!in.at_end())
            return {};
        return {Verdict::Usable, std::move(data)};
    } catch (const Corrupt &) {
        return {}; // load() leaves the line and deletes the file
    }
}

} // namespace

QString path()
{
    ensure_folder();
    return folder() + QStringLiteral("/snapshot.bin");
}

bool save(const SessionData &data, const QString &backend_url)
{
    const QByteArray bytes = encode_file(encode_payload(data, backend_url));
    if (bytes.size() > MAX_FILE_BYTES) {
        qCWarning(lc_sync) << "snapshot not saved: it would take" << bytes.size() << "bytes";
        return false;
    }

    std::lock_guard lock(file_mutex);
    QString error;
    if (!durable_file::write_private(path(), bytes, &error)) {
        qCWarning(lc_sync) << "snapshot not saved:" << error;
        return false;
    }
    return true;
}

std::optional<SessionData> load(const QString &user_id, const QString &backend_url)
{
    std::lock_guard lock(file_mutex);
    const QString file_path = path();
    QFile file(file_path);
    if (!file.exists())
        return std::nullopt;
    Decoded decoded;
    const qint64 size = file.size();
    if (size <= MAX_FILE_BYTES && file.open(QIODevice::ReadOnly))
        decoded = decode(file.read(size), user_id, backend_url);
    file.close();
    if (decoded.verdict == Verdict::Usable)
        return std::move(decoded.data);
    qCInfo(lc_sync) << (decoded.verdict == Verdict::Foreign ? "snapshot of another account or backend deleted"
                                                            : "unusable snapshot deleted");
    QFile::remove(file_path);
    return std::nullopt;
}

void remove()
{
    std::lock_guard lock(file_mutex);
    QFile::remove(path());
}

} // namespace session_snapshot
