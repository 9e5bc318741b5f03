/*
 * Performs one HTTP exchange per call through libcurl and gathers the answer in a Reply. During
 * the transfer libcurl calls the two collectors, which fill the body and the headers through the
 * pointer set as their user data. Each call has its own handle, so no connection or cookie carries
 * over between requests.
 */
#include "rest_client.h"

#include <curl/curl.h>

#include <algorithm>

namespace {

size_t collect_body(char *data, size_t size, size_t count, void *user)
{
    // Appends because libcurl may deliver a body in several pieces; returning a different size
    // would abort the transfer.
    static_cast<Reply *>(user)->body.append(data, size * count);
    return size * count;
}

size_t collect_header(char *data, size_t size, size_t count, void *user)
{
    const std::string line(data, size * count);
    const auto colon = line.find(':');
    // The status line and the closing blank line have no colon and are skipped. A repeated header
    // keeps its last value.
    if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        value.erase(value.find_last_not_of(" \t\r\n") + 1);
        static_cast<Reply *>(user)->headers[name] = value;
    }
    return size * count;
}

} // namespace

nlohmann::json Reply::json() const
{
    // Exceptions are off: a body that is not JSON gives a discarded value.
    return nlohmann::json::parse(body, nullptr, false);
}

Reply send_request(const std::string &base_url, const Request &request)
{
    Reply reply;
    CURL *curl = curl_easy_init();
    const std::string url = base_url + request.path;
    curl_slist *headers = nullptr;
    for (const auto &h : request.headers)
        headers = curl_slist_append(headers, h.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (request.method != "GET") {
        // libcurl does not copy these bytes, so the request has to outlive the transfer.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collect_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply);
    // Bypasses any proxy set in the environment.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, request.timeout_ms);
    if (curl_easy_perform(curl) == CURLE_OK)
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return reply;
}

std::string percent_encode(const std::string &value)
{
    CURL *curl = curl_easy_init();
    char *out = curl_easy_escape(curl, value.c_str(), static_cast<int>(value.size()));
    std::string result = out ? out : "";
    curl_free(out);
    curl_easy_cleanup(curl);
    return result;
}
