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
};

// What every handler needs; built once at start and shared by all worker threads.
struct Context
{
    pg::Pool *pool = nullptr;
    const Catalogue *catalogue = nullptr;
    std::string jwt_secret;
    std::string public_url; // http://127.0.0.1:<port>
    int bcrypt_cost = 10;
    bool test_mode = false;
    RuntimeSettings settings;
};
