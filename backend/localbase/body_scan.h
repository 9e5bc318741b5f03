#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// What the server needs to know of a JSON write body without building it: whether it is
// one object or an array of objects, which top-level keys its rows use, and whether every
// row uses the same ones. The text itself goes to PostgreSQL as it stands, so a body costs
// the server about its own size, however many small values it holds.
namespace body_scan {

struct Shape
{
    bool is_array = false;
    std::size_t rows = 0;
    // Every key a row uses, in the order first seen.
    std::vector<std::string> keys;
    // The distinct sets of keys the rows use (indices into `keys`, ascending) and, for
    // each row in order, which set it uses.
    std::vector<std::vector<std::uint32_t>> key_sets;
    std::vector<std::uint32_t> row_key_set;
};

enum class Problem {
    None,
    NotJson,     // not JSON, or nested deeper than http_util::MAX_JSON_DEPTH
    NotObjects,  // a body or an element that is not a JSON object
    UnknownKey,  // a row key `accept_key` refused (the key is in `detail`)
    NulCharacter // a string or key holding U+0000, which PostgreSQL text cannot store
};

struct Result
{
    Problem problem = Problem::None;
    std::string detail;
    Shape shape;
};

// `allow_array`: an array of objects is accepted besides one object. Every row key is
// shown to `accept_key` once; the scan stops at the first it refuses.
Result scan(const std::string &text, bool allow_array, const std::function<bool(const std::string &)> &accept_key);

} // namespace body_scan
