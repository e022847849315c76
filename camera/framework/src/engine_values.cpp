// Reading and writing property values: register fields through the port's register link, handler
// functions, constants, access flags and range checks.
#include "camera/framework.h"
#include "camera/status_codes.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace st = camera::status;

namespace {

// Bits lowest to highest inclusive: 4 to 7 give 0xFFFFFFF0 & 0x000000FF = 0xF0. Masking both
// positions with 31 keeps the shift counts below the word width.
uint32_t field_mask(const PropertyRecord* r) {
    const unsigned lo = r->a.reg.lowest & 31u, hi = r->a.reg.highest & 31u;
    return (0xFFFFFFFFu << lo) & (0xFFFFFFFFu >> (31 - hi));
}

// Bits 12 to 27 of the token are added to the record's address, which is how one element record
// serves all elements of an array. Without the extended engine the sum wraps to 16 bits.
uint32_t field_address(PropertyToken token, const PropertyRecord* r) {
    const uint32_t address = r->a.reg.address + ((token >> 12) & 0xFFFF);
    return camera::register_link().extended_engine ? address : (address & 0xFFFF);
}

// VZ_UINT counts as an integer field only with the extended engine; otherwise register access to
// it ends in kHandlerMissing.
bool integer_field(int32_t type) {
    switch (type) {
    case VZ_INT:
    case VZ_BOOL:
    case VZ_MODE:
    case VZ_REGISTER:
    case VZ_COMMAND:
        return true;
    case VZ_UINT:
        return camera::register_link().extended_engine;
    default:
        return false;
    }
}

bool has_event_child(PropertyToken token, const PropertyRecord* r) {
    for (const uint16_t* c = r->children; c && *c; ++c) {
        const PropertyRecord* child = getProperty_ByToken((token & 0xF0000000) | *c);
        if (child && child->type == VZ_EVENT)
            return true;
    }
    return false;
}

// The element record of an Array node (its second visible child) and the element's token for
// element `n`.
const PropertyRecord* array_element(PropertyToken array, const PropertyRecord* r, int n,
                                    PropertyToken* element_token) {
    // The caller's token carries an element number in the offset bits. It must be cleared first,
    // or the children would inherit it as if it were an address offset.
    const PropertyToken base = array & 0xF0000FFF;
    const PropertyToken count = property_select(base, 0);
    const PropertyToken element = count ? property_select(base, count) : 0;
    if (!element)
        return nullptr;
    // Turns the element number into an address offset: element 2 with stride 4 gives 8, stored as
    // 0x8000. Only the low 16 bits of the product are kept.
    const uint32_t offset = static_cast<uint32_t>(n * r->a.stride) & 0xFFFF;
    *element_token = (element & 0xF0000FFF) | (offset << 12);
    return getProperty_ByToken(element);
}

// The type is set only on success, so after kUnknownType the caller still sees the type it had
// before.
StatusCode read_constant(const PropertyRecord* r, VZValue* value) {
    switch (r->type) {
    case VZ_INT:
    case VZ_BOOL:
    case VZ_MODE:
        value->value.i = r->a.i;
        break;
    case VZ_UINT:
        if (!camera::register_link().extended_engine)
            return st::kUnknownType;
        value->value.i = r->a.i;
        break;
    case VZ_FLOAT:
        value->value.f = r->a.f;
        break;
    case VZ_STRING:
        // The caller receives a pointer to the record's own text, not a copy, and must neither
        // change nor free it.
        value->value.p = const_cast<char*>(r->a.text);
        value->len = 0; // zero-terminated text, no block length
        break;
    case VZ_EVENT:
        value->value.i = r->a.event.index;
        break;
    default:
        return st::kUnknownType;
    }
    value->type = r->type;
    return 0;
}

// Step 3 of a read, for the node itself or an array's element.
StatusCode read_record(int port, PropertyToken token, const PropertyRecord* r, VZValue* value) {
    switch (r->access) {
    case VZ_ACCESS_REGISTER: {
        // The type is set here even when the read failed, so callers have to judge the result by
        // the status and not by the type.
        const StatusCode s = property_getitem(port, token, r, value);
        value->type = r->type;
        return s;
    }
    case VZ_ACCESS_HANDLER: {
        if (r->type == VZ_ARRAY)
            return property_get_array_item(port, token, r, value);
        if (!r->a.getter)
            return st::kHandlerMissing;
        // Compared after the call: for a string, an unchanged len is taken to mean that the getter
        // set no block length.
        const int32_t len_before = value->len;
        const StatusCode s = r->a.getter(port, value);
        if (s >= 0) {
            value->type = r->type;
            if (r->type == VZ_STRING && value->len == len_before)
                value->len = 0; // the getter's text is zero-terminated
        }
        return s;
    }
    case VZ_ACCESS_CONSTANT:
        return read_constant(r, value);
    default:
        return st::kUnknownType;
    }
}

// An array's element reaches this function without the constant check of camera_set_property, so
// the default branch is what refuses a constant element.
StatusCode write_record(int port, PropertyToken token, const PropertyRecord* r,
                        const VZValue* value) {
    switch (r->access) {
    case VZ_ACCESS_REGISTER:
        return property_setitem(port, token, r, value);
    case VZ_ACCESS_HANDLER:
        if (r->type == VZ_ARRAY)
            return property_set_array_item(port, token, r, value);
        return r->b.setter ? r->b.setter(port, value) : st::kHandlerMissing;
    default:
        return st::kAccessError;
    }
}

} // namespace

