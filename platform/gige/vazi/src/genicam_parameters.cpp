// The parameter source of a device's features: each operation through the core over the link,
// failing cleanly while the link is down.
#include "genicam_parameters.h"

namespace vazi::detail {

namespace gige = platform::gige;
namespace ft = platform::gige::feature_type;

// Each operation becomes a small lambda on the core's Features, which run() hands to the link as a
// request; the link supplies the device and its result goes back to the caller. Outputs are filled
// through references inside the lambda, so after a failure they hold whatever was written before
// it. The type, limit, access and visibility queries fetch a FeatureParameters record through
// parameters() and translate its fields. Resolved types are the one thing remembered between
// calls, under the mutex; values and limits are asked of the core anew.
GenicamParameters::GenicamParameters(std::shared_ptr<DeviceLink> link) : link_(std::move(link)) {}

PvResult GenicamParameters::run(const std::string& what,
                                const std::function<gige::Status(gige::Features&)>& fn) const {
    // The lambdas capture the callers' locals by reference, and callers such as names() use those
    // locals right after the call, so the request must have finished by the time it returns.
    return link_->request(what, [&](gige::Device& d) { return fn(d.features()); });
}

PvResult GenicamParameters::parameters(const std::string& name, gige::FeatureParameters& p) const {
    return run(name, [&](gige::Features& f) { return f.parameters(name, p); });
}

// Looks in the cache first, then asks the core and stores the answer. A failed query or an unknown
// type is not stored, so the next call for that name asks again, for instance once the link is
// back.
std::optional<PvGenType> GenicamParameters::type(const std::string& name) {
    {
        std::lock_guard lock(mutex_);
        auto it = types_.find(name);
        if (it != types_.end())
            return it->second;
    }
    // The mutex is free during the request, so lookups of known names do not wait for the device.
    // Two threads may then ask for the same new name at once; the later one just stores its answer
    // over the first.
    gige::FeatureParameters p;
    if (!parameters(name, p).IsOK())
        return std::nullopt;
    std::optional<PvGenType> t;
    switch (p.type) {
    case ft::integer:
        t = PvGenTypeInteger;
        break;
    case ft::floating:
        t = PvGenTypeFloat;
        break;
    case ft::string:
        t = PvGenTypeString;
        break;
    case ft::enumeration:
        t = PvGenTypeEnum;
        break;
    case ft::command:
        t = PvGenTypeCommand;
        break;
    case ft::boolean:
        t = PvGenTypeBoolean;
        break;
    case ft::registers:
        t = PvGenTypeRegister;
        break;
    default:
        return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    types_[name] = *t;
    return t;
}

// The lambda asks nothing of the device, so the result says only whether the link let it run.
PvResult GenicamParameters::reachable() {
    return link_->with_core([](platform::gige::Device&) { return PvResult(); });
}

// The result of the request is dropped: a failure shows only as a short or empty list. Callers who
// must tell an empty list from a dead link need reachable().
std::vector<std::string> GenicamParameters::names() {
    std::vector<std::string> out;
    run("feature list", [&](gige::Features& f) {
        std::vector<gige::FeatureListEntry> list;
        const auto s = f.list(list);
        for (const auto& e : list)
            if (e.isFeature)
                out.push_back(e.name);
        return s;
    });
    return out;
}

std::vector<std::string> GenicamParameters::invalidators(const std::string& name) {
    std::vector<std::string> out;
    run(name, [&](gige::Features& f) {
        gige::FeatureParameters p;
        const auto s = f.parameters(name, p);
        // An index that fails or gives an empty name is skipped and the walk goes on; only a
        // failure of the first query leaves the list empty.
        for (unsigned i = 0; s == gige::status::ok && i < p.invalidatorCount; ++i) {
            std::string by;
            if (f.invalidator(name, i, by) == gige::status::ok && !by.empty())
                out.push_back(by);
        }
        return s;
    });
    return out;
}

// A failed query gives a default Access. Otherwise being available is needed for reading and
// writing alike, while a lock takes away writing alone.
Access GenicamParameters::access(const std::string& name) {
    gige::FeatureParameters p;
    if (!parameters(name, p).IsOK())
        return {};
    Access a;
    a.available = p.implemented != 0 && p.available != 0;
    // 0x5257 counts for both directions, 0x524F for reading only and 0x574F for writing only;
    // another code leaves both false.
    a.readable = a.available && (p.access == 0x524F || p.access == 0x5257);
    a.writable = a.available && p.locked == 0 && (p.access == 0x5257 || p.access == 0x574F);
    return a;
}

PvResult GenicamParameters::tooltip(const std::string& name, std::string& text) {
    return run(name, [&](gige::Features& f) { return f.tooltip(name, text); });
}

PvResult GenicamParameters::get_integer(const std::string& name, std::int64_t& value) {
    return run("reading " + name, [&](gige::Features& f) { return f.get_integer(name, value); });
}

PvResult GenicamParameters::set_integer(const std::string& name, std::int64_t value) {
    return run("writing " + name, [&](gige::Features& f) { return f.set_integer(name, value); });
}

// The outputs are written even when the query fails, so the result must be checked before the
// limits are used.
PvResult GenicamParameters::integer_limits(const std::string& name, std::int64_t& min,
                                           std::int64_t& max, std::int64_t& increment) {
    gige::FeatureParameters p;
    PvResult r = parameters(name, p);
    min = p.intMin;
    max = p.intMax;
    // An increment of 0 becomes 1, so callers can step or divide by it.
    increment = p.increment != 0 ? p.increment : 1;
    return r;
}

PvResult GenicamParameters::integer_representation(const std::string& name,
                                                   PvGenRepresentation& representation) {
    // The code is range-checked before the cast, so one beyond the last representation becomes a
    // pure number, as does a failed query.
    gige::FeatureParameters p;
    const PvResult r = parameters(name, p);
    // The core's codes are the representation's own (MAC addresses among the hexadecimal ones).
    representation = r.IsOK() && p.representation <= PvGenRepresentationIPV4Address
                         ? PvGenRepresentation(p.representation)
                         : PvGenRepresentationPureNumber;
    return r;
}

PvResult GenicamParameters::get_float(const std::string& name, double& value) {
    return run("reading " + name, [&](gige::Features& f) { return f.get_float(name, value); });
}

PvResult GenicamParameters::set_float(const std::string& name, double value) {
    return run("writing " + name, [&](gige::Features& f) { return f.set_float(name, value); });
}

PvResult GenicamParameters::float_limits(const std::string& name, double& min, double& max) {
    gige::FeatureParameters p;
    PvResult r = parameters(name, p);
    min = p.floatMin;
    max = p.floatMax;
    return r;
}

PvResult GenicamParameters::get_boolean(const std::string& name, bool& value) {
    return run("reading " + name, [&](gige::Features& f) { return f.get_boolean(name, value); });
}

PvResult GenicamParameters::set_boolean(const std::string& name, bool value) {
    return run("writing " + name, [&](gige::Features& f) { return f.set_boolean(name, value); });
}

PvResult GenicamParameters::get_string(const std::string& name, std::string& value) {
    return run("reading " + name, [&](gige::Features& f) { return f.get_string(name, value); });
}

PvResult GenicamParameters::set_string(const std::string& name, const std::string& value) {
    return run("writing " + name, [&](gige::Features& f) { return f.set_string(name, value); });
}

PvResult GenicamParameters::get_enum(const std::string& name, std::string& entry,
                                     std::int64_t& value) {
    // Name and number are read within one request; if the name fails, the number is not read and
    // value stays as it was.
    return run("reading " + name, [&](gige::Features& f) {
        const auto s = f.get_enumeration(name, entry);
        return s != gige::status::ok ? s : f.get_integer(name, value);
    });
}

PvResult GenicamParameters::set_enum(const std::string& name, const std::string& entry) {
    return run("writing " + name,
               [&](gige::Features& f) { return f.set_enumeration(name, entry); });
}

PvResult GenicamParameters::set_enum(const std::string& name, std::int64_t value) {
    // An entry's number is written through the integer access, the counterpart of how get_enum
    // reads it.
    return run("writing " + name, [&](gige::Features& f) { return f.set_integer(name, value); });
}

PvResult GenicamParameters::enum_entries(const std::string& name, std::vector<EnumEntryInfo>& out) {
    out.clear();
    return run("reading the entries of " + name, [&](gige::Features& f) {
        gige::FeatureParameters p;
        auto s = f.parameters(name, p);
        // The first entry whose name or value fails ends the walk and its status is returned, so
        // the list is whole only with an OK result. The status of the display name is ignored: an
        // entry without one is still listed.
        for (unsigned i = 0; s == gige::status::ok && i < p.enumCount; ++i) {
            EnumEntryInfo e;
            s = f.enumeration_entry(name, i, e.name);
            if (s == gige::status::ok)
                s = f.enumeration_entry_value(name, i, e.value);
            if (s == gige::status::ok)
                f.enumeration_entry_display_name(name, i, e.display_name);
            out.push_back(std::move(e));
        }
        return s;
    });
}

// Moves Invisible from the front to the end: 1, 2 and 3 become 0, 1 and 2, and 0 becomes 3. Codes
// above 3 are treated as 3 and give 2. A failed query gives 0, the same as Beginner.
int GenicamParameters::visibility(const std::string& name) {
    gige::FeatureParameters p;
    if (!parameters(name, p).IsOK())
        return 0;
    // The core counts 0 Invisible, 1 Beginner, 2 Expert, 3 Guru.
    return p.visibility == 0 ? 3 : std::min<int>(p.visibility, 3) - 1;
}

PvResult GenicamParameters::execute(const std::string& name) {
    return run("executing " + name, [&](gige::Features& f) { return f.execute(name); });
}

PvResult GenicamParameters::command_done(const std::string& name, bool& done) {
    return run("reading " + name, [&](gige::Features& f) {
        // Starts at 0, so a query that fails without writing reports not done. If the link never
        // runs the lambda, done keeps the caller's value.
        std::int32_t d = 0;
        const auto s = f.command_done(name, d);
        done = d != 0;
        return s;
    });
}

PvResult GenicamParameters::get_register(const std::string& name,
                                         std::vector<std::uint8_t>& bytes) {
    return run("reading " + name, [&](gige::Features& f) { return f.get_register(name, bytes); });
}

PvResult GenicamParameters::set_register(const std::string& name,
                                         const std::vector<std::uint8_t>& bytes) {
    return run("writing " + name, [&](gige::Features& f) { return f.set_register(name, bytes); });
}

} // namespace vazi::detail
