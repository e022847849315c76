// What answers for the parameters of an array: the device's GenICam features through the core,
// or values the layer keeps itself. Every operation may run on several threads at once.
#pragma once

#include "vazi/gen_parameter.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vazi::detail {

struct EnumEntryInfo {
    EnumEntryInfo() = default;
    EnumEntryInfo(std::string n, std::int64_t v, bool a, std::string shown = {})
        : name(std::move(n)), value(v), available(a), display_name(std::move(shown)) {}
    std::string name;
    std::int64_t value = 0;
    bool available = true;
    std::string display_name; // empty: the name
};

struct Access {
    bool available = false, readable = false, writable = false;
};

class ParameterSource {
public:
    virtual ~ParameterSource();

    virtual std::optional<PvGenType> type(const std::string& name) = 0;
    // The listed names, in order.
    virtual std::vector<std::string> names() = 0;
    // The names that `name` lists as its invalidators (a write of one of them changes it).
    virtual std::vector<std::string> invalidators(const std::string& name) = 0;
    virtual Access access(const std::string& name) = 0;
    // 0 Beginner, 1 Expert, 2 Guru, 3 Invisible; parameters the layer keeps are for beginners.
    virtual int visibility(const std::string&) { return 0; }
    // Why no parameter can be looked up now (a device not connected), success when they can.
    virtual PvResult reachable() { return {}; }
    virtual PvResult tooltip(const std::string& name, std::string& text) = 0;

    virtual PvResult get_integer(const std::string& name, std::int64_t& value) = 0;
    virtual PvResult set_integer(const std::string& name, std::int64_t value) = 0;
    virtual PvResult integer_limits(const std::string& name, std::int64_t& min, std::int64_t& max,
                                    std::int64_t& increment) = 0;
    // An integer's representation; parameters the layer keeps are plain numbers.
    virtual PvResult integer_representation(const std::string& name,
                                            PvGenRepresentation& representation);
    virtual PvResult get_float(const std::string& name, double& value) = 0;
    virtual PvResult set_float(const std::string& name, double value) = 0;
    virtual PvResult float_limits(const std::string& name, double& min, double& max) = 0;
    virtual PvResult get_boolean(const std::string& name, bool& value) = 0;
    virtual PvResult set_boolean(const std::string& name, bool value) = 0;
    virtual PvResult get_string(const std::string& name, std::string& value) = 0;
    virtual PvResult set_string(const std::string& name, const std::string& value) = 0;
    virtual PvResult get_enum(const std::string& name, std::string& entry, std::int64_t& value) = 0;
    virtual PvResult set_enum(const std::string& name, const std::string& entry) = 0;
    virtual PvResult set_enum(const std::string& name, std::int64_t value) = 0;
    virtual PvResult enum_entries(const std::string& name, std::vector<EnumEntryInfo>& out) = 0;
    virtual PvResult execute(const std::string& name) = 0;
    virtual PvResult command_done(const std::string& name, bool& done) = 0;
    // Registers; sources without them answer NOT_SUPPORTED.
    virtual PvResult get_register(const std::string& name, std::vector<std::uint8_t>& bytes);
    virtual PvResult set_register(const std::string& name, const std::vector<std::uint8_t>& bytes);
};

// Parameters the layer keeps: each has a stored value (or a reader that gives the current
// value, for statistics) and an optional hook run after a write, which may refuse it.
class LocalParameters final : public ParameterSource {
public:
    using IntegerHook = std::function<PvResult(std::int64_t)>;
    using FloatHook = std::function<PvResult(double)>;
    using IntegerReader = std::function<std::int64_t()>;
    using FloatReader = std::function<double()>;
    using StringReader = std::function<std::string()>;
    // A register's bytes come from `read`; a write goes to `write`, which may refuse it.
    using RegisterReader = std::function<std::vector<std::uint8_t>()>;
    using RegisterWriter = std::function<PvResult(const std::vector<std::uint8_t>&)>;

