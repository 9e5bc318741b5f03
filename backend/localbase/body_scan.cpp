/*
 * Reads a JSON body in one pass, without building a document, and reports its shape: the key
 * names, the distinct sets of keys and the set each row uses. The parser feeds ShapeReader its
 * events, and m_depth separates row keys from nested content. An event that returns false stops
 * the parser; scan then makes sure that a Problem is named and empties the half-filled shape.
 */
#include "body_scan.h"

#include "http_util.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <unordered_map>

namespace body_scan {

namespace {

class ShapeReader final : public nlohmann::json_sax<nlohmann::json>
{
public:
    ShapeReader(bool allow_array, const std::function<bool(const std::string &)> &accept_key, Result &result)
        : m_allow_array(allow_array), m_accept_key(accept_key), m_result(result)
    {}

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t &) override { return value(); }
    // Checked at every depth, so a NUL deep inside a nested value is found as well.
    bool string(string_t &text) override { return no_nul(text) && value(); }
    bool binary(binary_t &) override { return value(); }

    bool start_object(std::size_t) override
    {
        // Only an object that is a row starts a new key list; a nested one must leave the list of
        // its row alone.
        if (m_depth == 0 || (m_depth == 1 && m_result.shape.is_array))
            m_row_keys.clear();
        // Too deep a nesting stops the parser without naming a Problem; scan reports it as
        // NotJson.
        return ++m_depth <= http_util::MAX_JSON_DEPTH;
    }

    bool key(string_t &name) override
    {
        if (!no_nul(name))
            return false;
        // In [{"a":{"b":1}}] the key a is at depth 2 and counts, while b at depth 3 is passed
        // over.
        if (m_depth != row_depth())
            return true;
        // Names are numbered in order of first appearance, so accept_key is asked once for each
        // accepted name, not once per row.
        auto found = m_key_index.find(name);
        if (found == m_key_index.end()) {
            if (!m_accept_key(name)) {
                m_result.detail = name;
                return refuse(Problem::UnknownKey);
            }
            found = m_key_index.emplace(name, static_cast<std::uint32_t>(m_result.shape.keys.size())).first;
            m_result.shape.keys.push_back(name);
        }
        m_row_keys.push_back(found->second);
        return true;
    }

    bool end_object() override
    {
        // Compares the depth before the decrement, which is that of the object now closing.
        if (m_depth-- == row_depth())
            end_row();
        return true;
    }

    bool start_array(std::size_t) override
    {
        if (m_depth == 0) {
            if (!m_allow_array)
                return refuse(Problem::NotObjects);
            // Must be set before the first row begins, because row_depth depends on it.
            m_result.shape.is_array = true;
        } else if (m_depth == 1 && m_result.shape.is_array) {
            return refuse(Problem::NotObjects);
        }
        return ++m_depth <= http_util::MAX_JSON_DEPTH;
    }

    bool end_array() override
    {
        --m_depth;
        return true;
    }

    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override
    {
        // Keeps a more precise Problem that was noted earlier.
        if (m_result.problem == Problem::None)
            m_result.problem = Problem::NotJson;
        return false;
    }

    bool ended_well() const { return m_result.problem == Problem::None && m_depth == 0; }

private:
    int row_depth() const { return m_result.shape.is_array ? 2 : 1; }

    // A value directly in the array body is not a row object.
    bool value()
    {
        return m_depth == 0 || (m_depth == 1 && m_result.shape.is_array) ? refuse(Problem::NotObjects) : true;
    }

    bool no_nul(const std::string &text)
    {
        return text.find('\0') == std::string::npos || refuse(Problem::NulCharacter);
    }

    bool refuse(Problem problem)
    {
        m_result.problem = problem;
        return false;
    }

    // Sorting and removing repeats makes the order of keys irrelevant. The rows {"a":1,"b":2},
    // {"b":3,"a":4} and {"a":5} give the key sets [0,1] and [0], and row_key_set becomes 0, 0, 1.
    void end_row()
    {
        std::sort(m_row_keys.begin(), m_row_keys.end());
        m_row_keys.erase(std::unique(m_row_keys.begin(), m_row_keys.end()), m_row_keys.end());
        auto found = m_set_index.find(m_row_keys);
        if (found == m_set_index.end()) {
            found = m_set_index.emplace(m_row_keys, static_cast<std::uint32_t>(m_result.shape.key_sets.size())).first;
            m_result.shape.key_sets.push_back(m_row_keys);
        }
        m_result.shape.row_key_set.push_back(found->second);
        ++m_result.shape.rows;
    }

    bool m_allow_array;
    // Held by reference like m_result, so both must outlive the reader.
    const std::function<bool(const std::string &)> &m_accept_key;
    Result &m_result;
    int m_depth = 0;
    std::vector<std::uint32_t> m_row_keys;
    std::unordered_map<std::string, std::uint32_t> m_key_index;
    std::map<std::vector<std::uint32_t>, std::uint32_t> m_set_index;
};

} // namespace

Result scan(const std::string &text, bool allow_array, const std::function<bool(const std::string &)> &accept_key)
{
    Result result;
    ShapeReader reader(allow_array, accept_key, result);
    const bool parsed = nlohmann::json::sax_parse(text, &reader);
    if (!parsed || !reader.ended_well()) {
        if (result.problem == Problem::None)
            result.problem = Problem::NotJson;
        // The detail stays, so the caller can still name the refused key.
        result.shape = {};
    }
    return result;
}

} // namespace body_scan
