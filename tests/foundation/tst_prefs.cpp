// The preferences table against the real file in the test's own HOME: writers on two
// threads at once, files written by earlier versions, and values a hand edit left odd.
#include "prefs.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <latch>
#include <thread>

namespace {

// Writes per thread: enough for unlocked read-merge-writes to overlap many times over.
constexpr int WRITES = 150;

// Picks the pattern for a run. Both write() and lost() switch on it, so a new value needs a case
// in each: one to store an entry and one to look for it.
enum class Writers {
    OneAccountEach, // both write one per-account key, each for accounts of its own
    OneListBoth,    // both add to the same list
    OneKeyEach,     // each grows an entry under a top-level key of its own
};

// Builds a name that is unique to the thread and step, such as "account-1-7" for thread 1, step 7.
// No two writes share a name, so one that is missing afterwards was lost and not replaced.
QString account(int thread, int i)
{
    return QStringLiteral("account-%1-%2").arg(thread).arg(i);
}

// Makes the single change for step i. Both threads call it without a lock of their own, so keeping
// the changes apart is left entirely to prefs.
void write(Writers writers, int thread, int i)
{
    switch (writers) {
    case Writers::OneAccountEach:
        prefs::set(prefs::REMINDER_SNOOZES, account(thread, i), QJsonObject{{QString::number(i), i}});
        break;
    case Writers::OneListBoth:
        // The append happens inside the callback, on the list that update hands over. A separate
        // get followed by a set would let the other thread write in between, and its entry would
        // vanish.
        prefs::update(prefs::NOTIFICATION_TEST_SHOWN, [&](QStringList &shown) { shown.append(account(thread, i)); });
        break;
    case Writers::OneKeyEach: {
        // Only the day number used as the key is checked later; the date is the same for every
        // entry.
        const auto grow = [i](QJsonObject &days) { days.insert(QString::number(i), QStringLiteral("2026-01-01")); };
        if (thread == 0)
            prefs::update(prefs::PACE_FIRST_SEEN, QStringLiteral("mine"), grow);
        else
            prefs::update(prefs::PENDING_CLEANUP, QStringLiteral("mine"), grow);
        break;
    }
    }
}

// What each thread wrote and can't find any more.
QStringList lost(Writers writers)
{
    QStringList missing;
    const QStringList shown = prefs::get(prefs::NOTIFICATION_TEST_SHOWN);
    // The order matches the thread numbers in write(): index 0 is the key thread 0 grows, index 1
    // the one thread 1 grows.
    const QJsonObject days[] = {prefs::get(prefs::PACE_FIRST_SEEN, QStringLiteral("mine")),
                                prefs::get(prefs::PENDING_CLEANUP, QStringLiteral("mine"))};
    for (int thread = 0; thread < 2; ++thread) {
        for (int i = 0; i < WRITES; ++i) {
            bool kept = false;
            switch (writers) {
            case Writers::OneAccountEach:
                // The fallback is -1 because step 0 stores the value 0, and toInt's default of 0
                // would make a missing entry look kept.
                kept = prefs::get(prefs::REMINDER_SNOOZES, account(thread, i)).value(QString::number(i)).toInt(-1) == i;
                break;
            case Writers::OneListBoth:
                // Exactly one, so an entry that was added twice is reported as well as one that is
                // gone.
                kept = shown.count(account(thread, i)) == 1;
                break;
            case Writers::OneKeyEach:
                kept = days[thread].contains(QString::number(i));
                break;
            }
            // The account name serves as a label for all patterns. For OneKeyEach, "account-1-7"
            // means day "7" under the key of thread 1.
            if (!kept)
                missing.append(account(thread, i));
        }
    }
    return missing;
}

// Puts raw bytes at the settings path without going through prefs, so a test can start from
// content that prefs itself would not write. It returns void because QVERIFY leaves the function
// with a plain return when it fails.
void write_file(const QByteArray &content)
{
    QDir().mkpath(prefs::config_dir());
    QFile file(prefs::settings_path());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

} // namespace

class TestPrefs final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each test function and each data row, so every one starts without a
    // settings file.
    void init() { QFile::remove(prefs::settings_path()); }

    void concurrentWriters_loseNoKey_data()
    {
        QTest::addColumn<Writers>("writers");
        QTest::newRow("one per-account key, accounts of their own") << Writers::OneAccountEach;
        QTest::newRow("one list, both adding") << Writers::OneListBoth;
        QTest::newRow("a key of their own each") << Writers::OneKeyEach;
    }
    void concurrentWriters_loseNoKey()
    {
        QFETCH(Writers, writers);
        prefs::set(prefs::THEME, QStringLiteral("dark")); // a bystander neither thread writes
        // Holds both threads until each has arrived, so that their loops overlap. Otherwise the
        // first could finish its 150 writes before the second had started.
        std::latch start(2);
        const auto writer = [&](int thread) {
            start.arrive_and_wait();
            for (int i = 0; i < WRITES; ++i)
                write(writers, thread, i);
        };
        std::thread first(writer, 0);
        std::thread second(writer, 1);
        // Both joins come before lost() reads anything, and before the latch and the row's value,
        // which the threads use by reference, go out of scope.
        first.join();
        second.join();

        const QStringList missing = lost(writers);
        // value(0) gives an empty string for an empty list, so the message can be built even when
        // nothing is missing.
        QVERIFY2(missing.isEmpty(), qPrintable(QString::number(missing.size()) + " lost, first " + missing.value(0)));
        // "dark" differs from the fallback "light", so a dropped theme key would show here.
        QCOMPARE(prefs::get(prefs::THEME), QStringLiteral("dark"));
        QFile file(prefs::settings_path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(QJsonDocument::fromJson(file.readAll()).isObject());
        // A writer that read a half-written file would take it for a corrupt one and set it aside
        // under such a name.
        QVERIFY(QDir(prefs::config_dir()).entryList({QStringLiteral("settings.json.corrupt-*")}).isEmpty());
    }

    // Every key as an earlier version wrote it reads through the table, and a write of one
    // key keeps the rest, the keys this version does not know included.
    void fileOfAnEarlierVersion_readsThroughTheTableAndSurvivesAWrite()
    {
        const QByteArray earlier = R"({
  "last_update_check": "2025-03-07 14:03 UTC",
  "locale": "de",
  "notification_test_shown": ["u-1", "u-2"],
  "pace_first_seen": {"u-1": {"7": "2025-02-01"}},
  "reminder_snoozes": {"u-1": {"42": {"until": "2025-03-08T09:00:00Z", "misses": 2}}, "u-2": {}},
  "restore_cleanup": {"u-2": {"topics": [5, 6], "tips": ["shortcuts"]}},
  "theme": "system",
  "window_geometry": "kept by a later version"
})";
        write_file(earlier);