    LocalParameters& add_integer(const std::string& name, std::int64_t initial, std::int64_t min,
                                 std::int64_t max, IntegerHook hook = {});
    LocalParameters& add_integer_reader(const std::string& name, IntegerReader reader);
    LocalParameters& add_float(const std::string& name, double initial, double min, double max,
                               FloatHook hook = {});
    LocalParameters& add_float_reader(const std::string& name, FloatReader reader);
    LocalParameters& add_boolean(const std::string& name, bool initial, IntegerHook hook = {});
    LocalParameters& add_string(const std::string& name, const std::string& initial);
    LocalParameters& add_string_reader(const std::string& name, StringReader reader);
    LocalParameters& add_enum(const std::string& name, std::vector<EnumEntryInfo> entries,
                              std::int64_t initial, IntegerHook hook = {});
    LocalParameters& add_enum_reader(const std::string& name, std::vector<EnumEntryInfo> entries,
                                     IntegerReader reader);
    LocalParameters& add_command(const std::string& name, std::function<PvResult()> run);
    LocalParameters& add_register(const std::string& name, RegisterReader read,
                                  RegisterWriter write = {});
    LocalParameters& tooltip(const std::string& name, const std::string& text);
    // Whether an enumeration's entry is offered now (may be called from a hook).
    void set_entry_available(const std::string& name, const std::string& entry, bool available);

    // Direct reads for the owner (0 / false / "" for an unknown name).
    std::int64_t integer(const std::string& name) const;
    double floating(const std::string& name) const;

    std::optional<PvGenType> type(const std::string& name) override;
    std::vector<std::string> names() override;
    std::vector<std::string> invalidators(const std::string&) override { return {}; }
    Access access(const std::string& name) override;
    PvResult tooltip(const std::string& name, std::string& text) override;
    PvResult get_integer(const std::string& name, std::int64_t& value) override;
    PvResult set_integer(const std::string& name, std::int64_t value) override;
    PvResult integer_limits(const std::string& name, std::int64_t& min, std::int64_t& max,
                            std::int64_t& increment) override;
    PvResult get_float(const std::string& name, double& value) override;
    PvResult set_float(const std::string& name, double value) override;
    PvResult float_limits(const std::string& name, double& min, double& max) override;
    PvResult get_boolean(const std::string& name, bool& value) override;
    PvResult set_boolean(const std::string& name, bool value) override;
    PvResult get_string(const std::string& name, std::string& value) override;
    PvResult set_string(const std::string& name, const std::string& value) override;
    PvResult get_enum(const std::string& name, std::string& entry, std::int64_t& value) override;
    PvResult set_enum(const std::string& name, const std::string& entry) override;
    PvResult set_enum(const std::string& name, std::int64_t value) override;
    PvResult enum_entries(const std::string& name, std::vector<EnumEntryInfo>& out) override;
    PvResult execute(const std::string& name) override;
    PvResult command_done(const std::string& name, bool& done) override;
    PvResult get_register(const std::string& name, std::vector<std::uint8_t>& bytes) override;
    PvResult set_register(const std::string& name, const std::vector<std::uint8_t>& bytes) override;

private:
    struct Cell {
        PvGenType type = PvGenTypeUndefined;
        std::int64_t integer = 0, min = 0, max = 0;
        double floating = 0, fmin = 0, fmax = 0;
        std::string text, tip;
        std::vector<EnumEntryInfo> entries;
        IntegerHook integer_hook;
        FloatHook float_hook;
        IntegerReader integer_reader;
        FloatReader float_reader;
        StringReader string_reader;
        RegisterReader register_reader;
        RegisterWriter register_writer;
        std::function<PvResult()> run;
    };
    Cell* find(const std::string& name, PvGenType type, PvResult& result);
    // fn(cell) under the lock, or why there is no such cell.
    template <class Fn>
    PvResult with_cell(const std::string& name, PvGenType type, Fn&& fn) {
        std::lock_guard lock(mutex_);
        PvResult r;
        Cell* c = find(name, type, r);
        return c != nullptr ? fn(*c) : r;
    }
    Cell& add(const std::string& name, PvGenType type);
    PvResult store_integer(const std::string& name, PvGenType type, std::int64_t value);

    mutable std::mutex mutex_;
    std::vector<std::string> order_;
    std::unordered_map<std::string, Cell> cells_;
};

} // namespace vazi::detail
