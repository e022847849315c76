#include "mcf.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>

namespace usb2grabber::mcf {
namespace {

// The section line of a port: "Port A" or "Port B" after the line's first character.
size_t section_line(const std::vector<std::string>& lines, int port) {
    const std::string tag = port == 0 ? "Port A" : "Port B";
    for (size_t i = 0; i < lines.size(); ++i) {
        const size_t at = lines[i].find(tag, 1);
        if (at != std::string::npos)
            return i;
    }
    return lines.size();
}

std::string stripped(const std::string& s) {
    const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
    auto b = std::find_if_not(s.begin(), s.end(), space);
    auto e = std::find_if_not(s.rbegin(), s.rend(), space).base();
    return b < e ? std::string(b, e) : std::string();
}

} // namespace

std::string normalised_name(const std::string& name) {
    if (name.size() >= 4) {
        std::string tail = name.substr(name.size() - 4);
        std::transform(tail.begin(), tail.end(), tail.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (tail == ".mcf")
            return name.substr(0, name.size() - 4) + ".mcf";
    }
    return name + ".mcf";
}

std::optional<std::vector<std::string>> read_lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string value_at(const std::string& line, size_t from) {
    std::string rest = line.substr(from);
    const size_t semi = rest.find(';');
    if (semi != std::string::npos)
        rest.resize(semi);
    const size_t eq = rest.find('=');
    return eq == std::string::npos ? std::string() : rest.substr(eq + 1);
}

std::optional<std::string> header_value(const std::vector<std::string>& lines,
                                        const std::string& key, int port) {
    const size_t first = key == "Hersteller" || key == "Typ" ? 0 : section_line(lines, port) + 1;
    for (size_t i = first; i < lines.size(); ++i) {
        const size_t at = lines[i].find(key);
        if (at != std::string::npos)
            return value_at(lines[i], at);
    }
    return std::nullopt;
}

std::optional<std::string> port_value(const std::vector<std::string>& lines, const std::string& key,
                                      int port) {
    for (size_t i = section_line(lines, port); i < lines.size(); ++i) {
        const std::string s = stripped(lines[i]);
        if (s.compare(0, key.size(), key) == 0)
            return value_at(s, 0);
    }
    return std::nullopt;
}

int to_int(const std::string& text) {
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

double to_double(const std::string& text) {
    return std::strtod(text.c_str(), nullptr);
}

} // namespace usb2grabber::mcf
