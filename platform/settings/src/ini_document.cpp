// Parsing and writing INI texts: trimmed keys and values, escaped characters, lines that fail
// named by number or skipped leniently, groups and keys in first-seen order.
#include "platform/ini_document.h"
#include "platform/text_escape.h"

#include <algorithm>

namespace platform {
namespace {

// Turns INI text into an ordered list of groups, whose entries hold a key, a value and a line
// number, and turns that list back into text. Parsing takes one line at a time, trims it, then
// either switches the current group or stores an entry through find_entry, which set uses too, so
// a repeated key overwrites its value instead of adding a second entry. Lookups are linear scans
// that compare names exactly. Blank lines and comments are dropped on parsing, so a parsed and
// serialized text comes back without them.
std::string_view trim(std::string_view s) {
    const auto is_space = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && is_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_space(s.back()))
        s.remove_suffix(1);
    return s;
}

// Must run after trimming: the value `\sab` then becomes " ab" with its leading space kept, where
// trimming afterwards would remove it.
std::string unescape(std::string_view value, int line) {
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            out += value[i];
            continue;
        }
        // Steps onto the character after the backslash; the check keeps value[i] below from
        // reading past the end.
        if (++i == value.size())
            throw IniParseError(line, "value ends in a lone '\\'");
        switch (value[i]) {
        case '\\':
            out += '\\';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 's':
            out += ' ';
            break;
        // A raw backslash is refused rather than kept: `C:\dir` fails on `\d` and has to be
        // written `C:\\dir`.
        default:
            throw IniParseError(line, std::string("unknown escape '\\") + value[i] + "'");
        }
    }
    return out;
}

} // namespace

IniParseError::IniParseError(int line, const std::string& what)
    : std::runtime_error("line " + std::to_string(line) + ": " + what), line_(line) {}

IniDocument IniDocument::parse(std::string_view text) {
    return parse(text, nullptr);
}

IniDocument IniDocument::parse(std::string_view text, std::vector<IniParseError>& skipped) {
    return parse(text, &skipped);
}

// With a null `skipped` the first bad line ends the parse by exception; otherwise its error is
// collected and the parse goes on.
IniDocument IniDocument::parse(std::string_view text, std::vector<IniParseError>* skipped) {
    IniDocument doc;
    std::string current;
    int line_no = 0;
    while (!text.empty())
        try {
            ++line_no;
            const size_t nl = text.find('\n');
            std::string_view line = text.substr(0, nl);
            // The line is cut off before anything can throw, so a skipped line is not met again
            // and the loop ends.
            text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            line = trim(line);
            // Only a whole line can be a comment: `a=1 ; x` stores "1 ; x".
            if (line.empty() || line.front() == ';' || line.front() == '#')
                continue;
            if (line.front() == '[') {
                // A lone "[" fails here too, so the substr below has at least two characters to
                // work on.
                if (line.back() != ']')
                    throw IniParseError(line_no, "group line without ']'");
                current = std::string(trim(line.substr(1, line.size() - 2)));
                // A group header seen again adds no second group; its keys join the first one.
                if (!doc.find_group(current))
                    doc.groups_.push_back({current, {}});
                continue;
            }
            // The first '=' splits the line, so `a=b=c` gives key "a" and value "b=c".
            const size_t eq = line.find('=');
            if (eq == std::string_view::npos)
                throw IniParseError(line_no, "expected [group] or key=value");
            const std::string_view key = trim(line.substr(0, eq));
            if (key.empty())
                throw IniParseError(line_no, "empty key");
            // Unescaped before find_entry creates anything, so a bad escape leaves no empty entry
            // behind.
            std::string value = unescape(trim(line.substr(eq + 1)), line_no);
            Entry* entry = doc.find_entry(current, key, true);
            entry->value = std::move(value);
            entry->line = line_no;
        } catch (IniParseError& e) {
            if (!skipped)
                throw;
            skipped->push_back(std::move(e));
        }
    return doc;
}

std::string IniDocument::serialize(std::string_view newline) const {
    std::string out;
    bool first = true;
    for (const Group& g : groups_) {
        // Skipped without clearing `first`, or the text would open with a blank line.
        if (g.name.empty() && g.entries.empty())
            continue;
        if (!g.name.empty()) {
            if (!first)
                out += newline;
            out += "[" + g.name + "]";
            out += newline;
        }
        for (const Entry& e : g.entries) {
            out += e.key + "=" + escape_text(e.value, EscapeFormat::ini_value);
            out += newline;
        }
        first = false;
    }
    return out;
}

// The pointer leads into groups_ and goes stale when a group is added or removed.
IniDocument::Group* IniDocument::find_group(std::string_view name) {
    auto it = std::find_if(groups_.begin(), groups_.end(),
                           [&](const Group& g) { return g.name == name; });
    return it == groups_.end() ? nullptr : &*it;
}

const IniDocument::Group* IniDocument::find_group(std::string_view name) const {
    return const_cast<IniDocument*>(this)->find_group(name);
}

IniDocument::Entry* IniDocument::find_entry(std::string_view group, std::string_view key,
                                            bool create) {
    Group* g = find_group(group);
    if (!g) {
        if (!create)
            return nullptr;
        // The unnamed group must come first so that its keys stay outside any [group].
        if (group.empty())
            g = &*groups_.insert(groups_.begin(), Group{std::string(), {}});
        else
            g = &groups_.emplace_back(Group{std::string(group), {}});
    }
    for (Entry& e : g->entries)
        if (e.key == key)
            return &e;
    return create ? &g->entries.emplace_back(Entry{std::string(key), {}, 0}) : nullptr;
}

std::optional<std::string> IniDocument::get(std::string_view group, std::string_view key) const {
    if (const Entry* e = const_cast<IniDocument*>(this)->find_entry(group, key, false))
        return e->value;
    return std::nullopt;
}

std::optional<int> IniDocument::line(std::string_view group, std::string_view key) const {
    const Entry* e = const_cast<IniDocument*>(this)->find_entry(group, key, false);
    if (!e || e->line == 0)
        return std::nullopt;
    return e->line;
}

// Takes the plain value, as serialize does the escaping; an already escaped one would be escaped
// twice.
void IniDocument::set(std::string_view group, std::string_view key, std::string_view value) {
    Entry* e = find_entry(group, key, true);
    e->value = value;
    e->line = 0;
}

// The group stays even when its last key goes, and serialize still writes its header.
bool IniDocument::remove(std::string_view group, std::string_view key) {
    Group* g = find_group(group);
    if (!g)
        return false;
    const auto before = g->entries.size();
    std::erase_if(g->entries, [&](const Entry& e) { return e.key == key; });
    return g->entries.size() != before;
}

bool IniDocument::remove_group(std::string_view group) {
    const auto before = groups_.size();
    std::erase_if(groups_, [&](const Group& g) { return g.name == group; });
    return groups_.size() != before;
}

std::vector<std::string> IniDocument::groups() const {
    std::vector<std::string> names;
    // The unnamed group is left out here; keys and get reach it with an empty group name.
    for (const Group& g : groups_)
        if (!g.name.empty())
            names.push_back(g.name);
    return names;
}

std::vector<std::string> IniDocument::keys(std::string_view group) const {
    std::vector<std::string> names;
    if (const Group* g = find_group(group))
        for (const Entry& e : g->entries)
            names.push_back(e.key);
    return names;
}

} // namespace platform
