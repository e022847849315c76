#pragma once
// The .mcf camera configuration file: name normalisation and the key search of the reader.
#include <optional>
#include <string>
#include <vector>

namespace usb2grabber::mcf {

// "a.MCF" -> "a.mcf", "a.txt" -> "a.txt.mcf".
std::string normalised_name(const std::string& name);

// Lines of a file without their line ends; nullopt when it is not a regular file (a folder or a
// FIFO is refused before it is opened) or does not open, with the reason in `why`.
std::optional<std::vector<std::string>> read_lines(const std::string& path,
                                                   std::string* why = nullptr);

// The text after the first "=" of what follows `from` up to the first ";".
std::string value_at(const std::string& line, size_t from);

// Hersteller and Typ: the first line holding the key anywhere; others behind the port's line.
std::optional<std::string> header_value(const std::vector<std::string>& lines,
                                        const std::string& key, int port);
// A port key: behind the port's section line, the first line whose stripped text begins with it.
std::optional<std::string> port_value(const std::vector<std::string>& lines, const std::string& key,
                                      int port);
// The index of that line, or nullopt.
std::optional<size_t> port_line(const std::vector<std::string>& lines, const std::string& key,
                                int port);

// Base-10 integer or decimal floating-point text (surrounding blanks allowed), read the same in
// every locale; anything else, text left over included, gives nullopt.
std::optional<int> to_int(const std::string& text);
std::optional<double> to_double(const std::string& text);

// Doubles as the file holds them: up to 6 significant digits, the shorter of fixed and exponent
// notation, no trailing zeros, a point as decimal separator whatever the locale.
std::string number_text(double value);

} // namespace usb2grabber::mcf
