// The configuration file's XML: entries written as escaped elements and read back through libxml.
#include "configuration_entry.h"
#include "platform/text_escape.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

namespace vazi::detail {

namespace {

// Turns configuration entries into XML text and parses such text back into entries. Both
// directions use this table, indexed by EntryKind, so its order has to follow the enumerators.
// Writing builds the string by hand and escapes names and values on the way; reading lets libxml
// build a tree, walks the children of the root, and copies what it needs into entries before the
// tree is freed.
const char* const kElement[] = {"device", "stream", "parameters", "text", "properties"};

// Used for attribute values and element contents alike, so quotes as well as angle brackets in a
// name must come out escaped.
std::string escape(const std::string& text) {
    return platform::escape_text(text, platform::EscapeFormat::xml);
}

void element(std::string& out, const char* tag, const std::string* name, const std::string& value) {
    out += "\t<";
    out += tag;
    if (name != nullptr)
        out += " name=\"" + escape(*name) + "\"";
    out += ">" + escape(value) + "</" + tag + ">\n";
}

// libxml returns a copy that the caller must free, hence the std::string made before xmlFree. A
// null result becomes an empty string.
std::string content(xmlNode* node) {
    xmlChar* text = xmlNodeGetContent(node);
    std::string out = text != nullptr ? reinterpret_cast<const char*>(text) : "";
    xmlFree(text);
    return out;
}

// Tells a missing attribute from an empty one: missing gives false and leaves `out` alone, empty
// gives true.
bool attribute(xmlNode* node, const char* name, std::string& out) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (value == nullptr)
        return false;
    out = reinterpret_cast<const char*>(value);
    xmlFree(value);
    return true;
}

// The type is checked as well because libxml names its character data nodes "text", the same as
// one of the entry elements.
bool is(xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE &&
           xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

} // namespace

std::string write_configuration(const std::vector<std::unique_ptr<ConfigurationEntry>>& entries) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<configuration version=\"1\">\n";
    for (const auto& e : entries) {
        const char* tag = kElement[e->kind];
        out += std::string("<") + tag + " name=\"" + escape(e->name) + "\">";
        // A text entry is written without line breaks inside its element, since the reader takes
        // the whole content as the text and added white space would become part of it.
        if (e->kind == kTextEntry) {
            out += escape(e->text) + "</" + tag + ">\n";
            continue;
        }
        out += "\n";
        // Identity keys become the element names themselves, such as <mac>, while parameters carry
        // their name as an attribute.
        for (const auto& [key, value] : e->identity)
            element(out, key.c_str(), nullptr, value);
        // The two tags are read back into the same field; the entry's own element tells the kinds
        // apart.
        for (const auto& [key, value] : e->parameters)
            element(out, e->kind == kPropertiesEntry ? "property" : "parameter", &key, value);
        for (const auto& [key, value] : e->communication)
            element(out, "communication", &key, value);
        out += std::string("</") + tag + ">\n";
    }
    out += "</configuration>\n";
    return out;
}

PvResult read_configuration(const std::string& text,
                            std::vector<std::unique_ptr<ConfigurationEntry>>& entries) {
    // Cleared before parsing, so after a failure nothing from an earlier load is left.
    entries.clear();
    // No network access and no entity substitution: the file describes values, nothing more.
    xmlDoc* doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "configuration",
                                nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (doc == nullptr)
        return {PvResult::Code::INVALID_DATA, "the configuration is not well-formed XML"};
    // Frees the tree on each of the returns below.
    std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> owner(doc, xmlFreeDoc);
    xmlNode* root = xmlDocGetRootElement(doc);
    if (root == nullptr || !is(root, "configuration"))
        return {PvResult::Code::INVALID_DATA, "the file holds no configuration"};
    for (xmlNode* n = root->children; n != nullptr; n = n->next) {
        // Line breaks and comments between entries are nodes too and are passed over.
        if (n->type != XML_ELEMENT_NODE)
            continue;
        auto e = std::make_unique<ConfigurationEntry>();
        int kind = -1;
        for (int k = 0; k < kEntryKinds; ++k)
            if (is(n, kElement[k]))
                kind = k;
        if (kind < 0)
            continue; // an entry of a later version
        e->kind = static_cast<EntryKind>(kind);
        // The attribute has to be present, though it may be empty.
        if (!attribute(n, "name", e->name))
            return {PvResult::Code::INVALID_DATA,
                    std::string("an entry <") + kElement[kind] + "> without a name"};
        if (e->kind == kTextEntry) {
            e->text = content(n);
        } else {
            for (xmlNode* c = n->children; c != nullptr; c = c->next) {
                if (c->type != XML_ELEMENT_NODE)
                    continue;
                const std::string tag = reinterpret_cast<const char*>(c->name);
                std::string name;
                // A tag outside these three is taken as an identity value, so a new identity key
                // needs no change here.
                if (tag == "parameter" || tag == "communication" || tag == "property") {
                    if (!attribute(c, "name", name))
                        return {PvResult::Code::INVALID_DATA,
                                "a parameter without a name in " + e->name};
                    (tag == "communication" ? e->communication : e->parameters)
                        .emplace_back(name, content(c));
                } else {
                    e->identity.emplace_back(tag, content(c));
                }
            }
        }
        // Reached once the entry has been read completely; an entry with an error in it is not
        // added.
        entries.push_back(std::move(e));
    }
    return {};
}

} // namespace vazi::detail
