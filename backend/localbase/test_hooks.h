#pragma once

#include "context.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// Request counting and fault injection, in test mode only, through the /__test
// endpoints. Those answer only requests that carry the admin token made for this start
// (Authorization: Bearer), and take bodies only as application/json, so that no web
// page the tester visits can reach them through the browser.
class TestHooks
{
public:
    // Answers 401 (no or wrong token) or 415 (a body not declared as JSON) and returns
    // false when a /__test request may not go on.
    static bool admit(const Context &ctx, const httplib::Request &req, httplib::Response &res);

    // Longest a stalled request is held, whatever a test asks for.
    static constexpr int MAX_STALL_MS = 60000;

    // Counts the request and applies the first armed fault matching it. Returns true when
    // the fault answered the request (the normal handler must not run).
    bool before_request(const httplib::Request &req, httplib::Response &res);

    // Wakes every stalled request (at shutdown) and refuses new stalls.
    void shutdown();

    void register_routes(httplib::Server &server, Context &ctx);

private:
    struct Fault
    {
        int id = 0;
        std::string path_prefix;
        std::string method; // empty: any
        int status = 0;     // 0: only stall, then answer normally
        int remaining = 1;  // 0: until cleared
        int stall_ms = 0;
        std::optional<std::string> body;
        nlohmann::json to_json() const;
    };

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    int m_next_id = 1;
    std::vector<Fault> m_faults;
    std::map<std::pair<std::string, std::string>, long long> m_counts; // (method, path)
};
