// The camera's GenICam feature description as one HTML page: the features by category and in
// alphabetical order, with type, access, description, enumeration values and limits.
//
// The description comes from the device and is not trusted: every text from it is HTML-escaped
// and anchor names are encoded, the parser is given nothing nested deeper than a bound, and a
// category walk stops on a cycle. Plain functions, safe to call from several threads at once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rapidxml {
template <class Ch>
class xml_node;
} // namespace rapidxml

namespace tavrin {

using XmlElement = rapidxml::xml_node<char>;

// The element's attribute `name` (exact, case-sensitive), "" when absent.
std::string GetAttribute(const XmlElement* element, const char* name);

// The formula of the "IntSwissKnife" (else "SwissKnife") named `node_name` among the children of
// `group`, each of its variables replaced, as a whole word, by the node it stands for; "" when
// there is no such node.
std::string ResolveSwissKnifeFormula(const std::string& node_name, const XmlElement* group);

// `text` preceded by three blanks per level.
std::string Indent(std::string_view text, int level);

// Elements nested deeper than this are refused before parsing.
inline constexpr int kMaxXmlDepth = 256;

// The HTML page of a description, from the description's file bytes as they are (line ends stay:
// they may be the only blank between a tag's name and its attributes). Returns false with the
// reason in `error` when the text does not parse or holds no "RegisterDescription".
bool GenICamHtmlFromXml(std::string_view xml_bytes, std::string& html, std::string& error);

// Writes the page of the description in `xml_path` to `html_path` (through a temporary file
// beside it). Returns 0; on failure a nonzero value, the reason in `error` and no HTML file.
int WriteGenICamHtml(const std::string& xml_path, const std::string& html_path,
                     std::string* error = nullptr);
// The same from the description's bytes.
int WriteGenICamHtmlFromText(std::string_view xml_bytes, const std::string& html_path,
                             std::string* error = nullptr);

} // namespace tavrin
