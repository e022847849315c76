// Camera configuration files: normalised names, lines read from regular files only, header and
// port values by key, and number texts in the C locale.
#include "mcf.h"

#include "platform/numbers.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <fstream>

#include <sys/stat.h>

namespace usb2grabber::mcf {
namespace {

// The section line of a port: "Port A" or "Port B" after the line's first character.
size_t section_line(const std::vector<std::string>& lines, int port) {
    // Port 0 is A and every other number is B. A missing section yields lines.size(), which makes
    // the callers' loops run zero times.
    const std::string tag = port == 0 ? "Port A" : "Port B";
    for (size_t i = 0; i < lines.size(); ++i) {
        const size_t at = lines[i].find(tag, 1);
        if (at != std::string::npos)
            return i;
    }
    return lines.size();
}

std::string stripped(const std::string& s) {
    // Taking unsigned char matters: isspace is undefined for negative values, which a plain char
    // can hold for accented letters.
    const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
    auto b = std::find_if_not(s.begin(), s.end(), space);
    auto e = std::find_if_not(s.rbegin(), s.rend(), space).base();
    // For a text of blanks only, b is at the end and e at the beginning, so the test fails and the
    // result is empty.
    return b < e ? std::string(b, e) : std::string();
}

} // namespace

// Ensures exactly one lower-case extension: "cam.MCF" and "cam" both become "cam.mcf", while
// "cam.txt" becomes "cam.txt.mcf".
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

std::optional<std::vector<std::string>> read_lines(const std::string& path, std::string* why) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (why)
            *why = path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    // Checked before opening, because opening a pipe could block and a directory holds no lines.
    // Links are followed, so a link to a regular file passes.
    if (!S_ISREG(st.st_mode)) {
        if (why)
            *why = path + ": not a regular file";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (why)
            *why = path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        // Binary mode keeps the carriage return of Windows line ends, so it is removed here. An
        // empty file gives an empty list, which differs from the nullopt of a failure.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
    }
    return lines;
}

// Cuts the comment first, so an equals sign after the semicolon does not count: "Width=640; a=b"
// gives "640". Blanks around the value remain, and `from` must not exceed the line's length.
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
    // These two keys describe the camera as a whole and are searched from the top; all others
    // start below the port's section line.
    const size_t first = key == "Hersteller" || key == "Typ" ? 0 : section_line(lines, port) + 1;
    for (size_t i = first; i < lines.size(); ++i) {
        const size_t at = lines[i].find(key);
        if (at != std::string::npos)
            return value_at(lines[i], at);
    }
    return std::nullopt;
}

std::optional<size_t> port_line(const std::vector<std::string>& lines, const std::string& key,
                                int port) {
    // The key must start the line once blanks are removed, unlike in header_value, where it may
    // stand anywhere. Only its beginning is compared, so a longer key with the same start matches
    // too.
    for (size_t i = section_line(lines, port); i < lines.size(); ++i)
        if (stripped(lines[i]).compare(0, key.size(), key) == 0)
            return i;
    return std::nullopt;
}

std::optional<std::string> port_value(const std::vector<std::string>& lines, const std::string& key,
                                      int port) {
    if (const auto i = port_line(lines, key, port))
        return value_at(stripped(lines[*i]), 0);
    return std::nullopt;
}

std::optional<int> to_int(const std::string& text) {
    const auto v = platform::parse_integer(stripped(text));
    // The range is checked on the wide value, before the cast could cut it to a wrong int.
    if (!v || *v < INT_MIN || *v > INT_MAX)
        return std::nullopt;
    return static_cast<int>(*v);
}

std::optional<double> to_double(const std::string& text) {
    return platform::parse_double(stripped(text));
}

// Six significant digits, always with a decimal point whatever the locale: 0.1 gives "0.1" and
// 1234567 gives "1.23457e+06".
std::string number_text(double value) {
    char text[64];
    const auto [end, ec] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    return ec == std::errc() ? std::string(text, end) : std::string("0");
}

} // namespace usb2grabber::mcf
