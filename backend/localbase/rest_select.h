#pragma once

#include "rest_query.h"

#include <string>

// The `select=` list: columns (`alias:col`), `*`, and embedded resources
// (`alias:table!hint!inner(...)`, nested to any depth), each resolved through the
// foreign keys between served tables.
namespace rest_select {

// Fills `level`'s select list (and, for embedded resources, their levels) from `text`.
void parse(const Catalogue &catalogue, const std::string &text, rest_query::Level &level);

// The embedded level a dotted parameter prefix (`roadmap_items`, `roadmap_items.tasks`)
// names, or nothing.
rest_query::Level *find_level(rest_query::Level &root, const std::string &path);

} // namespace rest_select
