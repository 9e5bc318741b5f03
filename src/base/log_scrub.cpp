/*
 * Blanks out secrets in a log line in two passes: first by shape, with three patterns run one
 * after the other, then by value, with the current contents of the listed environment variables.
 * Text that matches neither comes through unchanged.
 */
#include "log_scrub.h"

#include <QRegularExpression>
#include <QUrl>

namespace logging {

namespace {

const QString REMOVED = QStringLiteral("[removed]");
constexpr qsizetype SHORTEST_SECRET = 8;

// Each thread keeps its own compiled copies: the handler runs on any thread.
struct Patterns
{
    QRegularExpression bearer{QStringLiteral(R"(\b(Bearer|Basic)\s+[A-Za-z0-9._~+/=-]+)"),
                              QRegularExpression::CaseInsensitiveOption};
    QRegularExpression jwt{QStringLiteral(R"(\beyJ[A-Za-z0-9_-]{4,}\.[A-Za-z0-9_-]{4,}\.[A-Za-z0-9_-]*)")};
    // A secret's name, what joins it to its value (":", "=", JSON quotes), the value.
    QRegularExpression named{
        QStringLiteral(R"(\b((?:x-)?api[_-]?key|supabase[_-]?key|(?:access|refresh|id|admin)?[_-]?token|)"
                       R"(password|passwd|(?:client|jwt)?[_-]?secret)\b(["']?\s*[:=]\s*["']?))"
                       R"((?!\[removed\])(?!Bearer\b)[^\s"',;&)}\]]+)"),
        QRegularExpression::CaseInsensitiveOption};
};

const Patterns &patterns()
{
    thread_local const Patterns compiled;
    return compiled;
}

} // namespace

QString scrub(const QString &line)
{
    const Patterns &p = patterns();
    QString clean = line;
    // The order matters: the named pattern runs last and skips a value that already reads
    // "[removed]". Without that check, "apikey=[removed]" would match up to the closing bracket
    // and become "apikey=[removed]]".
    clean.replace(p.bearer, QStringLiteral("\\1 ") + REMOVED);
    clean.replace(p.jwt, REMOVED);
    clean.replace(p.named, QStringLiteral("\\1\\2") + REMOVED);
    for (const QByteArray &name : SECRET_VARIABLES) {
        const QString value = qEnvironmentVariable(name.constData()).trimmed();
        if (value.size() < SHORTEST_SECRET)
            continue;
        clean.replace(value, REMOVED);
        // In a URL the value may stand percent-encoded: "ab/cd+12" appears as "ab%2Fcd%2B12",
        // which the plain replacement misses.
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(value));
        if (encoded != value)
            clean.replace(encoded, REMOVED);
    }
    return clean;
}

} // namespace logging
