// The feature list with every selector's selected features right after it.
#include "internal.h"

#include "platform/gige.h"

#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace VZCameraDLL::detail {

namespace gige = platform::gige;

// Binary mode keeps the bytes as they are in the file. A file that cannot be opened gives an empty
// string, which order_feature_list() takes as having no selections.
std::string read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

namespace {

// The level comes from the caller because a selected feature is listed one level below its
// selector, not at its node's own level.
vz_feature_item_info_t entry_of(const vzfeature_node_t& node, std::uint8_t level) {
    vz_feature_item_info_t e{};
    copy_cut(e.name, node.name, sizeof e.name);
    e.isFeature = node.isFeature;
    e.level = level;
    e.visibility = node.visibility;
    return e;
}

} // namespace

// Works in two passes: first find which features belong to which selector, then walk the list and
// move them. With empty or unusable XML nothing is selected, and the original order remains.
std::vector<vz_feature_item_info_t> order_feature_list(const vzfeature_node_t* head,
                                                       const std::string& xml) {
    // Holds pointers into the caller's list, without the entries that are not features. If a name
    // occurs twice, the first node is kept.
    std::map<std::string, const vzfeature_node_t*> nodes;
    for (const vzfeature_node_t* n = head; n != nullptr; n = n->next)
        if (n->isFeature != 0)
            nodes.emplace(n->name, n);

    // Selections of the listed selectors, limited to listed features.
    std::map<std::string, std::vector<std::string>> selections;
    std::set<std::string> selected;
    if (!xml.empty()) {
        gige::Status s = 0;
        // Only the description is needed here, so both register callbacks refuse access and no
        // camera is contacted.
        auto features = gige::Features::from_xml(
            xml, [](std::uint64_t, std::uint32_t, void*) { return gige::status::access_denied; },
            [](std::uint64_t, std::uint32_t, const void*) { return gige::status::access_denied; },
            s);
        if (features)
            for (const auto& [name, node] : nodes) {
                std::vector<std::string> names;
                if (features->selected(name, names) != gige::status::ok)
                    continue;
                // The insert comes last so that only listed features are marked as selected. It
                // also gives a feature shared by several selectors to the first one in name order,
                // which keeps it from being listed twice.
                for (const auto& n : names)
                    if (n != name && nodes.count(n) != 0 && selected.insert(n).second)
                        selections[name].push_back(n);
            }
    }

    std::vector<vz_feature_item_info_t> out;
    for (const vzfeature_node_t* n = head; n != nullptr; n = n->next) {
        if (n->isFeature != 0 && selected.count(n->name) != 0)
            continue; // listed after its selector
        out.push_back(entry_of(*n, n->level));
        const auto it = selections.find(n->name);
        if (it == selections.end() || n->isFeature == 0)
            continue;
        // The lookup cannot throw, since names were checked against the map before being stored. A
        // selector at level 2 puts its features at level 3.
        for (const auto& name : it->second)
            out.push_back(entry_of(*nodes.at(name), static_cast<std::uint8_t>(n->level + 1)));
    }
    return out;
}

} // namespace VZCameraDLL::detail
