// The tree walk and name resolution of the engine.
#include "camera/framework.h"

#include <cstdlib>
#include <string>

namespace {

// A child takes bits 12 to 31 from its parent and supplies its own record index in the low 12
// bits: parent 0x20005003 with child index 7 gives 0x20005007.
constexpr PropertyToken kInheritedBits = 0xFFFFF000;
constexpr size_t kMaxComponent = 63;
constexpr int kMaxIndex = 63;

bool same_name_ignoring_case(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
        if (ca >= 'A' && ca <= 'Z')
            ca = static_cast<unsigned char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z')
            cb = static_cast<unsigned char>(cb - 'A' + 'a');
        if (ca != cb)
            return false;
        if (ca == 0)
            return true;
    }
}

// The offset in bits 12 to 27 is dropped for the lookup, since it picks an array element and not
// another record. The result is dereferenced unchecked, so each index in a child list must name an
// existing record.
const PropertyRecord& sibling(PropertyToken parent, uint16_t index) {
    return *getProperty_ByToken((parent & 0xF0000000) | index);
}

// Leading signed decimal number of `text`; no digits count as 0.
long leading_number(const std::string& text) {
    return std::strtol(text.c_str(), nullptr, 10);
}

} // namespace

// Child lists end with index 0, so a return of 0 can double as "no further visible child".
PropertyToken nextVisibleToken(PropertyToken parent, const uint16_t* position) {
    for (; position && *position; ++position)
        if (!(sibling(parent, *position).flags & VZ_FLAG_HIDDEN))
            return *position | (parent & kInheritedBits);
    return 0;
}

// Steps through the visible children: a previous of 0, or the parent itself, starts at the first
// one, otherwise the search resumes behind previous. Only the low 12 bits of previous are
// compared, so its offset does not matter; a token that is not in the list ends the walk with 0.
PropertyToken property_select(PropertyToken parent, PropertyToken previous) {
    const PropertyRecord* r = getProperty_ByToken(parent);
    if (!r || !r->children)
        return 0;
    const uint16_t* p = r->children;
    if (previous != 0 && previous != parent) {
        const uint16_t prev = static_cast<uint16_t>(previous & 0xFFF);
        while (*p && *p != prev)
            ++p;
        if (!*p)
            return 0;
        ++p;
    }
    return nextVisibleToken(parent, p);
}

// Hidden children are found here too, unlike in property_select.
PropertyToken findProperty_ByName(PropertyToken parent, const char* name) {
    const PropertyRecord* r = getProperty_ByToken(parent);
    if (!r || !r->children || !name)
        return 0;
    for (const uint16_t* c = r->children; *c; ++c)
        if (same_name_ignoring_case(sibling(parent, *c).name, name))
            return *c | (parent & kInheritedBits);
    return 0;
}

// Stores a plain element number in bits 12 to 27, not yet multiplied by the stride: array
// 0x20000003 with index 5 gives 0x20005003. The array item functions undo this packing.
PropertyToken encode_arraytoken(PropertyToken array, int index) {
    return (array & 0xF0000FFF) | ((static_cast<uint32_t>(index) & 0xFFFF) << 12);
}

VZ_C_API PropertyToken vzProperty_Select(int, PropertyToken parent, PropertyToken previous) {
    return property_select(parent, previous);
}

// For "A.B[2].C" the first dot resolves A, the bracket resolves B, which must be an array, and "]"
// stores index 2. The next dot only marks a member, because C can be looked up under the element
// record only after the loop.
VZ_C_API PropertyToken vzProperty_ParseName(int port, const char* path) {
    const DeviceRecord* device = camera::device_record(port);
    if (!device || !path)
        return 0;
    PropertyToken current = device->root;
    std::string component;
    bool seen_bracket = false, inside = false, have_index = false, after_close = false;
    bool member = false;
    long index = 0;
    for (const char* c = path; *c; ++c) {
        switch (*c) {
        case '[': {
            if (seen_bracket)
                return 0;
            const PropertyToken child = findProperty_ByName(current, component.c_str());
            if (!child || getProperty_ByToken(child)->type != VZ_ARRAY)
                return 0;
            current = child;
            seen_bracket = inside = true;
            component.clear();
            break;
        }
        case ']':
            if (!inside)
                return 0;
            // "[]" and "[x]" count as element 0, and the highest index accepted is 63.
            index = leading_number(component);
            if (index < 0 || index > kMaxIndex)
                return 0;
            inside = false;
            have_index = after_close = true;
            component.clear();
            break;
        case '.':
            if (inside)
                return 0;
            if (have_index) {
                if (!after_close)
                    return 0; // a second member after an index
                after_close = false;
                member = true;
                component.clear();
                break;
            }
            current = findProperty_ByName(current, component.c_str());
            if (!current)
                return 0;
            component.clear();
            break;
        default:
            if (after_close)
                break; // text after "]" is ignored
            if (component.size() >= kMaxComponent)
                return 0;
            component += *c;
        }
    }
    // A path that ends inside the bracket, such as "B[2", yields the token of the array itself;
    // the digits are not used.
    if (inside)
        return current;
    if (!have_index)
        return findProperty_ByName(current, component.c_str());
    // An array's first visible child holds the element count and its second describes one element,
    // so their order in the child list matters. The count is taken from the record, without asking
    // the camera.
    const PropertyToken count_token = property_select(current, 0);
    const PropertyToken element = count_token ? property_select(current, count_token) : 0;
    if (!element || index >= getProperty_ByToken(count_token)->a.i)
        return 0;
    PropertyToken result = element;
    if (member) {
        result = findProperty_ByName(element, component.c_str());
        if (!result)
            return 0;
    }
    // Here the offset is index times stride: index 3 with stride 8 gives 24, so 0x18000 is merged
    // in. The OR needs these bits to be still clear, which is one reason why a second bracket is
    // refused.
    const int32_t stride = getProperty_ByToken(current)->a.stride;
    return result | ((static_cast<uint32_t>(index * stride) & 0xFFFF) << 12);
}

VZ_C_API const char* vzProperty_GetName(int, PropertyToken token) {
    const PropertyRecord* r = getProperty_ByToken(token);
    return r ? r->name : "";
}

VZ_C_API int32_t vzProperty_GetType(int, PropertyToken token) {
    const PropertyRecord* r = getProperty_ByToken(token);
    return r ? r->type : VZ_INVALID;
}

VZ_C_API uint16_t vzProperty_GetFlags(int, PropertyToken token) {
    const PropertyRecord* r = getProperty_ByToken(token);
    return r ? r->flags : 0;
}
