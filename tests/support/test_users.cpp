/*
 * Creates accounts with a generated address and a common password, either through the
 * authentication service or through a client of their own. Both ways return a TestUser whose id
 * comes from the backend's answer.
 */
#include "test_users.h"

#include "auth/auth.h"
#include "backend_error.h"
#include "client.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <atomic>
#include <stdexcept>

namespace testsupport {

namespace {

const QString PASSWORD = QStringLiteral("correct-horse-42");

} // namespace

QString unique_email(const QString &tag)
{
    // The counter separates calls within a process, the process id separates processes running
    // together, and the random part helps when a later run gets the same process id.
    static std::atomic<int> counter{0};
    return QStringLiteral("%1-%2-%3-%4@example.test")
        .arg(tag)
        .arg(QCoreApplication::applicationPid())
        .arg(++counter)
        .arg(QRandomGenerator::global()->generate() % 1000000);
}

TestUser sign_up_user(const QString &name)
{
    TestUser user{QString(), unique_email(), PASSWORD, name};
    try {
        const std::optional<User> row = auth::sign_up(user.email, user.password, name);
        if (!row)
            throw std::runtime_error("sign-up returned no session (e-mail confirmation is on)");
        user.id = row->id;
    } catch (const BackendError &error) {
        throw std::runtime_error("sign-up failed: " + std::string(error.what()));
    }
    return user;
}

TestUser create_account(const QString &name)
{
    TestUser user{QString(), unique_email(), PASSWORD, name};
    // Local to this call, so the shared client is not involved in the sign-up.
    SupabaseClient private_client(localbase_url(), localbase_key());
    const SignUpResult result =
        private_client.sign_up(user.email, user.password, QJsonObject{{QStringLiteral("name"), name}});
    user.id = result.user.id;
    return user;
}

} // namespace testsupport
