// The HTML page from a GenICam description: the XML parsed with bounded nesting, features
// gathered by category with their attributes and formulas, and escaped output.
#include "tavrin_app/genicam_html.h"

#include "platform/atomic_file.h"
#include "platform/regular_file.h"
#include "platform/text_escape.h"

#include <rapidxml/rapidxml.hpp>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <vector>

namespace tavrin {

namespace {

// Turns GenICam XML text into one HTML page. WriteGenICamHtml reads the file and passes its bytes
// to WriteGenICamHtmlFromText, which has GenICamHtmlFromXml check the nesting, parse and build the
// page, then writes it. In between, a Description gathers categories, features and registers into
// maps keyed by name, resolves limits, access modes and category paths, and prints from those
// maps. Raw text from the XML reaches the page through escape_html or encode_anchor.
bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
// Sets what counts as part of an identifier, both when limits are linked and when formula
// variables are replaced. The explicit ASCII ranges keep the result independent of the locale.
bool is_word_char(char c) {
    return is_letter(c) || (c >= '0' && c <= '9') || c == '_';
}

std::string escape_html(std::string_view text) {
    return platform::escape_text(text, platform::EscapeFormat::html);
}

// A name as an anchor (name="..." and href="#..." alike): bytes outside a safe set as %XX.
std::string encode_anchor(std::string_view name) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : name) {
        // Unsigned, because a negative char would index outside the hex table below.
        const auto c = static_cast<unsigned char>(ch);
        if (is_word_char(ch) || c == '.' || c == '-' || c == ':') {
            out += ch;
        } else {
            // The high half of the byte comes first: a space, 0x20, becomes %20. A percent sign is
            // itself written as %25, so two different names cannot share an anchor.
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Accepts null, so the result of first_node can be passed straight in; a missing element and an
// empty one both give an empty string.
std::string text_of(const XmlElement* e) {
    return e != nullptr ? std::string(e->value(), e->value_size()) : std::string();
}

// Sets `out` to the text of the child `name` when there is one.
void child_text(const XmlElement* e, const char* name, std::string& out) {
    // A missing child leaves out as it was, while an empty child clears it. When a feature is
    // defined again, details the later definition lacks therefore survive from the earlier one.
    if (const XmlElement* c = e->first_node(name))
        out = text_of(c);
}

// The number a text begins with, read as a decimal 32-bit integer (saturating), 0 when none.
std::int32_t leading_decimal(const std::string& text) {
    std::size_t i = 0;
    // The range from tab to carriage return covers all the ASCII control characters that count as
    // white space.
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::int64_t v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + (text[i] - '0');
        // Capping in the loop keeps v far from overflowing, however many digits follow. The cap is
        // 2147483648, one above INT32_MAX, so that the smallest negative number can still be
        // reached.
        if (v > std::int64_t{INT32_MAX} + 1)
            v = std::int64_t{INT32_MAX} + 1;
    }
    if (negative)
        v = -v;
    // Only a positive value can still be too large here: "3000000000" is capped at 2147483648
    // above and ends as 2147483647.
    if (v > INT32_MAX)
        v = INT32_MAX;
    return static_cast<std::int32_t>(v);
}

// Deepest element nesting of an XML text, counted so that it is never less than the parser's:
// markup inside comments, CDATA, processing instructions and quoted attribute values is skipped
// as the parser skips it. Stops counting once past `limit`.
int nesting_depth(std::string_view s, int limit) {
    int depth = 0, deepest = 0;
    // Returns the position after the end mark, or the end of the text when the mark is missing,
    // which finishes the scan.
    auto skip_past = [&](std::size_t from, std::string_view end) {
        const std::size_t e = s.find(end, from);
        return e == std::string_view::npos ? s.size() : e + end.size();
    };
    // The longer openings are tested before the shorter ones they begin with: a comment or CDATA
    // section also starts with the two characters of a plain declaration, which would end at the
    // first closing bracket.
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] != '<') {
            ++i;
        } else if (s.substr(i, 4) == "<!--") {
            i = skip_past(i + 4, "-->");
        } else if (s.substr(i, 9) == "<![CDATA[") {
            i = skip_past(i + 9, "]]>");
        } else if (s.substr(i, 2) == "<?") {
            i = skip_past(i + 2, "?>");
        } else if (s.substr(i, 2) == "<!") {
            i = skip_past(i + 2, ">");
        } else if (s.substr(i, 2) == "</") {
            // Stops at zero, so that surplus closing tags cannot go negative and hide later
            // nesting.
            depth = depth > 0 ? depth - 1 : 0;
            i = skip_past(i + 2, ">");
        } else {
            // Remembers which quote opened an attribute value, so that a closing bracket or the
            // other kind of quote inside it does not end the tag.
            char quote = 0;
            std::size_t j = i + 1;
            for (; j < s.size(); ++j) {
                if (quote != 0) {
                    if (s[j] == quote)
                        quote = 0;
                } else if (s[j] == '"' || s[j] == '\'') {
                    quote = s[j];
                } else if (s[j] == '>') {
                    break;
                }
            }
            // A self-closing tag adds no level. A tag cut off by the end of the text counts as
            // open, and testing j first keeps the look at the previous character to tags that did
            // end.
            if (j >= s.size() || s[j - 1] != '/') {
                deepest = std::max(deepest, ++depth);
                // The first level past the limit settles the answer, so the result is at most
                // limit + 1.
                if (deepest > limit)
                    return deepest;
            }
            i = j + 1;
        }
    }
    return deepest;
}

