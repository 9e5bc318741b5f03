#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

// A bare libcurl client for the protocol tests: sends exactly what it is given and keeps
// the raw answer, so the tests see the wire format the app will see.
struct Reply
{
    long status = 0; // 0: no answer (connection failed or timed out)
    std::string body;
    std::map<std::string, std::string> headers; // names in lower case
    nlohmann::json json() const;
};

struct Request
{
    std::string method = "GET";
    std::string path; // with the query string, already percent-encoded
    std::string body;
    std::vector<std::string> headers;
    long timeout_ms = 15000;
};

Reply send_request(const std::string &base_url, const Request &request);
std::string percent_encode(const std::string &value);
