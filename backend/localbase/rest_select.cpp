/*
 * Turns the text of a select list into a tree of levels whose columns and embedded resources are
 * resolved against the catalogue. parse splits the text at its outer commas and hands each item to
 * parse_item, which looks up a column or has resolve pick a foreign key and then calls parse again
 * for the part in parentheses. find_level walks the finished tree by embed name, so parse has to
 * run first. Levels keep pointers into the catalogue, which must outlive them.
 */
#include "rest_select.h"

#include "http_util.h"
#include "rest_filter.h"

namespace rest_select {

using rest_query::Embed;
using rest_query::Level;
using rest_query::RestError;
using rest_query::SelectItem;

namespace {

// Splits at commas outside quotes and parentheses, so id,tasks(id,name) gives id and
// tasks(id,name). Quotes stay in the items for name_of to strip.
std::vector<std::string> split_items(const std::string &text)
{
    std::vector<std::string> items;
    std::string current;
    int depth = 0;
    bool quoted = false;
    for (char c : text) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == '(')
            ++depth;
        else if (!quoted && c == ')')
            --depth;
        // Tested at each character, because a final depth of zero is not enough: from a(b)c(d)
        // parse_item cuts out b)c(d, which balances overall but closes before it opens.
        if (depth < 0)
            throw rest_filter::parse_error("select parameter (" + text + ")", "unbalanced parentheses");
        if (c == ',' && depth == 0 && !quoted) {
            items.push_back(http_util::trim(current));
            current.clear();
            continue;
        }
        current += c;
    }
    if (depth != 0 || quoted)
        throw rest_filter::parse_error("select parameter (" + text + ")", "unbalanced parentheses or quotes");
    // Pushed even when empty, so an empty text or a trailing comma reaches parse_item as an empty
    // item and is refused there.
    items.push_back(http_util::trim(current));
    return items;
}

std::string name_of(const std::string &text)
{
    const std::string name = http_util::trim(text);
    // Trimming comes first, so spaces inside the quotes survive. The length test keeps a lone
    // quote from counting as both ends.
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        return name.substr(1, name.size() - 2);
    return name;
}

// The foreign key that leads from `parent` to `child`, chosen by `hint` (a constraint or
// a column name) when there are several.
std::shared_ptr<Embed> resolve(const Catalogue &catalogue, const Table &parent, const std::string &child_name,
                               const std::string &hint)
{
    const Table *child = catalogue.table(child_name);
    const auto missing = [&] {
        return RestError(400, "PGRST200",
                         "Could not find a relationship between '" + parent.name + "' and '" + child_name +
                             "' in the schema cache",
                         std::nullopt, std::string("Check the name of the embedded table and its foreign keys"));
    };
    if (!child)
        throw missing();
    std::vector<const Relationship *> found;
    for (const Relationship *rel : catalogue.relationships(parent, *child)) {
        // Without a hint every relationship qualifies; with one, a single referencing column of a
        // composite key is enough.
        bool matches = hint.empty() || rel->name == hint;
        for (const Column *c : rel->from_columns)
            matches = matches || c->name == hint;
        if (matches)
            found.push_back(rel);
    }
    if (found.empty())
        throw missing();
    if (found.size() > 1)
        throw RestError(300, "PGRST201",
                        "Could not embed because more than one relationship was found for '" + parent.name + "' and '" +
                            child_name + "'",
                        std::nullopt, std::string("Name the foreign key to use: " + child_name + "!<constraint>(...)"));
    auto embed = std::make_shared<Embed>();
    embed->relationship = found.front();
    // A parent that holds the foreign key has at most one child row. Otherwise there may be many,
    // unless the referencing columns are unique in the child: with tasks.project_id pointing to
    // projects.id, projects embeds tasks as a list, or as one object if project_id is unique.
    embed->parent_refers = found.front()->from == &parent;
    embed->to_many = !embed->parent_refers && !child->is_unique(found.front()->from_columns);
    embed->level.table = child;
    return embed;
}

