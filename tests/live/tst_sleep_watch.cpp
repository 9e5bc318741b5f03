// The wake from sleep as logind tells it, on a private bus standing in for the system bus:
// only PrepareForSleep(false), from the named sender, on logind's object, counts as a wake.
#include "sync/sleep_watch.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QtTest/QtTest>

namespace {

void send_prepare_for_sleep(const QDBusConnection &bus, bool sleeping, const QString &path,
                            const QString &interface = QString::fromLatin1(SleepWatch::LOGIND_MANAGER))
{
    QDBusMessage signal = QDBusMessage::createSignal(path, interface, QStringLiteral("PrepareForSleep"));
    signal << sleeping;
    QVERIFY(QDBusConnection(bus).send(signal));
}

} // namespace

class TestSleepWatch final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void prepareForSleep_wakesOnlyOnTheWayBack_data()
    {
        QTest::addColumn<bool>("sleeping");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("interface");
        QTest::addColumn<int>("wakes");
        const QString path = QString::fromLatin1(SleepWatch::LOGIND_PATH);
        const QString manager = QString::fromLatin1(SleepWatch::LOGIND_MANAGER);
        QTest::newRow("woke") << false << path << manager << 1;
        QTest::newRow("going to sleep") << true << path << manager << 0;
        QTest::newRow("another object") << false << QStringLiteral("/org/example/other") << manager << 0;
        QTest::newRow("another interface") << false << path << QStringLiteral("org.example.Other") << 0;
    }

    void prepareForSleep_wakesOnlyOnTheWayBack()
    {
        QFETCH(bool, sleeping);
        QFETCH(QString, path);
        QFETCH(QString, interface);
        QFETCH(int, wakes);
        const QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY2(bus.isConnected(), "no private session bus");
        SleepWatch watch(bus, QString());
        QVERIFY(watch.listening());
        QSignalSpy woke(&watch, &SleepWatch::woke);
        send_prepare_for_sleep(bus, sleeping, path, interface);
        // A wake that should come comes within moments; one that should not, never.
        QTRY_COMPARE_WITH_TIMEOUT(woke.size(), wakes, 2000);
        QTest::qWait(wakes ? 0 : 200);
        QCOMPARE(woke.size(), wakes);
    }

    // Only logind speaks for the machine: the same signal from anyone else is no wake.
    void prepareForSleep_fromAnotherSender_isIgnored()
    {
        const QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY2(bus.isConnected(), "no private session bus");
        SleepWatch watch(bus, QString::fromLatin1(SleepWatch::LOGIND_SERVICE));
        QSignalSpy woke(&watch, &SleepWatch::woke);
        send_prepare_for_sleep(bus, false, QString::fromLatin1(SleepWatch::LOGIND_PATH));
        QTest::qWait(300);
        QCOMPARE(woke.size(), 0);
    }

    // Without the bus (a container, another system) the watch simply never tells.
    void noBus_listensToNothing()
    {
        SleepWatch watch(QDBusConnection(QStringLiteral("never-connected")), QString());
        QVERIFY(!watch.listening());
    }
};

QTEST_GUILESS_MAIN(TestSleepWatch)
#include "tst_sleep_watch.moc"
