#pragma once

#include <QString>

// Fresh accounts on the local backend, one per test (row-level security keeps them
// apart). Call after testsupport::load_localbase_env(), which must run before the
// shared backend client is first used.
namespace testsupport {

struct TestUser
{
    QString id;
    QString email;
    QString password;
    QString name;
};

// A unique address per call, across processes and runs: "<tag>-<pid>-<n>-<random>@example.test".
QString unique_email(const QString &tag = QStringLiteral("user"));

// Signs up a new account through the authentication service and leaves it signed in
// on the shared client (with its `users` row and the session file, as after a real
// sign-up). Sign-up must not require e-mail confirmation. Throws std::runtime_error
// when the backend refuses.
TestUser sign_up_user(const QString &name = QStringLiteral("Test User"));

// Creates an account on a private client, leaving the shared client, the session file
// and the `users` table untouched (the account has no `users` row yet).
TestUser create_account(const QString &name = QStringLiteral("Test User"));

} // namespace testsupport
