// One device of an account, in a process of its own (its own HOME, its own way to the
// backend): the session's store, actions, replica and sync engine as the app has them,
// driven by commands on standard input, one a line. Each command is answered, once it is
// carried out, by one JSON line on standard output:
//
//   sign_in <email> <password>    signs in and reads the account
//   edit <item id> <title>        renames an item
//   minutes <item id> <minutes>   changes an item's estimate
//   tick <item id>
//   move <item id> <neighbour id> puts the item where its neighbour is
//   delete <item id>
//   sync                          sends what waits, then reads the account again
//   show                          answers only
//
//   {"ok": bool, "items": [{"id", "title", "item_order", "is_done", "minutes"}, ...],
//    "errors": [messages the user was told since the last answer], "waiting": n}
//
// Actions are answered once they are on this device's disk; while the backend cannot be
// reached they wait there, as in the app.
#include "actions/action_errors.h"
#include "actions/item_actions.h"
#include "actions/session_actions.h"
#include "async/async_task.h"
#include "auth/auth.h"
#include "session/session_backend.h"
#include "session/session_loader.h"
#include "session_store.h"
#include "sync/session_outbox.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {

class Device final : public QObject
{
public:
    Device()
    {
        connect(m_actions.errors(), &ActionErrors::failed, this, [this](const QString &text) { m_told.append(text); });
        // Offline, the first change meets the unreachable backend and the engine then
        // waits long: what follows stays unsent (and may fold) until `sync` asks.
        m_actions.outbox()->engine()->set_retry_delays(20000, 60000);
    }

    void run(const QStringList &words)
    {
        const QString command = words.value(0);
        const qint64 id = words.value(1).toLongLong();
        ItemActions *items = m_actions.items();
        if (command == QLatin1String("sign_in") && words.size() == 3) {
            sign_in(words[1], words[2]);
        } else if (command == QLatin1String("edit") && m_store.item(id)) {
            const RoadmapItem item = *m_store.item(id);
            items->edit(id, words.mid(2).join(' '), item.body, item.estimated_minutes);
            when_kept();
        } else if (command == QLatin1String("minutes") && m_store.item(id)) {
            const RoadmapItem item = *m_store.item(id);
            items->edit(id, item.title, item.body, words.value(2).toInt());
            when_kept();
        } else if (command == QLatin1String("tick") && m_store.item(id)) {
            items->set_done(id, true);
            when_kept();
        } else if (command == QLatin1String("move") && m_store.item(id)) {
            items->move(id, words.value(2).toLongLong());
            when_kept();
        } else if (command == QLatin1String("delete") && m_store.item(id)) {
            items->remove(id);
            when_kept();
        } else if (command == QLatin1String("sync")) {
            m_actions.outbox()->engine()->push_now();
            when_all_saved();
        } else if (command == QLatin1String("show")) {
            answer(true);
        } else {
            answer(false);
        }
    }

private:
    void sign_in(const QString &email, const QString &password)
    {
        async::run(
            this,
            [email, password] {
                auth::sign_in(email, password);
                return session_backend::user_id();
            },
            [this](const QString &user_id) {
                m_actions.outbox()->replica().open(user_id, session_backend::url());
                read_again();
            },
            [this](std::exception_ptr error) {
                std::fprintf(stderr, "sign-in failed: %s\n", qPrintable(async::message(error)));
                answer(false);
            });
    }

    // The actions queue their changes on the replica's lane: a job behind them runs once
    // they are on the disk.
    void when_kept()
    {
        m_actions.outbox()->replica().run(
            this, [](offline::Replica &) {}, [this] { answer(true); },
            [this](std::exception_ptr error) {
                std::fprintf(stderr, "the replica failed: %s\n", qPrintable(async::message(error)));
                answer(false);
            });
    }

    void when_all_saved()
    {
        offline::SyncEngine *engine = m_actions.outbox()->engine();
        if (engine->state() != offline::SyncEngine::State::Saved) {
            QTimer::singleShot(50, this, [this] { when_all_saved(); });
            return;
        }
        m_actions.outbox()->replica().run(
            this, [](offline::Replica &replica) { return replica.waiting_count(); },
            [this](int waiting) {
                if (waiting > 0)
                    QTimer::singleShot(50, this, [this] { when_all_saved(); });
                else
                    read_again();
            },
            [this](std::exception_ptr) { answer(false); });
    }

    void read_again()
    {
        async::run(
            this, [] { return session_loader::load(false); },
            [this](const SessionData &data) { m_actions.outbox()->take_backend_rows(data, [this] { answer(true); }); },
            [this](std::exception_ptr error) {
                std::fprintf(stderr, "the account could not be read: %s\n", qPrintable(async::message(error)));
                answer(false);
            });
    }

    void answer(bool ok)
    {
        QJsonArray items;
        for (const RoadmapItem &item : m_store.items()) {
            items.append(QJsonObject{{"id", static_cast<double>(item.id.value_or(0))},
                                     {"title", item.title},
                                     {"item_order", item.item_order},
                                     {"is_done", item.is_done},
                                     {"minutes", item.estimated_minutes}});
        }
        const QJsonObject reply{{"ok", ok},
                                {"items", items},
                                {"errors", QJsonArray::fromStringList(m_told)},
                                {"waiting", m_actions.outbox()->engine()->waiting()}};
        m_told.clear();
        std::printf("%s\n", QJsonDocument(reply).toJson(QJsonDocument::Compact).constData());
        std::fflush(stdout);
    }

    SessionStore m_store;
    SessionActions m_actions{&m_store};
    QStringList m_told;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    Device device;
    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&commands, &QSocketNotifier::activated, &app, [&] {
        char chunk[4096];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got <= 0) {
            QCoreApplication::quit(); // the test has gone
            return;
        }
        pending.append(chunk, got);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QString line = QString::fromUtf8(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
            device.run(line.split(' ', Qt::SkipEmptyParts));
        }
    });
    return QCoreApplication::exec();
}
