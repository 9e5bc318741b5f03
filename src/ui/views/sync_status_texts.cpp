/*
 * Turns a sync status and a given "now" into translated text: `label` makes the short line,
 * `detail` the lines of the tool tip. Both write times through `moment` and counts through
 * `waiting_count`, so the two read alike. Nothing is kept between calls, so the caller has to ask
 * again when the language or the day changes.
 */
#include "views/sync_status_texts.h"

#include "locale_service.h"
#include "string_keys.h"

#include <QStringList>

namespace sync_status_texts {

namespace {

namespace ls = locale_service;

using State = SyncStatus::State;

QString waiting_count(int count)
{
    // In the language's digits, as the times beside it are.
    return ls::tr(strings::SYNC_STATUS_WAITING, {{QStringLiteral("count"), ls::current_qlocale().toString(count)}});
}

} // namespace

// Both times are made local before their dates are compared. At UTC+2, 22:30 UTC on 2 July is
// 00:30 on 3 July, so during 3 July it shows as a time alone.
QString moment(const QDateTime &when, const QDateTime &now)
{
    const QDateTime local = when.toLocalTime();
    if (local.date() == now.toLocalTime().date())
        return ls::current_qlocale().toString(local.time(), QLocale::ShortFormat);
    return ls::format_date_time(local);
}

QString label(const SyncStatus &status, const QDateTime &now)
{
    switch (status.state) {
    case State::Saved:
        return ls::tr(strings::SYNC_STATUS_SAVED);
    case State::Waiting:
        return waiting_count(status.waiting);
    case State::Offline:
        // The start time is optional and is read only past this check.
        if (!status.offline_since)
            return ls::tr(strings::SYNC_STATUS_OFFLINE);
        return ls::tr(strings::SYNC_STATUS_OFFLINE_SINCE,
                      {{QStringLiteral("time"), moment(*status.offline_since, now)}});
    case State::Refused:
        return ls::tr(strings::SYNC_STATUS_REFUSED);
    case State::ProjectNeedsUpdate:
        return ls::tr(strings::SYNC_STATUS_PROJECT_UPDATE);
    case State::SignInNeeded:
        return ls::tr(strings::SYNC_STATUS_SIGN_IN);
    }
    return {};
}

QString detail(const SyncStatus &status, const QDateTime &now)
{
    QStringList lines;
    switch (status.state) {
    case State::Saved:
        lines << ls::tr(strings::SYNC_TIP_SAVED);
        break;
    case State::Waiting:
        lines << ls::tr(strings::SYNC_TIP_WAITING);
        break;
    case State::Offline:
        lines << ls::tr(strings::SYNC_TIP_OFFLINE);
        break;
    case State::Refused:
        lines << ls::tr(strings::SYNC_TIP_REFUSED);
        // A blank text adds no empty line.
        if (!status.refused.trimmed().isEmpty())
            lines << status.refused.trimmed();
        break;
    case State::ProjectNeedsUpdate:
        lines << ls::tr(strings::SYNC_TIP_PROJECT_UPDATE);
        break;
    case State::SignInNeeded:
        lines << ls::tr(strings::SYNC_TIP_SIGN_IN);
        break;
    }
    // The label already gives the count while changes go out; elsewhere it is news.
    if (status.state != State::Waiting && status.waiting > 0)
        lines << waiting_count(status.waiting);
    if (status.last_synced)
        lines << ls::tr(strings::SYNC_TIP_LAST_SYNCED, {{QStringLiteral("when"), moment(*status.last_synced, now)}});
    // Added in every state, so the detail has at least this line. Offline with 3 changes waiting
    // and no sync yet gives three lines: the state, the count and this one.
    lines << ls::tr(strings::SYNC_TIP_SYNC_NOW);
    return lines.join(QLatin1Char('\n'));
}

} // namespace sync_status_texts