        QCOMPARE(prefs::get(prefs::THEME), QStringLiteral("system"));
        QCOMPARE(prefs::get(prefs::LOCALE), std::optional<QString>(QStringLiteral("de")));
        QCOMPARE(prefs::get(prefs::LAST_UPDATE_CHECK), QStringLiteral("2025-03-07 14:03 UTC"));
        QCOMPARE(prefs::get(prefs::NOTIFICATION_TEST_SHOWN),
                 (QStringList{QStringLiteral("u-1"), QStringLiteral("u-2")}));
        QCOMPARE(prefs::get(prefs::PACE_FIRST_SEEN, QStringLiteral("u-1")).value(QStringLiteral("7")).toString(),
                 QStringLiteral("2025-02-01"));
        const QJsonObject snooze =
            prefs::get(prefs::REMINDER_SNOOZES, QStringLiteral("u-1")).value(QStringLiteral("42")).toObject();
        QCOMPARE(snooze.value(QStringLiteral("misses")).toInt(), 2);
        // The value sits under "restore_cleanup" in the file, so this also pins the stored name,
        // which differs from the constant's.
        QCOMPARE(prefs::get(prefs::PENDING_CLEANUP, QStringLiteral("u-2")).value(QStringLiteral("topics")).toArray(),
                 (QJsonArray{5, 6}));
        QVERIFY(prefs::get(prefs::PENDING_CLEANUP, QStringLiteral("u-1")).isEmpty());

        const QJsonObject before = prefs::read_settings();
        // Setting an empty object removes the account's entry. The {} already stored for u-2
        // stays, because this write does not touch that account.
        prefs::set(prefs::REMINDER_SNOOZES, QStringLiteral("u-1"), QJsonObject{});
        QJsonObject expected = before;
        expected.insert(QStringLiteral("reminder_snoozes"), QJsonObject{{QStringLiteral("u-2"), QJsonObject{}}});
        // Compares the whole object, so a change to any other key fails, including
        // "window_geometry", which is not read through the table here.
        QCOMPARE(prefs::read_settings(), expected);
    }

    // A hand edit may leave any JSON under a key: it reads as the key's fallback or as
    // empty text, never as a crash or another key's value.
    void oddStoredValues_readAsTheFallback_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<bool>("locale_set");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<int>("snoozes");
        QTest::newRow("nothing stored") << QByteArray("{}") << "light" << false << QStringList() << 0;
        // A stored null counts as not set: the theme falls back to "light" and the locale has no
        // value.
        QTest::newRow("nulls") << QByteArray(R"({"theme":null,"locale":null,"notification_test_shown":null})")
                               << "light" << false << QStringList() << 0;
        // A value of the wrong type is not the same as none. The theme 1 reads as empty text and
        // not as "light", and the locale false still counts as set. The list keeps only its
        // strings, so ["u-1",7,null] gives "u-1".
        QTest::newRow("other types")
            << QByteArray(
                   R"({"theme":1,"locale":false,"notification_test_shown":["u-1",7,null],"reminder_snoozes":[1]})")
            << "" << true << QStringList{"u-1"} << 0;
        // The entry of u-1 is a string and reads as an empty object. The size must be 0 and not 1,
        // which would mean that the entry of u-2 had been returned.
        QTest::newRow("account entry not an object")
            << QByteArray(R"({"reminder_snoozes":{"u-1":"soon","u-2":{"3":{}}}})") << "light" << false << QStringList()
            << 0;
    }
    void oddStoredValues_readAsTheFallback()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, theme);
        QFETCH(bool, locale_set);
        QFETCH(QStringList, shown);
        QFETCH(int, snoozes);
        write_file(file);
        QCOMPARE(prefs::get(prefs::THEME), theme);
        QCOMPARE(prefs::get(prefs::LOCALE).has_value(), locale_set);
        QCOMPARE(prefs::get(prefs::NOTIFICATION_TEST_SHOWN), shown);
        QCOMPARE(prefs::get(prefs::REMINDER_SNOOZES, QStringLiteral("u-1")).size(), snoozes);
    }

    void locale_setToNothing_removesTheKey()
    {
        prefs::set(prefs::LOCALE, QStringLiteral("fr"));
        prefs::set(prefs::THEME, QStringLiteral("dark"));
        prefs::set(prefs::LOCALE, std::nullopt);
        // The key must be gone from the file, not left there with a null or empty value, and the
        // theme written in between must remain.
        QCOMPARE(prefs::read_settings().keys(), QStringList{QStringLiteral("theme")});
        QVERIFY(!prefs::get(prefs::LOCALE));
    }
};

TW_TEST_MAIN(TestPrefs)
#include "tst_prefs.moc"
