#pragma once
// An INI text in memory: "[group]" lines, "key=value" lines, comments starting with ';' or '#'.
// Groups and keys keep the order in which they first appear. CR LF and LF line ends are read
// alike; a line that is neither a group, a key, a comment nor blank does not parse.
//
// Values are written with escapes for what a line cannot hold (\\, \n, \r, \t) and \s for a
// space at either end, so every text reads back as written.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

class IniParseError : public std::runtime_error {
public:
    IniParseError(int line, const std::string& what);
    int line() const { return line_; }

private:
    int line_;
};

class IniDocument {
public:
    static IniDocument parse(std::string_view text); // throws IniParseError
    // For a file that a program must start with whatever it holds: the lines that do not parse
    // are left out and listed in `skipped`, in file order.
    static IniDocument parse(std::string_view text, std::vector<IniParseError>& skipped);
    std::string serialize(std::string_view newline = "\n") const;

    std::optional<std::string> get(std::string_view group, std::string_view key) const;
    // The line of the parsed text the value came from; nothing for a value set since.
    std::optional<int> line(std::string_view group, std::string_view key) const;
    void set(std::string_view group, std::string_view key, std::string_view value);
    bool remove(std::string_view group, std::string_view key);
    bool remove_group(std::string_view group);

    std::vector<std::string> groups() const;
    std::vector<std::string> keys(std::string_view group) const;

private:
    struct Entry {
        std::string key;
        std::string value;
        int line = 0; // 0: set in memory
    };
    struct Group {
        std::string name;
        std::vector<Entry> entries;
    };
    static IniDocument parse(std::string_view text, std::vector<IniParseError>* skipped);
    Group* find_group(std::string_view name);
    const Group* find_group(std::string_view name) const;
    Entry* find_entry(std::string_view group, std::string_view key, bool create);
    std::vector<Group> groups_;
};

} // namespace platform
