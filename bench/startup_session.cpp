// Prepares the stored-session case of bench/startup.sh: signs a new account up against
// the backend named by SUPABASE_URL and SUPABASE_KEY and gives it the starter topic, so
// that $HOME/.config/trailwright/session.json holds a session the application adopts at
// its next start; with two numbers more, the account also gets that many sample topics
// holding that many items between them (a learner's account after months of use).
// Usage: startup_session <email> <password> [<topics> <items>]
#include "auth/auth.h"
#include "client.h"
#include "sample_roadmaps.h"
#include "seed.h"
#include "seeds/dsa.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    int topics = 0;
    int items = 0;
    if (argc == 5) {
        topics = QString::fromLocal8Bit(argv[3]).toInt();
        items = QString::fromLocal8Bit(argv[4]).toInt();
    }
    if ((argc != 3 && argc != 5) || topics < 0 || items < 0 || (items > 0 && topics == 0)) {
        std::fprintf(stderr, "usage: %s <email> <password> [<topics> <items>]\n", argv[0]);
        return 2;
    }
    try {
        const std::optional<User> user =
            auth::sign_up(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
        if (!user) {
            std::fprintf(stderr, "startup_session: the backend wants the e-mail address confirmed first\n");
            return 1;
        }
        seed::seed_topic(client::get_client(), user->id, seeds::dsa::DSA_SEED);
        if (topics > 0)
            sample_roadmaps::store(client::get_client(), user->id, topics, items);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "startup_session: %s\n", error.what());
        return 1;
    }
    return 0;
}
