// The core's GenICam features: errors mapped to statuses, each feature's parameters and
// attributes, typed reads and writes, enumeration entries and the feature list.
#include "aravis_util.h"
#include "description_check.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform::gige {
namespace detail {

// Turns a GLib error into a status and frees it. The pointer is taken by reference and is null
// afterwards, so the caller can use it for a further library call. No error gives ok; codes
// without a case, and errors from other domains, give the caller's fallback.
Status take_error(GError*& error, Status fallback) {
    if (error == nullptr)
        return status::ok;
    Status result = fallback;
    if (error->domain == arv_device_error_quark()) {
        switch (error->code) {
        case ARV_DEVICE_ERROR_TIMEOUT:
            result = status::timeout;
            break;
        case ARV_DEVICE_ERROR_NOT_CONNECTED:
            result = status::camera_not_init;
            break;
        case ARV_DEVICE_ERROR_FEATURE_NOT_FOUND:
            result = status::unknown_feature;
            break;
        case ARV_DEVICE_ERROR_NOT_CONTROLLER:
            result = status::access_denied;
            break;
        case ARV_DEVICE_ERROR_PROTOCOL_ERROR_NOT_IMPLEMENTED:
            result = status::not_implemented;
            break;
        case ARV_DEVICE_ERROR_PROTOCOL_ERROR_INVALID_PARAMETER:
            result = status::invalid_parameter;
            break;
        case ARV_DEVICE_ERROR_PROTOCOL_ERROR_INVALID_ADDRESS:
            result = status::invalid_address;
            break;
        case ARV_DEVICE_ERROR_PROTOCOL_ERROR_WRITE_PROTECT:
            result = status::write_protect;
            break;
        case ARV_DEVICE_ERROR_PROTOCOL_ERROR_BAD_ALIGNMENT:
            result = status::bad_alignment;
            break;
        case ARV_DEVICE_ERROR_PROTOCOL_ERROR_ACCESS_DENIED:
            result = status::access_denied;
            break;
        case ARV_DEVICE_ERROR_PROTOCOL_ERROR_BUSY:
            result = status::busy;
            break;
        case ARV_DEVICE_ERROR_TRANSFER_ERROR:
            result = status::receive_error;
            break;
        default:
            break;
        }
    } else if (error->domain == arv_gc_error_quark()) {
        switch (error->code) {
        case ARV_GC_ERROR_NODE_NOT_FOUND:
            result = status::unknown_feature;
            break;
        case ARV_GC_ERROR_ENUM_ENTRY_NOT_FOUND:
            result = status::feature_item_not_available;
            break;
        case ARV_GC_ERROR_OUT_OF_RANGE:
            result = status::invalid_parameter;
            break;
        case ARV_GC_ERROR_NO_DEVICE_SET:
            result = status::camera_not_init;
            break;
        default:
            break;
        }
    }
    g_clear_error(&error);
    return result;
}

// The result takes over one reference to owner, which has to keep gc alive for as long as the
// features are used. The gc pointer itself is not counted, so both arguments may be the same
// object, as in from_xml.
std::unique_ptr<Features> wrap_features(ArvGc* gc, GObject* owner) {
    auto impl = std::make_unique<Features::Impl>();
    impl->gc = gc;
    impl->owner = owner;
    return std::make_unique<Features>(std::move(impl));
}

} // namespace detail

// Only owner is released: gc is either that same object or kept alive by it, and a second unref
// would free it too early.
Features::Impl::~Impl() {
    if (owner != nullptr)
        g_object_unref(owner);
}

using detail::take_error;

