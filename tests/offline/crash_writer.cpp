// Keeps recording changes into an account's replica, as a session offline does, until it
// is killed; after each recorded action it prints the client keys the action added, so
// the test knows which ones were committed before the kill.
//
//   crash_writer <user id> <backend url>
#include "sync/replica.h"

#include <QCoreApplication>
#include <QUuid>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    std::unique_ptr<offline::Replica> replica =
        offline::Replica::open(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    qint64 id = std::min<qint64>(replica->lowest_id(), 0);
    for (int n = 0;; ++n) {
        // A new topic with an item in it, the item then ticked: one action, one transaction.
        const qint64 topic = --id;
        const qint64 item = --id;
        const QString topic_key = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString item_key = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString made_at = QStringLiteral("2027-01-04T10:00:00.000Z");
        offline::Change new_topic = offline::insert_row(QStringLiteral("topics"), topic, topic_key,
                                                        {{QStringLiteral("name"), QStringLiteral("T%1").arg(n)}});
        offline::Change new_item = offline::insert_row(
            QStringLiteral("roadmap_items"), item, item_key,
            {{QStringLiteral("topic_id"), static_cast<double>(topic)}, {QStringLiteral("title"), QStringLiteral("I")}});
        offline::Change tick =
            offline::update_row(QStringLiteral("roadmap_items"), item, {{QStringLiteral("is_done"), true}});
        for (offline::Change *change : {&new_topic, &new_item, &tick})
            change->made_at = made_at;
        replica->record({new_topic, new_item, tick});
        std::printf("%s %s\n", qPrintable(topic_key), qPrintable(item_key));
        std::fflush(stdout);
    }
}
