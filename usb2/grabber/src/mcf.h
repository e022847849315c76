#pragma once
// The .mcf camera configuration file: name normalisation and the key search of the reader.
#include <optional>
#include <string>
#include <vector>

namespace usb2grabber::mcf {

// "a.MCF" -> "a.mcf", "a.txt" -> "a.txt.mcf".
std::string normalised_name(const std::string& name);

// Lines of a file without their line ends; nullopt when it does not open.
std::optional<std::vector<std::string>> read_lines(const std::string& path);

// The text after the first "=" of what follows `from` up to the first ";".
std::string value_at(const std::string& line, size_t from);

// Hersteller and Typ: the first line holding the key anywhere; others behind the port's line.
std::optional<std::string> header_value(const std::vector<std::string>& lines,
                                        const std::string& key, int port);
// A port key: behind the port's section line, the first line whose stripped text begins with it.
std::optional<std::string> port_value(const std::vector<std::string>& lines, const std::string& key,
                                      int port);

// Base-10 integer or floating-point text; text that does not convert gives 0.
int to_int(const std::string& text);
double to_double(const std::string& text);

} // namespace usb2grabber::mcf
