#pragma once

#include "catalogue.h"
#include "pg.h"
#include "realtime_hub.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

// Row changes from PostgreSQL to the realtime hub's subscribers. Triggers on the published
// tables NOTIFY `localbase_changes` with only the table, the operation and the row's key;
// this thread LISTENs on a connection of its own and, for each change, reads the row once
// per subscribing identity, as that identity (its role and JWT claims in the transaction,
// the way data requests run), so row-level security decides who sees it. A deleted row
// cannot be read by anyone: its event carries the old key only and goes to every
// subscriber of the table.
class RealtimeChanges final
{
public:
    RealtimeChanges(std::string conninfo, pg::Pool &pool, const Catalogue &catalogue, RealtimeHub &hub);
    ~RealtimeChanges();
    RealtimeChanges(const RealtimeChanges &) = delete;
    RealtimeChanges &operator=(const RealtimeChanges &) = delete;

    // The tables in the supabase_realtime publication, as a project lists them.
    static std::set<std::string> published_tables(pg::Connection &conn);

    void stop();

private:
    void run();
    void listen_until_lost(PGconn *conn);
    void dispatch(const std::string &payload);
    // The column names and type names subscribers are told of, per table.
    const nlohmann::json &columns_of(const std::string &table);

    std::string m_conninfo;
    pg::Pool &m_pool;
    const Catalogue &m_catalogue;
    RealtimeHub &m_hub;
    std::map<std::string, nlohmann::json> m_columns;
    int m_wake_fd = -1;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};