// The value stays as text, since the page shows it as written; html() converts it only for the
// hexadecimal form beside it.
struct EnumText {
    std::string name, value, description;
};

// Created when a category lists the name, filled when the definition is found. min and max hold
// plain text or a formula until read() turns them into HTML; after that they must not be escaped
// again. value_node names the node behind the feature, and category is the category that lists it.
struct FeatureEntry {
    std::string type, description, visibility, access, min, max, value, value_node, category;
    std::vector<EnumText> enums;
    bool is_category = false, is_defined = false;
};

// Call read() once, then html(). A feature gets an entry only when a category lists it, so
// definitions that no category refers to do not reach the page.
class Description {
public:
    void read(const XmlElement* description) {
        model_ = GetAttribute(description, "ModelName");
        tool_tip_ = GetAttribute(description, "ToolTip");
        // The containers are the first "Group" and every element after it; a description
        // without groups is its own one container (else it would document nothing).
        const XmlElement* first = description->first_node("Group");
        // With groups, the loop walks the siblings from the first one on. Without any, it runs
        // once on the description itself and then ends.
        for (const XmlElement* c = first != nullptr ? first : description; c != nullptr;
             c = first != nullptr ? c->next_sibling() : nullptr) {
            if (c->type() != rapidxml::node_element)
                continue;
            // Categories come first, because read_features fills only the entries that
            // read_categories has created.
            read_categories(c);
            read_features(c);
            read_registers(c);
        }
        // Waits until every container is read, since a limit may name a feature from a later one.
        // It must run just once per entry, as a second pass would escape the HTML of the first.
        for (auto& [name, f] : features_) {
            f.min = link_identifiers(f.min);
            f.max = link_identifiers(f.max);
        }
        // The register behind a feature overrides the feature's own access mode: if pValue names a
        // register marked RO, the feature shows RO. A register without a mode changes nothing.
        for (auto& [name, f] : features_) {
            const auto r = registers_.find(f.value_node);
            if (r != registers_.end() && !r->second.empty())
                f.access = r->second;
        }
        build_paths();
    }