// Bytes 12 34 (hex) give 0x1234 with VZ_FLAG_MSB_FIRST and 0x3412 without it. The word holds 32
// bits, so callers limit the length to 4 beforehand.
uint32_t Int_FromBuf(const uint8_t* bytes, const PropertyRecord* r) {
    const int n = r->a.reg.length;
    uint32_t word = 0;
    if (r->flags & VZ_FLAG_MSB_FIRST)
        for (int i = 0; i < n; ++i)
            word = (word << 8) | bytes[i];
    else
        for (int i = n - 1; i >= 0; --i)
            word = (word << 8) | bytes[i];
    return word;
}

// The inverse of Int_FromBuf. Only the low length bytes of value are stored; higher bits are
// dropped.
void Buf_FromInt(uint8_t* bytes, uint32_t value, const PropertyRecord* r) {
    const int n = r->a.reg.length;
    for (int i = 0; i < n; ++i) {
        const uint8_t b = static_cast<uint8_t>(value >> (8 * i));
        if (r->flags & VZ_FLAG_MSB_FIRST)
            bytes[n - 1 - i] = b;
        else
            bytes[i] = b;
    }
}

StatusCode property_getitem(int port, PropertyToken token, const PropertyRecord* r,
                            VZValue* value) {
    const auto& link = camera::register_link();
    const uint32_t address = field_address(token, r);
    const int length = r->a.reg.length;
    if (integer_field(r->type)) {
        if (length < 1 || length > 4)
            return st::kSizeMismatch;
        uint8_t bytes[4] = {};
        // The status is returned only after decoding, so value is overwritten even when the read
        // fails.
        const StatusCode s = link.read(port, address, bytes, length);
        const uint32_t word = Int_FromBuf(bytes, r);
        const uint32_t mask = field_mask(r);
        uint32_t field = word & mask;
        // Sign extension: with bits 4 to 7 and word 0xA5 the field is 0xA0. Its top bit is set, so
        // the bits outside the mask are filled to 0xFFFFFFA0, and the shift by 4 gives -6. Without
        // the extended engine the same field reads as 10.
        if (link.extended_engine && r->type == VZ_INT && (word & (1u << (r->a.reg.highest & 31))))
            field |= ~mask;
        value->value.i = static_cast<int32_t>(field) >> (r->a.reg.lowest & 31);
        value->len = length;
        return s;
    }
    switch (r->type) {
    case VZ_STRING:
    case VZ_BUFFER: {
        // A missing or short buffer is answered with the needed length in len, so a caller can ask
        // for the size first and then repeat the call. The block is copied as it is, with no
        // terminator added.
        if (value->len < length || !value->value.p) {
            value->len = length;
            return st::kSizeMismatch;
        }
        const StatusCode s = link.read(port, address, value->value.p, length);
        value->len = length;
        return s;
    }
    case VZ_FLOAT:
        if (link.extended_engine && length == 4) {
            uint8_t bytes[4] = {};
            const StatusCode s = link.read(port, address, bytes, 4);
            // Floats are assembled least significant byte first, whatever VZ_FLAG_MSB_FIRST says:
            // bytes 00 00 80 3F give 0x3F800000, which is 1.0. Using shifts makes this independent
            // of the host's byte order.
            const uint32_t raw = static_cast<uint32_t>(bytes[0]) | (bytes[1] << 8) |
                                 (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
            std::memcpy(&value->value.f, &raw, 4);
            value->len = 4;
            return s;
        }
        return st::kHandlerMissing;
    default:
        return st::kHandlerMissing;
    }
}

StatusCode property_setitem(int port, PropertyToken token, const PropertyRecord* r,
                            const VZValue* value) {
    const auto& link = camera::register_link();
    const uint32_t address = field_address(token, r);
    const int length = r->a.reg.length;
    if (integer_field(r->type)) {
        if (length < 1 || length > 4)
            return st::kSizeMismatch;
        const uint32_t command = static_cast<uint32_t>(r->b.command);
        const unsigned lowest = r->a.reg.lowest & 31u;
        uint32_t word;
        // A field that covers all 32 bits has no neighbours to preserve, so the read before the
        // write is left out.
        if (r->a.reg.lowest == 0 && r->a.reg.highest == 31) {
            word = r->type == VZ_COMMAND ? command : value->value.ui;
        } else {
            // A narrower field shares its register, so the old content is read and merged. Writing
            // 3 to bits 4 to 7 over 0xA5 gives (0xA5 & ~0xF0) | 0x30 = 0x35. If the read fails
            // nothing is written, since the neighbouring bits would be unknown.
            uint8_t old[4] = {};
            const StatusCode s = link.read(port, address, old, length);
            if (s < 0)
                return s;
            const uint32_t mask = field_mask(r);
            uint32_t bits;
            // A true bool sets every bit of its field, and a command writes the record's own value
            // and ignores the caller's. Bits of a value too wide for the field are cut off by the
            // mask below.
            if (r->type == VZ_BOOL)
                bits = value->value.i ? 0xFFFFFFFFu : 0u;
            else if (r->type == VZ_COMMAND)
                bits = command << lowest;
            else
                bits = value->value.ui << lowest;
            word = (Int_FromBuf(old, r) & ~mask) | (bits & mask);
        }
        uint8_t bytes[4] = {};
        Buf_FromInt(bytes, word, r);
        const StatusCode s = link.write(port, address, bytes, length);
        // Tells the caller that the write worked but other properties may have changed; errors and
        // other nonzero statuses pass through unchanged.
        if (s == 0 && link.extended_engine && has_event_child(token, r))
            return st::kAffectedOther;
        return s;
    }
    switch (r->type) {
    case VZ_STRING: {
        const char* text = static_cast<const char*>(value->value.p);
        if (!text)
            return st::kSizeMismatch;
        // The text is padded with zeros to the full register length, so no rest of a longer old
        // text remains. Longer text is cut, and text that fills the block is sent without a
        // terminator.
        std::vector<uint8_t> block(static_cast<size_t>(length), 0);
        std::memcpy(block.data(), text, strnlen(text, block.size()));
        return link.write(port, address, block.data(), length);
    }
    case VZ_BUFFER:
        // Writing needs the exact length, whereas a read also accepts a larger buffer.
        if (value->len != length || !value->value.p)
            return st::kSizeMismatch;
        return link.write(port, address, value->value.p, length);
    case VZ_FLOAT:
        if (link.extended_engine && length == 4) {
            uint32_t raw;
            std::memcpy(&raw, &value->value.f, 4);
            const uint8_t bytes[4] = {static_cast<uint8_t>(raw), static_cast<uint8_t>(raw >> 8),
                                      static_cast<uint8_t>(raw >> 16),
                                      static_cast<uint8_t>(raw >> 24)};
            const StatusCode s = link.write(port, address, bytes, 4);
            // A successful float write reports kAffectedOther and not 0, so a caller must not take
            // every nonzero status for a failure.
            return s == 0 ? st::kAffectedOther : s;
        }
        return st::kHandlerMissing;
    default:
        return st::kHandlerMissing;
    }
}

// The token carries an element number as packed by encode_arraytoken. array_element turns it into
// an address offset, and the element is then read by its own access kind, which may be register,
// handler or constant.
StatusCode property_get_array_item(int port, PropertyToken token, const PropertyRecord* r,
                                   VZValue* value) {
    PropertyToken element_token = 0;
    const PropertyRecord* element =
        array_element(token, r, static_cast<int>((token >> 12) & 0xFFFF), &element_token);
    if (!element)
        return st::kUnknownProperty;
    return read_record(port, element_token, element, value);
}

StatusCode property_set_array_item(int port, PropertyToken token, const PropertyRecord* r,
                                   const VZValue* value) {
    PropertyToken element_token = 0;
    const PropertyRecord* element =
        array_element(token, r, static_cast<int>((token >> 12) & 0xFFFF), &element_token);
    if (!element)
        return st::kUnknownProperty;
    return write_record(port, element_token, element, value);
}

// Limits are the children named "Min" and "Max"; unless both exist, any value passes. They are
// read like other properties, so a check may cause traffic on the link.
bool property_validate(int port, PropertyToken token, const VZValue* value) {
    const PropertyToken min_token = findProperty_ByName(token, "Min");
    const PropertyToken max_token = findProperty_ByName(token, "Max");
    if (!min_token || !max_token)
        return true;
    VZValue min{}, max{};
    // Without readable bounds the value cannot be shown to be in range: refuse it.
    if (vzDevice_GetProperty(port, min_token, &min) < 0 ||
        vzDevice_GetProperty(port, max_token, &max) < 0)
        return false;
    // camera_set_property has already matched the value's type to the record's, so the record's
    // type tells which union member to compare.
    switch (getProperty_ByToken(token)->type) {
    case VZ_INT:
    case VZ_MODE:
        return min.value.i <= value->value.i && value->value.i <= max.value.i;
    case VZ_FLOAT:
        return min.value.f <= value->value.f && value->value.f <= max.value.f; // NaN fails
    case VZ_UINT:
        if (camera::register_link().extended_engine)
            return min.value.ui <= value->value.ui && value->value.ui <= max.value.ui;
        return true;
    default:
        return true;
    }
}

static StatusCode camera_get_property(int port, PropertyToken token, VZValue* value) {
    const PropertyRecord* r = getProperty_ByToken(token);
    if (!r)
        return st::kUnknownProperty;
    if (!value)
        return st::kSizeMismatch;
    // Set before the access check, so a refused read of a write-only property leaves VZ_INVALID
    // behind.
    value->type = VZ_INVALID;
    if (r->flags & VZ_FLAG_WRITE_ONLY)
        return st::kAccessError;
    const StatusCode s = read_record(port, token, r, value);
    // An inactive property is still read and its value delivered; only a status of 0 is replaced
    // by kInactive, so errors stay visible.
    if (s == 0 && (r->flags & VZ_FLAG_INACTIVE))
        return st::kInactive;
    return s;
}

// The order of the checks decides which status is reported: a value out of range for a constant
// gives kInvalidRange, not kAccessError. The range check comes after the flag checks, so a refused
// write does not first read its limits.
static StatusCode camera_set_property(int port, PropertyToken token, const VZValue* value) {
    const PropertyRecord* r = getProperty_ByToken(token);
    if (!r)
        return st::kUnknownProperty;
    if (!value)
        return st::kSizeMismatch;
    if (value->type != r->type) {
        std::printf("Type expected: %d, was: %d\n", r->type, value->type);
        std::printf("PropName: %s\n", r->name);
        return st::kTypeMismatch;
    }
    if (r->flags & VZ_FLAG_READ_ONLY)
        return st::kAccessError;
    if (r->flags & VZ_FLAG_INACTIVE)
        return st::kInactive;
    if (!property_validate(port, token, value))
        return st::kInvalidRange;
    if (r->access == VZ_ACCESS_CONSTANT)
        return st::kAccessError;
    return write_record(port, token, r, value);
}

VZ_C_API StatusCode vzDevice_GetProperty(int port, PropertyToken token, VZValue* value) {
    if (!camera::device_record(port))
        return st::kGenericFailure;
    return camera_get_property(port, token, value);
}

VZ_C_API StatusCode vzDevice_SetProperty(int port, PropertyToken token, const VZValue* value) {
    if (!camera::device_record(port))
        return st::kGenericFailure;
    return camera_set_property(port, token, value);
}