namespace {

// Registers read whole: longer ones are refused rather than allocated (a description may claim
// any length).
constexpr guint64 kMaxRegisterBytes = 1 << 20;

// Modes other than these three give 0.
std::uint16_t access_code(ArvGcAccessMode mode) {
    switch (mode) {
    case ARV_GC_ACCESS_MODE_RO:
        return 0x524F;
    case ARV_GC_ACCESS_MODE_RW:
        return 0x5257;
    case ARV_GC_ACCESS_MODE_WO:
        return 0x574F;
    default:
        return 0;
    }
}

// Beginner visibility and values without a case share the code 1.
std::uint8_t visibility_code(ArvGcVisibility visibility) {
    switch (visibility) {
    case ARV_GC_VISIBILITY_INVISIBLE:
        return 0;
    case ARV_GC_VISIBILITY_EXPERT:
        return 2;
    case ARV_GC_VISIBILITY_GURU:
        return 3;
    default:
        return 1;
    }
}

// 0 Linear .. 4 HexNumber as given; IPv4 addresses 5 and MAC addresses 4, the codes the feature
// browser shows as addresses (4 only where the name says "MAC"; other HexNumber features are hex
// integer rows); a representation that is not given reads as PureNumber, the GenICam default,
// so that plain integers are not taken for addresses.
std::uint16_t representation_code(ArvGcRepresentation representation) {
    // The range test comes first because the cast keeps the library's own numbering. HexNumber and
    // MAC addresses therefore both come out as 4, and a caller needs the feature name to tell them
    // apart.
    if (representation >= ARV_GC_REPRESENTATION_LINEAR &&
        representation <= ARV_GC_REPRESENTATION_HEX_NUMBER)
        return static_cast<std::uint16_t>(representation);
    if (representation == ARV_GC_REPRESENTATION_IPV4_ADDRESS)
        return 5;
    if (representation == ARV_GC_REPRESENTATION_MAC_ADDRESS)
        return 4;
    return 3;
}

// Property children of a node, such as OnValue or pInvalidator.
template <typename Fn>
void for_each_property(ArvGcNode* node, Fn&& fn) {
    for (ArvDomNode* child = arv_dom_node_get_first_child(ARV_DOM_NODE(node)); child != nullptr;
         child = arv_dom_node_get_next_sibling(child)) {
        // Children that are not property nodes are passed over, so callbacks can ask for the node
        // type without a check of their own.
        if (ARV_IS_GC_PROPERTY_NODE(child))
            fn(ARV_GC_PROPERTY_NODE(child));
    }
}

// Collects the entries that are both available and implemented at the time of the call. The
// pointers belong to the enumeration and are not to be released. The result can differ between
// calls as the device state changes, so an index or a count should not be kept for long.
std::vector<ArvGcEnumEntry*> available_entries(ArvGcEnumeration* enumeration) {
    std::vector<ArvGcEnumEntry*> entries;
    for (const GSList* it = arv_gc_enumeration_get_entries(enumeration); it != nullptr;
         it = it->next) {
        if (!ARV_IS_GC_ENUM_ENTRY(it->data))
            continue;
        auto* entry = ARV_GC_ENUM_ENTRY(it->data);
        GError* error = nullptr;
        const bool available =
            arv_gc_feature_node_is_available(ARV_GC_FEATURE_NODE(entry), &error) &&
            arv_gc_feature_node_is_implemented(ARV_GC_FEATURE_NODE(entry), &error);
        // An error here is dropped and does not end the walk: whether the entry is kept rests on
        // the returned flags alone, and the next entry starts with a null error.
        g_clear_error(&error);
        if (available)
            entries.push_back(entry);
    }
    // Aravis keeps the entries last first; callers index them in the order of the description.
    std::reverse(entries.begin(), entries.end());
    return entries;
}

// Saturates instead of wrapping: -5 becomes 0, and 0x100000000 becomes 0xFFFFFFFF, where a plain
// cast would give 0.
std::uint32_t clamp_u32(std::int64_t v) {
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(v, 0, 0xFFFFFFFFll));
}

} // namespace

