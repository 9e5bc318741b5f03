#include "sync/push_verdict.h"

#include <QStringList>

namespace offline {

namespace {

// SQLSTATEs (and PostgREST codes) that name something the project does not have yet.
bool names_missing_schema(const QString &code)
{
    static const QStringList missing = {
        QStringLiteral("42703"),    // undefined column
        QStringLiteral("42P01"),    // undefined table
        QStringLiteral("42883"),    // undefined function
        QStringLiteral("PGRST202"), // function not in the schema cache
        QStringLiteral("PGRST204"), // column not in the schema cache
        QStringLiteral("PGRST205"), // table not in the schema cache
    };
    return missing.contains(code);
}

// SQLSTATE classes of a database in trouble rather than a change it refuses:
// connections, resources, limits, serialization and locks, operator intervention,
// system and internal errors.
bool is_transient(const QString &code)
{
    static const QStringList classes = {QStringLiteral("08"), QStringLiteral("40"), QStringLiteral("53"),
                                        QStringLiteral("54"), QStringLiteral("55"), QStringLiteral("57"),
                                        QStringLiteral("58"), QStringLiteral("XX")};
    return code.size() == 5 && classes.contains(code.left(2));
}

} // namespace

Verdict verdict_of(const QJsonObject &outcome)
{
    const QString status = outcome.value(QLatin1String("status")).toString();
    if (status == QLatin1String("ok"))
        return Verdict::Confirmed;
    if (status == QLatin1String("gone"))
        return Verdict::Gone;
    const QString code = outcome.value(QLatin1String("code")).toString();
    if (names_missing_schema(code))
        return Verdict::Outdated;
    if (is_transient(code))
        return Verdict::Retry;
    if (code == QLatin1String("23503"))
        return Verdict::Gone; // what it hangs off was deleted elsewhere
    if (status == QLatin1String("error"))
        return Verdict::Refused;
    return Verdict::Retry; // an answer this version cannot read: keep the change
}

Verdict verdict_of_failure(int status, const QString &code)
{
    if (names_missing_schema(code))
        return Verdict::Outdated;
    if (status == 0 || status == 408 || status == 429 || status >= 500)
        return Verdict::Retry;
    if (status == 401)
        return Verdict::SignIn;
    if (status == 413)
        return Verdict::Split;
    if (status == 409)
        return Verdict::Retry; // a clash over the request's own keys resolves itself when sent again
    if (status >= 400)
        return Verdict::Refused;
    return Verdict::Retry;
}

} // namespace offline