    // Not const, because the lookups with [] on the maps may add empty entries. Such an entry is
    // not marked as defined, which keeps it out of the alphabetical list.
    std::string html() {
        std::ostringstream out;
        auto line = [&](int level, std::string_view text) { out << Indent(text, level) << "\r\n"; };
        const std::string model = escape_html(model_);
        const std::string table = R"(<table border="1" cellspacing="0" cellpadding="2">)";
        line(0, "<html>");
        line(0, "<title>Velzora " + model + "</title>");
        line(0, "<body>");
        line(1, "<h1>Velzora " + model + "</h1>");
        line(2, "<p>" + escape_html(tool_tip_) + "</p>");
        line(2, R"(<p>&nbsp;&nbsp;&nbsp;<a href="#CatList">Property list by Category</a></p>)");
        line(2, R"(<p>&nbsp;&nbsp;&nbsp;<a href="#AlphaList">Alphabetical property list</a></p>)");
        line(1, R"(<h2><a name="CatList">Property list by Category</a></h2>)");
        for (const std::string& c : categories_) {
            if (c == "Root")
                continue;
            // The heading and table wait for the first row, so a category holding only
            // subcategories or invisible features leaves no empty table.
            bool opened = false;
            for (const std::string& n : children_[c]) {
                const FeatureEntry& f = features_[n];
                if (f.visibility == "Invisible" || f.is_category)
                    continue;
                if (!opened) {
                    opened = true;
                    std::string heading = "<br/><h3><a name=\"" + encode_anchor(c) + "\">";
                    // The ancestors come outermost first, so a path of A and B puts A, B and then
                    // the category itself in the heading.
                    for (const std::string& p : paths_[c])
                        heading += escape_html(p) + " &rarr; ";
                    line(1, heading + escape_html(c) + "</a></h3>");
                    line(2, table);
                    line(3, "<tr>");
                    for (const char* th : {"Property", "Type", "Access", "Description"})
                        line(4, std::string("<th>") + th + "</th>");
                    line(3, "</tr>");
                }
                line(3, "<tr>");
                // This anchor is the target of the links in the alphabetical list and in the
                // limits, so all of them must encode the name in the same way.
                line(4, "<td><a name=\"" + encode_anchor(n) + "\"><b>" + escape_html(n) +
                            "</b></a></td>");
                line(4, "<td>" + escape_html(f.type) + "</td>");
                line(4, "<td>" + escape_html(f.access) + "</td>");
                line(4, "<td>" + escape_html(f.description));
                const std::string gap = "<br />&nbsp;&nbsp;&nbsp;";
                if (!f.enums.empty()) {
                    line(5, gap + "Enumeration:");
                    for (const EnumText& e : f.enums) {
                        // Eight digits and the terminator fit easily. The cast to unsigned shows
                        // negative values in two's complement: "10" gives 0xa and "-1" gives
                        // 0xffffffff.
                        char hex[16];
                        std::snprintf(hex, sizeof hex, "%x",
                                      static_cast<std::uint32_t>(leading_decimal(e.value)));
                        std::string t = gap + "&nbsp;&nbsp;&nbsp;" + escape_html(e.name) + ": " +
                                        escape_html(e.value) + " (0x" + hex + ")";
                        if (!e.description.empty())
                            t += ": " + escape_html(e.description);
                        line(5, t);
                    }
                }
                // Written without escaping, because link_identifiers has already produced HTML
                // with its own links.
                if (!f.min.empty())
                    line(4, gap + "Min: " + f.min);
                if (!f.max.empty())
                    line(4, gap + "Max: " + f.max);
                line(4, "</td>");
                line(3, "</tr>");
            }
            if (opened)
                line(2, "</table>");
        }
        line(1, R"(<h2><a name="AlphaList">Alphabetical property list</a></h2>)");
        line(2, table);
        line(3, "<tr>");
        for (const char* th : {"Property", "Type", "Access", "Visibility", "Category"})
            line(4, std::string("<th>") + th + "</th>");
        line(3, "</tr>");
        // The map supplies the order, which compares bytes: names starting with a capital come
        // before those starting with a small letter.
        for (const auto& [name, f] : features_) {
            if (f.visibility == "Invisible" || f.is_category || !f.is_defined)
                continue;
            line(3, "<tr>");
            line(4,
                 "<td><a href=\"#" + encode_anchor(name) + "\">" + escape_html(name) + "</a></td>");
            for (const std::string* t : {&f.type, &f.access, &f.visibility, &f.category})
                line(4, "<td>" + escape_html(*t) + "</td>");
            line(3, "</tr>");
        }
        line(2, "</table>");
        line(0, "</body>");
        line(0, "</html>");
        return out.str();
    }

private:
    void read_categories(const XmlElement* group) {
        for (const XmlElement* cat = group->first_node("Category"); cat != nullptr;
             cat = cat->next_sibling("Category")) {
            const std::string name = GetAttribute(cat, "Name");
            std::vector<std::string> list;
            for (const XmlElement* p = cat->first_node("pFeature"); p != nullptr;
                 p = p->next_sibling("pFeature")) {
                const std::string child = text_of(p);
                // A fresh entry replaces an existing one, so a name listed by several categories
                // belongs to the last one read.
                FeatureEntry fresh;
                fresh.category = name;
                features_[child] = std::move(fresh);
                list.push_back(child);
            }
            categories_.push_back(name);
            // Uses find so that marking does not create an entry: a category not yet listed by
            // another one has nothing to mark.
            if (auto f = features_.find(name); f != features_.end())
                f->second.is_category = f->second.is_defined = true;
            children_[name] = std::move(list);
        }
    }

    void read_features(const XmlElement* group) {
        for (const char* kind :
             {"StringReg", "Command", "Integer", "Enumeration", "Float", "Boolean"}) {
            for (const XmlElement* e = group->first_node(kind); e != nullptr;
                 e = e->next_sibling(kind)) {
                const std::string name = GetAttribute(e, "Name");
                // Names that no category has listed are passed over here.
                const auto it = features_.find(name);
                if (it == features_.end())
                    continue;
                FeatureEntry& f = it->second;
                f.is_defined = true;
                f.is_category = false;
                // The element name serves as the type on the page, except that StringReg is shown
                // as String.
                f.type = std::string(kind) == "StringReg" ? "String" : kind;
                child_text(e, "Description", f.description);
                child_text(e, "Visibility", f.visibility);
                child_text(e, "AccessMode", f.access);
                // Cleared so that a second definition of the feature replaces the entries instead
                // of adding to them.
                f.enums.clear();
                for (const XmlElement* x = e->first_node("EnumEntry"); x != nullptr;
                     x = x->next_sibling("EnumEntry"))
                    f.enums.push_back({GetAttribute(x, "Name"), text_of(x->first_node("Value")),
                                       text_of(x->first_node("Description"))});
                child_text(e, "Min", f.min);
                child_text(e, "Max", f.max);
                child_text(e, "Value", f.value);
                // A pMin or pMax reference replaces the literal limit read above. If it names no
                // formula node in this container, the limit becomes empty and html() leaves its
                // line out.
                if (const XmlElement* p = e->first_node("pMin"))
                    f.min = ResolveSwissKnifeFormula(text_of(p), group);
                if (const XmlElement* p = e->first_node("pMax"))
                    f.max = ResolveSwissKnifeFormula(text_of(p), group);
                // Kept in both directions: value_node leads read() to the register's access mode,
                // and value_nodes_ leads link_identifiers from a node name back to the feature. If
                // two features share a node, the last one read is found.
                if (const XmlElement* p = e->first_node("pValue")) {
                    f.value_node = text_of(p);
                    value_nodes_[f.value_node] = name;
                }
            }
        }
    }

    // Records the mode even when it is empty; read() ignores the empty ones. A repeated name keeps
    // the last mode read.
    void read_registers(const XmlElement* group) {
        for (const char* kind : {"IntReg", "FloatReg"})
            for (const XmlElement* e = group->first_node(kind); e != nullptr;
                 e = e->next_sibling(kind))
                registers_[GetAttribute(e, "Name")] = text_of(e->first_node("AccessMode"));
    }

    // A limit's text as HTML: each identifier naming a feature (directly or through its value
    // node) becomes that feature's value, or a link to its row when it has none.
    std::string link_identifiers(const std::string& text) const {
        // With WidthReg as the value node of Width, the text "WidthReg - 8" becomes "1024 - 8" if
        // Width has the value 1024, and otherwise a link to Width followed by " - 8". Digits and
        // signs are copied singly, and unknown identifiers stay as written.
        std::string out;
        std::size_t i = 0;
        while (i < text.size()) {
            if (!is_letter(text[i])) {
                out += escape_html(text.substr(i, 1));
                ++i;
                continue;
            }
            std::size_t end = i + 1;
            while (end < text.size() && is_word_char(text[end]))
                ++end;
            std::string x = text.substr(i, end - i);
            if (auto v = value_nodes_.find(x); v != value_nodes_.end())
                x = v->second;
            if (auto f = features_.find(x); f != features_.end()) {
                if (!f->second.value.empty())
                    out += escape_html(f->second.value);
                else
                    out += "<a href=\"#" + encode_anchor(x) + "\">" + escape_html(x) + "</a>";
            } else {
                out += escape_html(text.substr(i, end - i));
            }
            i = end;
        }
        return out;
    }

    void build_paths() {
        for (const std::string& c : categories_) {
            std::vector<std::string> path;
            // Remembers the names already visited, starting with the category itself, so that
            // categories listing each other in a circle end the climb.
            std::set<std::string> seen{c};
            // Climbs from parent to parent until a name has none. If Gain lies in Analog and
            // Analog in Root, inserting at the front gives the path Root, Analog.
            std::string up = features_[c].category;
            while (!up.empty() && seen.insert(up).second) {
                path.insert(path.begin(), up);
                up = features_[up].category;
            }
            paths_[c] = std::move(path);
        }
        // Set when a category without a parent lists no defined feature of its own and so merely
        // holds other categories. One such category is enough to shorten every path.
        bool drop_top = false;
        for (const std::string& c : categories_) {
            if (!features_[c].category.empty())
                continue;
            bool has_feature = false;
            for (const std::string& n : children_[c]) {
                const FeatureEntry& f = features_[n];
                has_feature = has_feature || (f.is_defined && !f.is_category);
            }
            drop_top = drop_top || !has_feature;
        }
        // Removes the outermost name from each path that has one: Root, Analog becomes Analog, and
        // empty paths stay empty.
        if (drop_top)
            for (auto& [c, path] : paths_)
                if (!path.empty())
                    path.erase(path.begin());
    }

    std::string model_, tool_tip_;
    std::map<std::string, FeatureEntry> features_;
    std::map<std::string, std::string> registers_;
    // Maps a value node's name to the feature that refers to it.
    std::map<std::string, std::string> value_nodes_;
    // Keeps the order of the document, which the category part of the page follows.
    std::vector<std::string> categories_;
    std::map<std::string, std::vector<std::string>> children_;
    // The ancestors of each category, outermost first and without the category itself.
    std::map<std::string, std::vector<std::string>> paths_;
};

} // namespace

// A null element, a missing attribute and an empty one all give an empty string.
std::string GetAttribute(const XmlElement* element, const char* name) {
    if (element == nullptr)
        return {};
    const rapidxml::xml_attribute<char>* a = element->first_attribute(name);
    return a != nullptr ? std::string(a->value(), a->value_size()) : std::string();
}

// Returns the formula as text, without calculating it, with each variable replaced by the node it
// stands for. The first node of that name wins, with IntSwissKnife searched before SwissKnife;
// none gives an empty string.
std::string ResolveSwissKnifeFormula(const std::string& node_name, const XmlElement* group) {
    const XmlElement* knife = nullptr;
    for (const char* kind : {"IntSwissKnife", "SwissKnife"}) {
        for (const XmlElement* e = group->first_node(kind); e != nullptr && knife == nullptr;
             e = e->next_sibling(kind))
            if (GetAttribute(e, "Name") == node_name)
                knife = e;
        if (knife != nullptr)
            break;
    }
    if (knife == nullptr)
        return {};
    std::string formula = text_of(knife->first_node("Formula"));
    std::map<std::string, std::string> variables;
    for (const XmlElement* v = knife->first_node("pVariable"); v != nullptr;
         v = v->next_sibling("pVariable"))
        variables[GetAttribute(v, "Name")] = text_of(v);
    for (const auto& [name, node] : variables) {
        // An empty name would match at every position, and the replacing would never end.
        if (name.empty())
            continue;
        for (std::size_t at = formula.find(name); at != std::string::npos;
             at = formula.find(name, at)) {
            const std::size_t end = at + name.size();
            // Only whole identifiers count: a variable A is replaced in "A * 2" but not inside
            // "MAX".
            const bool whole = (at == 0 || !is_word_char(formula[at - 1])) &&
                               (end >= formula.size() || !is_word_char(formula[end]));
            if (whole) {
                formula.replace(at, name.size(), node);
                // Continues after the inserted text; otherwise a node name that contains the
                // variable as a whole word would be replaced again without end.
                at += node.size();
            } else {
                at += 1;
            }
        }
    }
    return formula;
}

// Uses three spaces per level, and none for a negative level.
std::string Indent(std::string_view text, int level) {
    std::string out(static_cast<std::size_t>(level > 0 ? level * 3 : 0), ' ');
    out += text;
    return out;
}

bool GenICamHtmlFromXml(std::string_view xml_bytes, std::string& html, std::string& error) {
    // Checked before parsing, because rapidxml descends into child elements by recursion and deep
    // nesting could exhaust the stack.
    if (nesting_depth(xml_bytes, kMaxXmlDepth) > kMaxXmlDepth) {
        error = "The XML elements are nested too deeply.";
        return false;
    }
    // rapidxml changes the text in place and needs a terminating zero, hence the writable copy.
    // The nodes point into this buffer, so it must live as long as doc is used.
    std::vector<char> buffer(xml_bytes.begin(), xml_bytes.end());
    buffer.push_back('\0');
    rapidxml::xml_document<char> doc;
    try {
        doc.parse<0>(buffer.data());
    } catch (const rapidxml::parse_error& e) {
        error = std::string("The XML file could not be parsed: ") + e.what() + ".";
        return false;
    }
    const XmlElement* description = doc.first_node("RegisterDescription");
    if (description == nullptr) {
        error = "The XML file holds no RegisterDescription element.";
        return false;
    }
    Description d;
    d.read(description);
    html = d.html();
    return true;
}

// Returns 0 on success and 1 on failure. error may be null and is set only on failure, whether the
// page could not be built or not be written.
int WriteGenICamHtmlFromText(std::string_view xml_bytes, const std::string& html_path,
                             std::string* error) {
    std::string reason, html;
    if (GenICamHtmlFromXml(xml_bytes, html, reason)) {
        try {
            platform::write_file_atomically(html_path, html);
            return 0;
        } catch (const std::exception& e) {
            reason = std::string("The HTML file could not be written: ") + e.what();
        }
    }
    if (error != nullptr)
        *error = reason;
    return 1;
}

int WriteGenICamHtml(const std::string& xml_path, const std::string& html_path,
                     std::string* error) {
    // A description is a few megabytes; a FIFO or a folder in its place is refused at once.
    constexpr std::size_t kMaxXmlBytes = 64u << 20;
    // Files over 64 MiB are not accepted; an empty optional means the read failed, with the cause
    // taken from errno.
    const std::optional<std::string> bytes = platform::read_regular_file(xml_path, kMaxXmlBytes);
    if (!bytes) {
        if (error != nullptr)
            *error = "The XML file " + xml_path +
                     " could not be read: " + platform::read_failure_reason(errno) + ".";
        return 1;
    }
    return WriteGenICamHtmlFromText(*bytes, html_path, error);
}

} // namespace tavrin