Features::Features(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Features::~Features() = default;

// Declares var in the calling method and returns unknown_feature from that method when there is no
// description, no such node, or a node that is not a feature. It expands to several statements, so
// it has to stand on its own in a function body and not as the branch of an unbraced if.
#define VZ_FEATURE_NODE(var, name)                                                                 \
    ArvGcNode* var = impl_->gc != nullptr ? arv_gc_get_node(impl_->gc, (name).c_str()) : nullptr;  \
    if (var == nullptr || !ARV_IS_GC_FEATURE_NODE(var))                                            \
        return status::unknown_feature;

namespace {
// Clears the error; true when it was the device not answering. A parameter record pieced
// together from unanswered reads would be wrong, and each further read would wait as long.
bool timed_out(GError*& error) {
    const bool timeout = error != nullptr && error->domain == arv_device_error_quark() &&
                         error->code == ARV_DEVICE_ERROR_TIMEOUT;
    g_clear_error(&error);
    return timeout;
}
} // namespace

// Builds the record in a local and copies it to out only at the end, so a timeout leaves the
// caller's record as it was. Errors other than a timeout are dropped and the record is completed
// with what the library returned, since one unreadable attribute should not hide the others.
Status Features::parameters(const std::string& name, FeatureParameters& out) {
    VZ_FEATURE_NODE(node, name);
    FeatureParameters p;
    GError* error = nullptr;
    auto* feature = ARV_GC_FEATURE_NODE(node);
    // The first match wins, so the order matters: in Aravis an enumeration also answers to the
    // integer interface, and integer, float and string registers are registers as well. Testing
    // for a register last keeps that type for nodes without a more specific one.
    if (ARV_IS_GC_CATEGORY(node))
        p.type = feature_type::category;
    else if (ARV_IS_GC_ENUMERATION(node))
        p.type = feature_type::enumeration;
    else if (ARV_IS_GC_BOOLEAN(node))
        p.type = feature_type::boolean;
    else if (ARV_IS_GC_COMMAND(node))
        p.type = feature_type::command;
    else if (ARV_IS_GC_INTEGER(node))
        p.type = feature_type::integer;
    else if (ARV_IS_GC_FLOAT(node))
        p.type = feature_type::floating;
    else if (ARV_IS_GC_STRING(node))
        p.type = feature_type::string;
    else if (ARV_IS_GC_REGISTER(node))
        p.type = feature_type::registers;
    p.implemented = arv_gc_feature_node_is_implemented(feature, &error) ? 1 : 0;
    if (timed_out(error))
        return status::timeout;
    p.available = arv_gc_feature_node_is_available(feature, &error) ? 1 : 0;
    if (timed_out(error))
        return status::timeout;
    p.locked = arv_gc_feature_node_is_locked(feature, &error) ? 1 : 0;
    if (timed_out(error))
        return status::timeout;
    p.visibility = visibility_code(arv_gc_feature_node_get_visibility(feature));
    // Categories only group other features and hold no value, so their access code stays at its
    // default.
    if (p.type != feature_type::category)
        p.access = access_code(arv_gc_feature_node_get_actual_access_mode(feature));

    if (p.type == feature_type::integer) {
        auto* integer = ARV_GC_INTEGER(node);
        p.intMin = arv_gc_integer_get_min(integer, &error);
        if (timed_out(error))
            return status::timeout;
        p.intMax = arv_gc_integer_get_max(integer, &error);
        if (timed_out(error))
            return status::timeout;
        // The increment field is 32 bits wide and unsigned, while the library gives a signed
        // 64-bit value.
        p.increment = clamp_u32(arv_gc_integer_get_inc(integer, &error));
        if (timed_out(error))
            return status::timeout;
        p.representation = representation_code(arv_gc_integer_get_representation(integer));
    } else if (p.type == feature_type::floating) {
        auto* fl = ARV_GC_FLOAT(node);
        p.floatMin = arv_gc_float_get_min(fl, &error);
        if (timed_out(error))
            return status::timeout;
        p.floatMax = arv_gc_float_get_max(fl, &error);
        if (timed_out(error))
            return status::timeout;
        p.floatIncrement = arv_gc_float_get_inc(fl, &error);
        if (timed_out(error))
            return status::timeout;
        // An infinite or NaN increment is stored as 0, so readers of the record get a finite
        // number.
        if (!std::isfinite(p.floatIncrement))
            p.floatIncrement = 0;
        // Gives whole-number limits for a float feature: 12.9 becomes 12 and -12.9 becomes -12.
        // The bounds lie just inside the 64-bit range of about 9.223e18, because casting a double
        // outside that range is undefined. The comparisons are negated so that NaN, which fails
        // every comparison, is caught by the first test and never reaches the cast.
        auto truncate = [](double v) {
            if (!(v >= -9.2e18))
                return std::numeric_limits<std::int64_t>::min();
            if (!(v <= 9.2e18))
                return std::numeric_limits<std::int64_t>::max();
            return static_cast<std::int64_t>(v);
        };
        p.intMin = truncate(p.floatMin);
        p.intMax = truncate(p.floatMax);
        p.representation = representation_code(arv_gc_float_get_representation(fl));
        const auto notation = arv_gc_float_get_display_notation(fl);
        p.displayNotation = notation == ARV_GC_DISPLAY_NOTATION_FIXED        ? 1
                            : notation == ARV_GC_DISPLAY_NOTATION_SCIENTIFIC ? 2
                                                                             : 0;
        // Clamped before the cast, which would otherwise wrap: 256 would turn into 0.
        p.displayPrecision = static_cast<std::uint8_t>(
            std::clamp<gint64>(arv_gc_float_get_display_precision(fl), 0, 255));
    } else if (p.type == feature_type::string) {
        // get_string_bounded in feature_calls.h sizes its copy by this length and takes 0 to mean
        // that none is known.
        p.length = clamp_u32(arv_gc_string_get_max_length(ARV_GC_STRING(node), &error));
        if (timed_out(error))
            return status::timeout;
    } else if (p.type == feature_type::enumeration) {
        // Counts the same filtered entries that the enumeration_entry calls index, so indices run
        // from 0 to enumCount - 1 while availability does not change. The field holds one byte,
        // hence the cap at 255.
        p.enumCount = static_cast<std::uint8_t>(
            std::min<std::size_t>(available_entries(ARV_GC_ENUMERATION(node)).size(), 255));
    }

    // Starts as the node itself, which covers features that are registers. The walk below may
    // replace it with the register behind a pValue link.
    ArvGcNode* register_node = node;
    for_each_property(node, [&](ArvGcPropertyNode* property) {
        // Each property has its own error, cleared at the end of the callback, so a failure on one
        // does not carry over to the next or into the checks after the walk.
        GError* e = nullptr;
        switch (arv_gc_property_node_get_node_type(property)) {
        case ARV_GC_PROPERTY_NODE_TYPE_ON_VALUE:
            // Only the low 32 bits are kept, so an on value of -1 is stored as 0xFFFFFFFF. The off
            // and command values are treated alike.
            p.onValue = static_cast<std::uint32_t>(arv_gc_property_node_get_int64(property, &e));
            break;
        case ARV_GC_PROPERTY_NODE_TYPE_OFF_VALUE:
            p.offValue = static_cast<std::uint32_t>(arv_gc_property_node_get_int64(property, &e));
            break;
        case ARV_GC_PROPERTY_NODE_TYPE_COMMAND_VALUE:
        // A command value may be a constant in the description or a link to another node; reading
        // the property as an integer handles both.
        case ARV_GC_PROPERTY_NODE_TYPE_P_COMMAND_VALUE:
            p.commandValue =
                static_cast<std::uint32_t>(arv_gc_property_node_get_int64(property, &e));
            break;
        case ARV_GC_PROPERTY_NODE_TYPE_P_INVALIDATOR:
            // Stops at 255 so that the count does not wrap back to 0.
            if (p.invalidatorCount < 255)
                ++p.invalidatorCount;
            break;
        case ARV_GC_PROPERTY_NODE_TYPE_SIGN:
            p.isSigned = arv_gc_property_node_get_sign(property, ARV_GC_SIGNEDNESS_UNSIGNED) ==
                                 ARV_GC_SIGNEDNESS_UNSIGNED
                             ? 0
                             : 1;
            break;
        case ARV_GC_PROPERTY_NODE_TYPE_P_VALUE:
            // The first linked register is kept and later pValue links are ignored. Only one step
            // is followed: a link to a converter or another non-register node leaves register_node
            // unchanged, and the address and length then stay at their defaults unless the node is
            // itself a register.
            if (register_node == node) {
                ArvGcNode* linked = arv_gc_property_node_get_linked_node(property);
                if (linked != nullptr && ARV_IS_GC_REGISTER(linked))
                    register_node = linked;
            }
            break;
        default:
            break;
        }
        g_clear_error(&e);
    });
    if (ARV_IS_GC_REGISTER(register_node)) {
        p.address = arv_gc_register_get_address(ARV_GC_REGISTER(register_node), &error);
        if (timed_out(error))
            return status::timeout;
        p.registerLength = arv_gc_register_get_length(ARV_GC_REGISTER(register_node), &error);
        if (timed_out(error))
            return status::timeout;
        // The sign belongs to the register that stores the value, so one given there replaces
        // whatever the first walk found. When the node is its own register, that walk has already
        // read it.
        if (register_node != node) {
            for_each_property(register_node, [&](ArvGcPropertyNode* property) {
                if (arv_gc_property_node_get_node_type(property) == ARV_GC_PROPERTY_NODE_TYPE_SIGN)
                    p.isSigned =
                        arv_gc_property_node_get_sign(property, ARV_GC_SIGNEDNESS_UNSIGNED) ==
                                ARV_GC_SIGNEDNESS_UNSIGNED
                            ? 0
                            : 1;
            });
        }
    }
    out = p;
    return status::ok;
}

// Reads the number of an enumeration's current entry as well as plain integers; other types,
// booleans included, give xml_feature_error. The value is assigned before the error is looked at,
// so it means something only when the status is ok.
Status Features::get_integer(const std::string& name, std::int64_t& value) {
    VZ_FEATURE_NODE(node, name);
    GError* error = nullptr;
    if (ARV_IS_GC_ENUMERATION(node))
        value = arv_gc_enumeration_get_int_value(ARV_GC_ENUMERATION(node), &error);
    else if (ARV_IS_GC_INTEGER(node))
        value = arv_gc_integer_get_value(ARV_GC_INTEGER(node), &error);
    else
        return status::xml_feature_error;
    return take_error(error, status::xml_feature_error);
}

Status Features::set_integer(const std::string& name, std::int64_t value) {
    VZ_FEATURE_NODE(node, name);
    GError* error = nullptr;
    // Enumerations are tested first so that the write goes through the enumeration's own setter
    // and not through the integer interface it also offers.
    if (ARV_IS_GC_ENUMERATION(node))
        arv_gc_enumeration_set_int_value(ARV_GC_ENUMERATION(node), value, &error);
    else if (ARV_IS_GC_INTEGER(node))
        arv_gc_integer_set_value(ARV_GC_INTEGER(node), value, &error);
    else
        return status::xml_feature_error;
    return take_error(error, status::xml_feature_error);
}

Status Features::get_float(const std::string& name, double& value) {
    VZ_FEATURE_NODE(node, name);
    // A wrong type has its own status here, so a caller can tell it from a failed read, which
    // gives xml_feature_error or a mapped error.
    if (!ARV_IS_GC_FLOAT(node))
        return status::feature_not_float;
    GError* error = nullptr;
    value = arv_gc_float_get_value(ARV_GC_FLOAT(node), &error);
    return take_error(error, status::xml_feature_error);
}

Status Features::set_float(const std::string& name, double value) {
    VZ_FEATURE_NODE(node, name);
    if (!ARV_IS_GC_FLOAT(node))
        return status::feature_not_float;
    // No range check is made here: the value goes to the library as given, and an out-of-range
    // error from it comes back as invalid_parameter.
    GError* error = nullptr;
    arv_gc_float_set_value(ARV_GC_FLOAT(node), value, &error);
    return take_error(error, status::xml_feature_error);
}

// Serves both string features and enumerations; for an enumeration the text is the name of the
// current entry, not its display name.
Status Features::get_string(const std::string& name, std::string& value) {
    VZ_FEATURE_NODE(node, name);
    GError* error = nullptr;
    const char* text = nullptr;
    if (ARV_IS_GC_ENUMERATION(node))
        text = arv_gc_enumeration_get_string_value(ARV_GC_ENUMERATION(node), &error);
    else if (ARV_IS_GC_STRING(node))
        text = arv_gc_string_get_value(ARV_GC_STRING(node), &error);
    else
        return status::xml_feature_error;
    const Status s = take_error(error, status::xml_feature_error);
    // The text belongs to the library, so it is copied at once. A null without an error reads as
    // an empty string, and on failure the caller's string keeps its old content.
    if (s == status::ok)
        value = text != nullptr ? text : "";
    return s;
}

Status Features::set_string(const std::string& name, const std::string& value) {
    VZ_FEATURE_NODE(node, name);
    GError* error = nullptr;
    // Selects the entry by name. When the library reports that no entry has this name, take_error
    // turns that into feature_item_not_available.
    if (ARV_IS_GC_ENUMERATION(node))
        arv_gc_enumeration_set_string_value(ARV_GC_ENUMERATION(node), value.c_str(), &error);
    else if (ARV_IS_GC_STRING(node))
        arv_gc_string_set_value(ARV_GC_STRING(node), value.c_str(), &error);
    else
        return status::xml_feature_error;
    return take_error(error, status::xml_feature_error);
}

Status Features::get_boolean(const std::string& name, bool& value) {
    VZ_FEATURE_NODE(node, name);
    if (!ARV_IS_GC_BOOLEAN(node))
        return status::xml_feature_error;
    GError* error = nullptr;
    // GLib's gboolean is an int, so it is compared with FALSE to get a proper bool.
    value = arv_gc_boolean_get_value(ARV_GC_BOOLEAN(node), &error) != FALSE;
    return take_error(error, status::xml_feature_error);
}

Status Features::set_boolean(const std::string& name, bool value) {
    VZ_FEATURE_NODE(node, name);
    if (!ARV_IS_GC_BOOLEAN(node))
        return status::xml_feature_error;
    GError* error = nullptr;
    // The library picks the on or off value from the description, so callers need not know which
    // numbers the device uses.
    arv_gc_boolean_set_value(ARV_GC_BOOLEAN(node), value ? TRUE : FALSE, &error);
    return take_error(error, status::xml_feature_error);
}

Status Features::get_enumeration(const std::string& name, std::string& entry) {
    VZ_FEATURE_NODE(node, name);
    // get_string also accepts plain string features, so the type is checked here first; without
    // this a string feature would pass for an enumeration.
    if (!ARV_IS_GC_ENUMERATION(node))
        return status::xml_feature_error;
    return get_string(name, entry);
}

Status Features::set_enumeration(const std::string& name, const std::string& entry) {
    VZ_FEATURE_NODE(node, name);
    // Checked for the same reason as in get_enumeration: set_string would otherwise write the text
    // to a plain string feature.
    if (!ARV_IS_GC_ENUMERATION(node))
        return status::xml_feature_error;
    return set_string(name, entry);
}

namespace {
// The index-th available entry of an enumeration, or why there is none.
Status available_entry(ArvGcNode* node, unsigned index, ArvGcEnumEntry*& entry) {
    if (!ARV_IS_GC_ENUMERATION(node))
        return status::xml_feature_error;
    // The index counts available entries only. With entries A, B and C in the description and B
    // unavailable, index 1 is C and index 2 gives feature_item_not_available. The list is built
    // afresh on each call, so going through all entries repeats the availability checks every
    // time.
    const auto entries = available_entries(ARV_GC_ENUMERATION(node));
    if (index >= entries.size())
        return status::feature_item_not_available;
    entry = entries[index];
    return status::ok;
}
} // namespace

Status Features::enumeration_entry(const std::string& name, unsigned index, std::string& entry) {
    VZ_FEATURE_NODE(node, name);
    ArvGcEnumEntry* found = nullptr;
    const Status s = available_entry(node, index, found);
    // This is the name set_enumeration expects, unlike the display name, which is meant for
    // showing.
    if (s == status::ok)
        entry = arv_gc_feature_node_get_name(ARV_GC_FEATURE_NODE(found));
    return s;
}

Status Features::enumeration_entry_display_name(const std::string& name, unsigned index,
                                                std::string& text) {
    VZ_FEATURE_NODE(node, name);
    ArvGcEnumEntry* found = nullptr;
    const Status s = available_entry(node, index, found);
    if (s != status::ok)
        return s;
    const char* shown = arv_gc_feature_node_get_display_name(ARV_GC_FEATURE_NODE(found));
    // An entry without a display name is shown by its plain name, so the caller does not need a
    // fallback.
    text = shown != nullptr ? shown : arv_gc_feature_node_get_name(ARV_GC_FEATURE_NODE(found));
    return status::ok;
}

Status Features::enumeration_entry_value(const std::string& name, unsigned index,
                                         std::int64_t& value) {
    VZ_FEATURE_NODE(node, name);
    ArvGcEnumEntry* found = nullptr;
    const Status s = available_entry(node, index, found);
    if (s != status::ok)
        return s;
    // Finding the entry can succeed and reading its number still fail, so this step has its own
    // error.
    GError* error = nullptr;
    value = arv_gc_enum_entry_get_value(found, &error);
    return take_error(error, status::xml_feature_error);
}

namespace {
// Also serves as the type check for get_register and set_register: both call it before their cast
// to a register. The length comes from the description and may itself depend on a device read, so
// it can fail.
Status register_length(ArvGcNode* node, guint64& length) {
    if (!ARV_IS_GC_REGISTER(node))
        return status::xml_feature_error;
    GError* error = nullptr;
    length = arv_gc_register_get_length(ARV_GC_REGISTER(node), &error);
    return take_error(error, status::xml_feature_error);
}
} // namespace

Status Features::get_register(const std::string& name, std::vector<std::uint8_t>& bytes) {
    VZ_FEATURE_NODE(node, name);
    guint64 length = 0;
    if (const Status s = register_length(node, length); s != status::ok)
        return s;
    GError* error = nullptr;
    // Tested before the allocation: exactly 1048576 bytes are still read, one more is refused, and
    // the caller's vector is then unchanged.
    if (length > kMaxRegisterBytes)
        return status::invalid_parameter;
    // The vector has to have its full size before the read, because the library writes straight
    // into its memory. From here on the old content is gone, even if the read fails.
    bytes.assign(static_cast<std::size_t>(length), 0);
    arv_gc_register_get(ARV_GC_REGISTER(node), bytes.data(), length, &error);
    return take_error(error, status::xml_feature_error);
}

Status Features::set_register(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    VZ_FEATURE_NODE(node, name);
    guint64 length = 0;
    if (const Status s = register_length(node, length); s != status::ok)
        return s;
    GError* error = nullptr;
    // Data longer than the register is refused before anything is written; shorter data is passed
    // on with its own size.
    if (bytes.size() > length)
        return status::invalid_parameter;
    arv_gc_register_set(ARV_GC_REGISTER(node), const_cast<std::uint8_t*>(bytes.data()),
                        bytes.size(), &error);
    return take_error(error, status::xml_feature_error);
}

// Returns once the command has been written, without waiting for the device to finish;
// command_done is the call to poll for that.
Status Features::execute(const std::string& name) {
    VZ_FEATURE_NODE(node, name);
    if (!ARV_IS_GC_COMMAND(node))
        return status::xml_command_error;
    GError* error = nullptr;
    arv_gc_command_execute(ARV_GC_COMMAND(node), &error);
    return take_error(error, status::xml_command_error);
}

Status Features::command_done(const std::string& name, std::int32_t& done) {
    VZ_FEATURE_NODE(node, name);
    if (!ARV_IS_GC_COMMAND(node))
        return status::xml_command_error;
    // A command reads back its command value while it is still running.
    FeatureParameters p;
    // Fetched for commandValue, which the value read back is compared with below.
    parameters(name, p);
    std::int64_t current = 0;
    GError* error = nullptr;
    bool read = false;
    for_each_property(node, [&](ArvGcPropertyNode* property) {
        // Only the first pValue link that leads to an integer is read. The flag also keeps the
        // error of that read from being passed into a second library call.
        if (read ||
            arv_gc_property_node_get_node_type(property) != ARV_GC_PROPERTY_NODE_TYPE_P_VALUE)
            return;
        ArvGcNode* linked = arv_gc_property_node_get_linked_node(property);
        if (linked != nullptr && ARV_IS_GC_INTEGER(linked)) {
            current = arv_gc_integer_get_value(ARV_GC_INTEGER(linked), &error);
            read = true;
        }
    });
    const Status s = take_error(error, status::xml_command_error);
    // With a command value of 1, reading back 1 means still running and gives 0, while reading 0
    // gives 1. A command with no integer to read back offers nothing to wait for and counts as
    // done. If the read fails, done is not changed.
    if (s == status::ok)
        done = (!read || current != static_cast<std::int64_t>(p.commandValue)) ? 1 : 0;
    return s;
}

Status Features::tooltip(const std::string& name, std::string& text) {
    VZ_FEATURE_NODE(node, name);
    const char* tip = arv_gc_feature_node_get_tooltip(ARV_GC_FEATURE_NODE(node));
    // A missing tooltip is not an error: the text is empty and the status is ok.
    text = tip != nullptr ? tip : "";
    return status::ok;
}

Status Features::invalidator(const std::string& name, unsigned index, std::string& invalidated) {
    VZ_FEATURE_NODE(node, name);
    unsigned seen = 0;
    bool found = false;
    for_each_property(node, [&](ArvGcPropertyNode* property) {
        if (found ||
            arv_gc_property_node_get_node_type(property) != ARV_GC_PROPERTY_NODE_TYPE_P_INVALIDATOR)
            return;
        // The index counts all pInvalidator properties in description order, including those whose
        // link leads nowhere, which give an empty name. This keeps the numbering in step with
        // invalidatorCount from parameters.
        if (seen++ == index) {
            ArvGcNode* linked = arv_gc_property_node_get_linked_node(property);
            const char* text = linked != nullptr && ARV_IS_GC_FEATURE_NODE(linked)
                                   ? arv_gc_feature_node_get_name(ARV_GC_FEATURE_NODE(linked))
                                   : nullptr;
            invalidated = text != nullptr ? text : "";
            found = true;
        }
    });
    // An index past the last one ends up here with the caller's string unchanged, so a caller can
    // step through until this status appears.
    return found ? status::ok : status::feature_item_not_available;
}

Status Features::selected(const std::string& name, std::vector<std::string>& out) {
    VZ_FEATURE_NODE(node, name);
    out.clear();
    for_each_property(node, [&](ArvGcPropertyNode* property) {
        if (arv_gc_property_node_get_node_type(property) != ARV_GC_PROPERTY_NODE_TYPE_P_SELECTED)
            return;
        ArvGcNode* linked = arv_gc_property_node_get_linked_node(property);
        // Links that do not lead to a named feature are left out, so the result can be shorter
        // than the number of pSelected properties. A feature that selects nothing gives an empty
        // list and ok.
        if (linked != nullptr && ARV_IS_GC_FEATURE_NODE(linked))
            if (const char* text = arv_gc_feature_node_get_name(ARV_GC_FEATURE_NODE(linked)))
                out.emplace_back(text);
    });
    return status::ok;
}

namespace {
// A description may name a category inside itself, or the same categories over and over: a
// category already on the path is listed but not entered again, and the list ends at a bound
// no real description comes near.
constexpr std::size_t kMostListEntries = 65536;

// Walks depth first and lists a category before its members. If Root holds category A with member
// x, followed by y, the result is A at level 0, x at level 1 and y at level 0. This order with the
// levels is all that records the tree.
void list_category(ArvGc* gc, ArvGcNode* node, std::uint8_t level,
                   std::vector<FeatureListEntry>& out, std::vector<ArvGcNode*>& path) {
    // Bounds the recursion, and with it the stack, for long chains of distinct categories. It also
    // keeps the level far from the end of its 8 bits. A category beyond the bound is still listed
    // by its parent, without its members.
    if (path.size() > 32)
        return;
    path.push_back(node);
    // The feature library rebuilds a category's member list on every request, freeing the one
    // it gave before: the names are copied before any member is entered.
    std::vector<std::string> members;
    for (const GSList* it = arv_gc_category_get_features(ARV_GC_CATEGORY(node)); it != nullptr;
         it = it->next)
        members.emplace_back(static_cast<const char*>(it->data));
    for (const std::string& child_name : members) {
        // The entry count is shared by the whole walk, so once the bound is reached the loops of
        // the outer categories end here too.
        if (out.size() >= kMostListEntries)
            break;
        ArvGcNode* child = arv_gc_get_node(gc, child_name.c_str());
        // Names that the description does not define as a feature are skipped, and the rest of the
        // category is still listed.
        if (child == nullptr || !ARV_IS_GC_FEATURE_NODE(child))
            continue;
        const bool category = ARV_IS_GC_CATEGORY(child);
        out.push_back({child_name, !category, level});
        // Only the current path is searched, not everything seen so far. A category that two
        // parents share is therefore entered under both, while one that contains itself is not
        // entered again.
        if (category && std::find(path.begin(), path.end(), child) == path.end())
            list_category(gc, child, static_cast<std::uint8_t>(level + 1), out, path);
    }
    // Taken off again so that sibling categories are checked only against their own ancestors.
    path.pop_back();
}
} // namespace

Status Features::list(std::vector<FeatureListEntry>& out) {
    // Cleared before the checks, so a failure leaves an empty list and not the entries of an
    // earlier call.
    out.clear();
    ArvGcNode* root = impl_->gc != nullptr ? arv_gc_get_node(impl_->gc, "Root") : nullptr;
    if (root == nullptr || !ARV_IS_GC_CATEGORY(root))
        return status::feature_list_error;
    std::vector<ArvGcNode*> path;
    // Root itself is not listed; its members start at level 0. A list cut short by the bounds in
    // list_category still returns ok.
    list_category(impl_->gc, root, 0, out, path);
    return status::ok;
}

// Builds features from description text alone, with register access going through the two
// callbacks. A null result comes with xml_open_error. The parameter status does not hide the
// namespace of the same name, because a name before :: is looked up among namespaces and types
// only.
std::unique_ptr<Features> Features::from_xml(const std::string& xml, MemoryReader read,
                                             MemoryWriter write, Status& status) {
    // Runs on the raw text before any library object exists, so this exit has nothing to release.
    if (detail::has_reference_cycle(xml.data(), xml.size())) {
        status = status::xml_open_error;
        return nullptr;
    }
    ArvDevice* device = detail::memory_device_new(std::move(read), std::move(write));
    ArvGc* gc = arv_gc_new(device, xml.data(), xml.size());
    // A description without a Root node is refused here, since list could not start from it.
    if (gc == nullptr || arv_gc_get_node(gc, "Root") == nullptr) {
        if (gc != nullptr)
            g_object_unref(gc);
        // The device is not yet attached to gc at this point, so it needs its own unref on this
        // path.
        g_object_unref(device);
        status = status::xml_open_error;
        return nullptr;
    }
    // The description object keeps the device it was made for; both go together.
    g_object_set_data_full(G_OBJECT(gc), "vz-device", device, g_object_unref);
    status = status::ok;
    // gc is its own owner here: when the Features object goes, the unref in the Impl destructor
    // releases gc and, through the attached data, the device.
    return detail::wrap_features(gc, G_OBJECT(gc));
}

} // namespace platform::gige
