// Two devices of one account, each a process of its own with its own HOME and its own way
// to the backend, both offline for a while and then back one after the other: of two
// edits of one field the one made later stays, also when it reaches the backend first;
// the changes to an item the other device deleted are dropped and told once; both
// reordering one topic end with its items at distinct positions; and once they read
// again, the backend and both devices show the same.
#include "fakes/fault_proxy.h"
#include "test_users.h"
#include "testsupport.h"

#include "locale_service.h"
#include "repository.h"
#include "string_keys.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest/QtTest>

namespace {

// A device process (device_process.cpp) behind a proxy of its own.
class Device final
{
public:
    explicit Device(const char *name) : m_name(name), m_proxy(testsupport::localbase_url())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString home = m_home.path();
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", home + "/.config");
        env.insert("XDG_DATA_HOME", home + "/.local/share");
        env.insert("XDG_CACHE_HOME", home + "/.cache");
        env.insert("XDG_STATE_HOME", home + "/.local/state");
        env.insert("SUPABASE_URL", m_proxy.url());
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(DEVICE_PROCESS), {});
        if (!m_process.waitForStarted(10000))
            qWarning("%s: the device process did not start", m_name);
    }

    ~Device()
    {
        m_process.closeWriteChannel(); // it ends when its input does
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }

    Device(const Device &) = delete;
    Device &operator=(const Device &) = delete;

    // The answer to the command, or nothing (and a warning) when none came.
    std::optional<QJsonObject> send(const QString &command)
    {
        m_process.write(command.toUtf8() + '\n');
        QElapsedTimer waited;
        waited.start();
        while (!m_process.canReadLine()) {
            if (m_process.state() != QProcess::Running || waited.elapsed() > 60000) {
                qWarning("%s: no answer to \"%s\"", m_name, qPrintable(command));
                return std::nullopt;
            }
            m_process.waitForReadyRead(1000);
        }
        const QJsonObject reply = QJsonDocument::fromJson(m_process.readLine()).object();
        if (!reply.value("ok").toBool()) {
            qWarning("%s: \"%s\" failed", m_name, qPrintable(command));
            return std::nullopt;
        }
        return reply;
    }

    bool act(const QString &command) { return send(command).has_value(); }

    void set_online(bool online) { m_proxy.set_backend_down(!online); }

private:
    const char *m_name;
    FaultProxy m_proxy;
    QTemporaryDir m_home;
    QProcess m_process;
};

// "title @position minutes" per item, in the order shown.
QStringList shown(const QJsonArray &items)
{
    QStringList lines;
    for (const QJsonValue &value : items) {
        const QJsonObject item = value.toObject();
        lines.append(QStringLiteral("%1 @%2 %3")
                         .arg(item.value("title").toString())
                         .arg(item.value("item_order").toInt())
                         .arg(item.value("minutes").toInt()));
    }
    return lines;
}

QStringList shown(const QList<RoadmapItem> &items)
{
    QJsonArray array;
    for (const RoadmapItem &item : items) {
        array.append(
            QJsonObject{{"title", item.title}, {"item_order", item.item_order}, {"minutes", item.estimated_minutes}});
    }
    return shown(array);
}

} // namespace

class TestTwoDevices final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(testsupport::load_localbase_env(), "the local backend fixture is not running"); }

    void offlineEditsOnTwoDevices_endByTheConflictRules_onTheBackendAndBothDevices()
    {
        const testsupport::TestUser user = testsupport::sign_up_user();
        const qint64 topic = *repository::create_topic(QStringLiteral("Shared")).id;
        QHash<QString, qint64> id;
        for (const RoadmapItem &item : repository::create_roadmap_items(topic, {"A", "B", "C", "D", "E"}))
            id.insert(item.title, *item.id);
        const auto item = [&id](const char *command, const char *title, const QString &rest = {}) {
            return QStringLiteral("%1 %2 %3").arg(QLatin1String(command)).arg(id.value(QLatin1String(title))).arg(rest);
        };

        Device laptop("laptop");
        Device desk("desk");
        const QString sign_in = QStringLiteral("sign_in %1 %2").arg(user.email, user.password);
        std::optional<QJsonObject> reply = laptop.send(sign_in);
        QVERIFY(reply);
        QCOMPARE(reply->value("items").toArray().size(), 5);
        QVERIFY(desk.act(sign_in));

        // Both go offline. A first change on each meets the unreachable backend, so what
        // follows waits on the device unsent, as it does in a long offline stretch.
        laptop.set_online(false);
        desk.set_online(false);
        QVERIFY(laptop.act(item("edit", "B", "B from the laptop")));
        QVERIFY(desk.act(item("delete", "C")));
        for (Device *device : {&laptop, &desk}) {
            QTRY_VERIFY_WITH_TIMEOUT(device->send("show").value_or(QJsonObject()).value("waiting").toInt() > 0, 10000);
        }
        QVERIFY(laptop.act(item("edit", "A", "A from the laptop")));
        QVERIFY(laptop.act(item("edit", "C", "C from the laptop")));
        QVERIFY(laptop.act(item("tick", "C")));
        QVERIFY(laptop.act(item("move", "B", QString::number(id["D"])))); // A D C B E
        QTest::qWait(20);                                                 // the desk's edits are later
        QVERIFY(desk.act(item("edit", "A", "A from the desk")));
        QVERIFY(desk.act(item("move", "D", QString::number(id["E"])))); // A B E D
        QTest::qWait(20);
        // Later than the desk's title, but of another field: it lends the laptop's older
        // title no later time.
        QVERIFY(laptop.act(item("minutes", "A", "50")));

        // The desk comes back first, the laptop after it with its older edits.
        desk.set_online(true);
        reply = desk.send("sync");
        QVERIFY(reply);
        QCOMPARE(reply->value("errors").toArray(), QJsonArray());
        laptop.set_online(true);
        reply = laptop.send("sync");
        QVERIFY(reply);
        const QString deleted_elsewhere = locale_service::tr(strings::ERR_DELETED_ELSEWHERE);
        QCOMPARE(reply->value("errors").toArray(), QJsonArray{deleted_elsewhere}); // three changes, told once
        const QStringList on_laptop = shown(reply->value("items").toArray());
        reply = desk.send("sync"); // reads again
        QVERIFY(reply);
        QCOMPARE(reply->value("errors").toArray(), QJsonArray());
        const QStringList on_desk = shown(reply->value("items").toArray());

        const QList<RoadmapItem> stored = repository::get_items_by_topic(topic);
        const QStringList on_backend = shown(stored);
        QSet<int> positions;
        QStringList titles;
        for (const RoadmapItem &item : stored) {
            positions.insert(item.item_order);
            titles.append(item.title);
        }
        QCOMPARE(positions.size(), stored.size());
        // The desk's later title; the laptop's later estimate; C deleted, with nothing of
        // the laptop's tick left; of B and E put at one position, E by the later move.
        QCOMPARE(titles, (QStringList{"A from the desk", "E", "B from the laptop", "D"}));
        QCOMPARE(stored.first().estimated_minutes, 50);
        QVERIFY(repository::get_progress_by_item(id["C"]).isEmpty());
        QCOMPARE(on_laptop, on_backend);
        QCOMPARE(on_desk, on_backend);
    }
};

TW_TEST_MAIN(TestTwoDevices)
#include "tst_two_devices.moc"
