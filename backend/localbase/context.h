#pragma once

#include "catalogue.h"
#include "pg.h"

#include <atomic>
#include <string>

// Settings that test mode may change while the server runs.
struct RuntimeSettings
{
    std::atomic<bool> require_email_confirmation{false};
    std::atomic<int> access_token_ttl{3600}; // seconds
    // How long a used refresh token still answers with its successor: a refresh whose
    // answer was lost, or two windows sharing one session, must not end the session.
    std::atomic<int> refresh_reuse_interval{10}; // seconds
    // The most rows one read answers with, as a hosted backend caps them; 0: no cap.
    std::atomic<int> max_rows{0};
};

// What every handler needs; built once at start and shared by all worker threads.
struct Context
{
    pg::Pool *pool = nullptr;
    const Catalogue *catalogue = nullptr;
    std::string jwt_secret;
    std::string public_url; // http://127.0.0.1:<port>
    int bcrypt_cost = 10;
    // A hash of a random password at bcrypt_cost: checked against when the address is
    // unknown, so that a wrong address costs the same time as a wrong password.
    std::string dummy_hash;
    bool test_mode = false;
    std::string admin_token; // test mode: what /__test requests must present
    RuntimeSettings settings;
};
