// Prepares the stored-session case of bench/startup.sh: signs a new account up against
// the backend named by SUPABASE_URL and SUPABASE_KEY and gives it the starter topic, so
// that $HOME/.config/trailwright/session.json holds a session the application adopts at
// its next start. Usage: startup_session <email> <password>
#include "auth/auth.h"
#include "client.h"
#include "seed.h"
#include "seeds/dsa.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <email> <password>\n", argv[0]);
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
    } catch (const std::exception &error) {
        std::fprintf(stderr, "startup_session: %s\n", error.what());
        return 1;
    }
    return 0;
}