void parse_item(const Catalogue &catalogue, const std::string &item, const std::string &whole, Level &level)
{
    const auto fail = [&](const std::string &why) {
        return rest_filter::parse_error("select parameter (" + whole + ")", why);
    };
    if (item.empty())
        throw fail("an empty item");
    if (item == "*") {
        level.all_columns = true;
        return;
    }
    if (item.rfind("...", 0) == 0)
        throw fail("spreading an embedded resource is not supported");
    const auto open = item.find('(');
    const std::string head = open == std::string::npos ? item : item.substr(0, open);
    // Tested before the alias split, which would take the first colon of id::text for an alias
    // separator.
    if (head.find("::") != std::string::npos)
        throw fail("casts are not supported");
    if (head.find("->") != std::string::npos || head.find_first_of(".>") != std::string::npos)
        throw fail("only plain column names, * and embedded resources are supported");
    SelectItem selected;
    std::string name = head;
    if (const auto colon = head.find(':'); colon != std::string::npos) {
        selected.alias = name_of(head.substr(0, colon));
        name = head.substr(colon + 1);
        if (selected.alias.empty())
            throw fail("empty alias");
    }
    if (open == std::string::npos) {
        if (name.find('!') != std::string::npos)
            throw fail("a column cannot take a hint");
        selected.column = &rest_filter::column_of(*level.table, name_of(name));
        level.select.push_back(std::move(selected));
        return;
    }
    if (item.back() != ')')
        throw fail("text after an embedded resource");
    std::string hint;
    bool inner = false;
    std::vector<std::string> marks;
    std::size_t bang = name.find('!');
    const std::string table_name = name_of(name.substr(0, bang));
    if (table_name.empty() || table_name.find_first_of(" ()\"") != std::string::npos)
        throw fail("an embedded resource is named by its table");
    while (bang != std::string::npos) {
        const auto next = name.find('!', bang + 1);
        // For tasks!fk!inner the marks are fk and inner; the last mark runs to the end of the
        // name.
        marks.push_back(name.substr(bang + 1, next == std::string::npos ? next : next - bang - 1));
        bang = next;
    }
    for (const std::string &mark : marks) {
        // inner and left are recognised before hints, so neither word can name a constraint, and
        // the last of them wins. A second hint or an empty mark is refused.
        if (mark == "inner")
            inner = true;
        else if (mark == "left")
            inner = false;
        else if (hint.empty() && !mark.empty())
            hint = mark;
        else
            throw fail("unexpected \"!" + mark + "\"");
    }
    selected.embed = resolve(catalogue, *level.table, table_name, hint);
    selected.embed->inner = inner;
    // An alias replaces the table name both as the output key and as the name find_level looks
    // for.
    selected.embed->name = selected.alias.empty() ? table_name : selected.alias;
    selected.embed->level.all_columns = false;
    const std::string inside = item.substr(open + 1, item.size() - open - 2);
    // tasks() means all columns; parse would refuse the empty text.
    if (http_util::trim(inside).empty())
        selected.embed->level.all_columns = true;
    else
        parse(catalogue, inside, selected.embed->level);
    level.select.push_back(std::move(selected));
}

} // namespace

void parse(const Catalogue &catalogue, const std::string &text, Level &level)
{
    level.all_columns = false;
    level.select.clear();
    for (const std::string &item : split_items(text))
        parse_item(catalogue, item, text, level);
}

Level *find_level(Level &root, const std::string &path)
{
    Level *level = &root;
    std::size_t from = 0;
    // With <= a path ending in a dot gets one more turn with an empty name, which matches no
    // embed, so "a." gives nothing rather than the level a.
    while (from <= path.size()) {
        const auto dot = path.find('.', from);
        const std::string name = path.substr(from, dot == std::string::npos ? dot : dot - from);
        Level *next = nullptr;
        for (SelectItem &item : level->select)
            if (item.embed && item.embed->name == name)
                next = &item.embed->level;
        if (!next)
            return nullptr;
        level = next;
        if (dot == std::string::npos)
            break;
        from = dot + 1;
    }
    return level;
}

} // namespace rest_select
