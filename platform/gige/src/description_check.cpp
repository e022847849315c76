// The cycle check: the description read with libxml's SAX parser into each node's references,
// then a depth-first walk that finds a ring.
#include "description_check.h"

#include <libxml/parser.h>

#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform::gige::detail {

namespace {

struct Reader {
    // Node names by index, and the references of each node.
    std::unordered_map<std::string, std::size_t> index;
    std::vector<std::vector<std::string>> references;
    // Open elements: the node an element belongs to, and whether it is a reference.
    struct Open {
        std::size_t node;
        bool reference;
    };
    std::vector<Open> open;
    std::string text;

    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    std::size_t node_of(const std::string& name) {
        auto [it, added] = index.emplace(name, references.size());
        if (added)
            references.emplace_back();
        return it->second;
    }
    std::size_t current() const { return open.empty() ? kNone : open.back().node; }
};

bool is_followed_reference(const char* name) {
    if (name[0] != 'p' || name[1] < 'A' || name[1] > 'Z')
        return false;
    return std::strcmp(name, "pInvalidator") != 0 && std::strcmp(name, "pSelected") != 0 &&
           std::strcmp(name, "pFeature") != 0;
}

void start_element(void* context, const xmlChar* tag, const xmlChar** attributes) {
    auto& r = *static_cast<Reader*>(context);
    const char* name = reinterpret_cast<const char*>(tag);
    const bool reference = is_followed_reference(name);
    std::size_t node = r.current();
    if (!reference && attributes != nullptr)
        for (const xmlChar** a = attributes; a[0] != nullptr; a += 2)
            if (std::strcmp(reinterpret_cast<const char*>(a[0]), "Name") == 0 && a[1] != nullptr)
                node = r.node_of(reinterpret_cast<const char*>(a[1]));
    r.open.push_back({node, reference});
    r.text.clear();
}

void end_element(void* context, const xmlChar*) {
    auto& r = *static_cast<Reader*>(context);
    if (r.open.empty())
        return;
    const Reader::Open closing = r.open.back();
    r.open.pop_back();
    const std::string text = std::move(r.text);
    r.text.clear();
    if (!closing.reference || closing.node == Reader::kNone)
        return;
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return;
    const auto last = text.find_last_not_of(" \t\r\n");
    r.references[closing.node].push_back(text.substr(first, last - first + 1));
}

void characters(void* context, const xmlChar* chars, int length) {
    static_cast<Reader*>(context)->text.append(reinterpret_cast<const char*>(chars),
                                               static_cast<std::size_t>(length));
}

} // namespace

bool has_reference_cycle(const char* xml, std::size_t size) {
    Reader r;
    xmlSAXHandler sax{};
    sax.startElement = start_element;
    sax.endElement = end_element;
    sax.characters = characters;
    xmlSAXUserParseMemory(&sax, &r, xml, static_cast<int>(size));
    // The parse stops at the first error, and the feature library keeps what it had read by
    // then, open elements and their texts included.
    while (!r.open.empty())
        end_element(&r, nullptr);

    // Depth first over the references, iteratively: 0 unseen, 1 on the path, 2 done.
    std::vector<int> state(r.references.size(), 0);
    for (std::size_t start = 0; start < r.references.size(); ++start) {
        if (state[start] != 0)
            continue;
        std::vector<std::pair<std::size_t, std::size_t>> path{{start, 0}};
        state[start] = 1;
        while (!path.empty()) {
            auto& [node, next] = path.back();
            if (next == r.references[node].size()) {
                state[node] = 2;
                path.pop_back();
                continue;
            }
            const auto found = r.index.find(r.references[node][next++]);
            if (found == r.index.end())
                continue;
            if (state[found->second] == 1)
                return true;
            if (state[found->second] == 0) {
                state[found->second] = 1;
                path.emplace_back(found->second, 0);
            }
        }
    }
    return false;
}

} // namespace platform::gige::detail
