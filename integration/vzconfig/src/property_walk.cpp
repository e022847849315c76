// The flat property list of an open camera: depth first, each property before its children.
#include "operations.h"

namespace vzconfig {

namespace {

constexpr StatusCode kNotSupportedByRevision = -1016;

bool listed(int32_t type) {
    switch (type) {
    case VZ_INT:
    case VZ_FLOAT:
    case VZ_BOOL:
    case VZ_MODE:
    case VZ_STRING:
    case VZ_COMMAND:
        return true;
    default: // roots, registers, buffers, structs, arrays, events, unsigned integers
        return false;
    }
}

} // namespace

void walk_properties(const VzcamCalls& vzcam, int32_t cameraPort, PropertyToken parent,
                     const std::string& prefix, std::vector<PropertyEntry>& out) {
    // Passing the parent as the previous token asks for its first child; after that each child
    // leads to the next, until 0 ends the row.
    for (PropertyToken child = vzcam.vzProperty_Select(cameraPort, parent, parent); child != 0;
         child = vzcam.vzProperty_Select(cameraPort, parent, child)) {
        VZValue probe{};
        // Only this status drops a property, and its children go with it. After any other error it
        // is still listed; the value read is not used.
        if (vzcam.vzDevice_GetProperty(cameraPort, child, &probe) == kNotSupportedByRevision)
            continue;
        const char* name = vzcam.vzProperty_GetName(cameraPort, child);
        const std::string own = cut(name ? name : "");
        const int32_t type = vzcam.vzProperty_GetType(cameraPort, child);
        const int32_t flags = vzcam.vzProperty_GetFlags(cameraPort, child);
        // "Window" and "X" give "Window.X"; an empty prefix at the top level adds no dot.
        const std::string fullName = prefix.empty() ? own : cut(prefix + "." + own);
        if (listed(type))
            out.push_back(PropertyEntry{fullName, type, flags});
        // Children are visited whether or not the parent is listed, so an unlisted "Window" has no
        // entry of its own but still shows in "Window.X".
        if (vzcam.vzProperty_Select(cameraPort, child, child) != 0)
            walk_properties(vzcam, cameraPort, child, fullName, out);
    }
}

} // namespace vzconfig
