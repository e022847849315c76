// Parameters the layer keeps itself: integers, floats, booleans, strings, enumerations, commands
// and readers, with their access, limits and tooltips.
#include "parameter_source.h"

#include <algorithm>

namespace vazi::detail {

namespace {
PvResult missing(const std::string& name) {
    return {PvResult::Code::NOT_FOUND, "no parameter " + name};
}
PvResult wrong_type(const std::string& name) {
    return {PvResult::Code::WRONG_TYPE, name + " has another type"};
}
PvResult read_only(const std::string& name) {
    return {PvResult::Code::ACCESS_DENIED, name + " is read-only"};
}
} // namespace

// Gives a fresh cell of the given type for the add_ methods to fill in. Adding a name again wipes
// its value, hooks, readers and tooltip but keeps its first place in order_, so names() never
// lists it twice.
LocalParameters::Cell& LocalParameters::add(const std::string& name, PvGenType type) {
    std::lock_guard lock(mutex_);
    if (cells_.find(name) == cells_.end())
        order_.push_back(name);
    Cell& c = cells_[name];
    c = Cell{};
    c.type = type;
    return c;
}

// The initial value is stored as given: it is not checked against min and max, and the hook does
// not run for it. Both apply from the first set_integer on.
LocalParameters& LocalParameters::add_integer(const std::string& name, std::int64_t initial,
                                              std::int64_t min, std::int64_t max,
                                              IntegerHook hook) {
    Cell& c = add(name, PvGenTypeInteger);
    c.integer = initial;
    c.min = min;
    c.max = max;
    c.integer_hook = std::move(hook);
    return *this;
}

// The value comes from the reader at each read, and store_integer refuses writes because a reader
// is set. The limits here are only what integer_limits reports; the reader's values are not held
// to them.
LocalParameters& LocalParameters::add_integer_reader(const std::string& name,
                                                     IntegerReader reader) {
    Cell& c = add(name, PvGenTypeInteger);
    c.min = 0;
    c.max = INT64_MAX;
    c.integer_reader = std::move(reader);
    return *this;
}

LocalParameters& LocalParameters::add_float(const std::string& name, double initial, double min,
                                            double max, FloatHook hook) {
    Cell& c = add(name, PvGenTypeFloat);
    c.floating = initial;
    c.fmin = min;
    c.fmax = max;
    c.float_hook = std::move(hook);
    return *this;
}

LocalParameters& LocalParameters::add_float_reader(const std::string& name, FloatReader reader) {
    Cell& c = add(name, PvGenTypeFloat);
    // Only the upper limit is set here; fmin keeps the value a new Cell has.
    c.fmax = 1e300;
    c.float_reader = std::move(reader);
    return *this;
}

LocalParameters& LocalParameters::add_string_reader(const std::string& name, StringReader reader) {
    add(name, PvGenTypeString).string_reader = std::move(reader);
    return *this;
}

// Marks each entry of that name in the enumeration; an unknown parameter or entry is passed over
// without an error.
void LocalParameters::set_entry_available(const std::string& name, const std::string& entry,
                                          bool available) {
    std::lock_guard lock(mutex_);
    auto it = cells_.find(name);
    if (it == cells_.end())
        return;
    for (auto& e : it->second.entries)
        if (e.name == entry)
            e.available = available;
}

// Either function may be empty: without a reader get_register gives no bytes, without a writer
// set_register answers that the register is read-only.
LocalParameters& LocalParameters::add_register(const std::string& name, RegisterReader read,
                                               RegisterWriter write) {
    Cell& c = add(name, PvGenTypeRegister);
    c.register_reader = std::move(read);
    c.register_writer = std::move(write);
    return *this;
}

PvResult LocalParameters::get_register(const std::string& name, std::vector<std::uint8_t>& bytes) {
    // The reader is copied out inside with_cell and called after it returns, as get_string does
    // with its own.
    RegisterReader read;
    PvResult r = with_cell(name, PvGenTypeRegister, [&](Cell& c) {
        read = c.register_reader;
        return PvResult();
    });
    if (r.IsOK())
        bytes = read ? read() : std::vector<std::uint8_t>();
    return r;
}

PvResult LocalParameters::set_register(const std::string& name,
                                       const std::vector<std::uint8_t>& bytes) {
    RegisterWriter write;
    PvResult r = with_cell(name, PvGenTypeRegister, [&](Cell& c) {
        write = c.register_writer;
        return PvResult();
    });
    if (!r.IsOK())
        return r;
    return write ? write(bytes) : PvResult(PvResult::Code::ACCESS_DENIED, name + " is read-only");
}

// Booleans share the integer field and the integer hook, as 0 or 1, so that store_integer can
// serve them too.
LocalParameters& LocalParameters::add_boolean(const std::string& name, bool initial,
                                              IntegerHook hook) {
    Cell& c = add(name, PvGenTypeBoolean);
    c.integer = initial ? 1 : 0;
    c.integer_hook = std::move(hook);
    return *this;
}

LocalParameters& LocalParameters::add_string(const std::string& name, const std::string& initial) {
    Cell& c = add(name, PvGenTypeString);
    c.text = initial;
    return *this;
}

// The current entry is kept by its value, not its name or position; the names are looked up in
// entries when needed.
LocalParameters& LocalParameters::add_enum(const std::string& name,
                                           std::vector<EnumEntryInfo> entries, std::int64_t initial,
                                           IntegerHook hook) {
    Cell& c = add(name, PvGenTypeEnum);
    c.entries = std::move(entries);
    c.integer = initial;
    c.integer_hook = std::move(hook);
    return *this;
}

LocalParameters& LocalParameters::add_enum_reader(const std::string& name,
                                                  std::vector<EnumEntryInfo> entries,
                                                  IntegerReader reader) {
    Cell& c = add(name, PvGenTypeEnum);
    c.entries = std::move(entries);
    c.integer_reader = std::move(reader);
    return *this;
}

LocalParameters& LocalParameters::add_command(const std::string& name,
                                              std::function<PvResult()> run) {
    Cell& c = add(name, PvGenTypeCommand);
    c.run = std::move(run);
    return *this;
}

// The parameter must have been added before: for an unknown name the text is dropped silently, and
// adding the name again later clears it.
LocalParameters& LocalParameters::tooltip(const std::string& name, const std::string& text) {
    std::lock_guard lock(mutex_);
    auto it = cells_.find(name);
    if (it != cells_.end())
        it->second.tip = text;
    return *this;
}

// Looks a cell up by name and type, or returns null with the reason in result. It takes no lock
// itself: the caller must hold mutex_ and keep it for as long as it uses the pointer.
LocalParameters::Cell* LocalParameters::find(const std::string& name, PvGenType type,
                                             PvResult& result) {
    auto it = cells_.find(name);
    if (it == cells_.end()) {
        result = missing(name);
        return nullptr;
    }
    if (it->second.type != type) {
        result = wrong_type(name);
        return nullptr;
    }
    return &it->second;
}

// A shortcut without a type check or an error: an unknown name gives 0. Booleans and enumerations
// also answer here, with their stored number, since they use the same field.
std::int64_t LocalParameters::integer(const std::string& name) const {
    IntegerReader reader;
    {
        std::lock_guard lock(mutex_);
        auto it = cells_.find(name);
        if (it == cells_.end())
            return 0;
        if (!it->second.integer_reader)
            return it->second.integer;
        reader = it->second.integer_reader;
    }
    return reader(); // readers take locks of their own: never under ours
}

// The floating counterpart of integer(): 0 for an unknown name, and the reader is copied under the
// lock but called after it is released.
double LocalParameters::floating(const std::string& name) const {
    FloatReader reader;
    {
        std::lock_guard lock(mutex_);
        auto it = cells_.find(name);
        if (it == cells_.end())
            return 0;
        if (!it->second.float_reader)
            return it->second.floating;
        reader = it->second.float_reader;
    }
    return reader();
}

std::optional<PvGenType> LocalParameters::type(const std::string& name) {
    std::lock_guard lock(mutex_);
    auto it = cells_.find(name);
    if (it == cells_.end())
        return std::nullopt;
    return it->second.type;
}

// A copy, in the order in which the names were first added.
std::vector<std::string> LocalParameters::names() {
    std::lock_guard lock(mutex_);
    return order_;
}

Access LocalParameters::access(const std::string& name) {
    std::lock_guard lock(mutex_);
    auto it = cells_.find(name);
    if (it == cells_.end())
        return {};
    const Cell& c = it->second;
    // A cell with a reader takes its value from elsewhere and cannot be written. A register may
    // have a reader and still be writable, so for registers the missing writer decides.
    const bool reader = c.integer_reader || c.float_reader || c.string_reader ||
                        (c.type == PvGenTypeRegister && !c.register_writer);
    if (c.type == PvGenTypeCommand)
        return {true, false, true};
    // The last flag is the one that turns false for read-only parameters.
    return {true, true, !reader};
}

PvResult LocalParameters::tooltip(const std::string& name, std::string& text) {
    std::lock_guard lock(mutex_);
    auto it = cells_.find(name);
    if (it == cells_.end())
        return missing(name);
    text = it->second.tip;
    return {};
}

// The common path for writing integers, booleans and enumerations. Checks and the store happen
// under the lock, then the hook runs outside it, so a hook may read or set parameters here without
// waiting on a lock its own thread holds. The result is the hook's, or a default one when there is
// none.
PvResult LocalParameters::store_integer(const std::string& name, PvGenType type,
                                        std::int64_t value) {
    IntegerHook hook;
    {
        std::lock_guard lock(mutex_);
        PvResult r;
        Cell* c = find(name, type, r);
        if (c == nullptr)
            return r;
        if (c->integer_reader)
            return read_only(name);
        // Both limits are allowed values: with a range of 1 to 10, 1 and 10 pass while 0 and 11
        // are refused. Booleans and enumerations skip this test.
        if (type == PvGenTypeInteger && (value < c->min || value > c->max))
            return {PvResult::Code::INVALID_PARAMETER,
                    std::to_string(value) + " is outside the range of " + name};
        // An enumeration takes only values that one of its entries has; with entries of 0 and 2, a
        // value of 1 is refused.
        if (type == PvGenTypeEnum &&
            std::none_of(c->entries.begin(), c->entries.end(),
                         [&](const EnumEntryInfo& e) { return e.value == value; }))
            return {PvResult::Code::NOT_FOUND, "no entry of value " + std::to_string(value)};
        // Stored before the hook is called, so a hook that reads the parameter back finds the new
        // value. Booleans are brought to 0 or 1.
        c->integer = type == PvGenTypeBoolean ? (value != 0 ? 1 : 0) : value;
        hook = c->integer_hook;
    }
    return hook ? hook(value) : PvResult();
}

// Unlike integer(), this tells an unknown name or another type apart from a value of 0, and leaves
// value untouched in those cases.
PvResult LocalParameters::get_integer(const std::string& name, std::int64_t& value) {
    IntegerReader reader;
    {
        std::lock_guard lock(mutex_);
        PvResult r;
        Cell* c = find(name, PvGenTypeInteger, r);
        if (c == nullptr)
            return r;
        if (!c->integer_reader) {
            value = c->integer;
            return {};
        }
        reader = c->integer_reader;
    }
    // Called with the lock released, as the reader may take locks of its own.
    value = reader();
    return {};
}

PvResult LocalParameters::set_integer(const std::string& name, std::int64_t value) {
    return store_integer(name, PvGenTypeInteger, value);
}

PvResult LocalParameters::integer_limits(const std::string& name, std::int64_t& min,
                                         std::int64_t& max, std::int64_t& increment) {
    return with_cell(name, PvGenTypeInteger, [&](Cell& c) {
        min = c.min;
        max = c.max;
        // Local integers move in steps of one; no cell keeps an increment.
        increment = 1;
        return PvResult();
    });
}

PvResult LocalParameters::get_float(const std::string& name, double& value) {
    FloatReader reader;
    {
        std::lock_guard lock(mutex_);
        PvResult r;
        Cell* c = find(name, PvGenTypeFloat, r);
        if (c == nullptr)
            return r;
        if (!c->float_reader) {
            value = c->floating;
            return {};
        }
        reader = c->float_reader;
    }
    value = reader();
    return {};
}

// Works like store_integer: check and store under the lock, then run the hook, if there is one,
// outside it and return its result.
PvResult LocalParameters::set_float(const std::string& name, double value) {
    FloatHook hook;
    {
        std::lock_guard lock(mutex_);
        PvResult r;
        Cell* c = find(name, PvGenTypeFloat, r);
        if (c == nullptr)
            return r;
        if (c->float_reader)
            return read_only(name);
        // Written as a negated "inside the range" so that NaN is refused too: each comparison with
        // NaN is false, and a test for value < fmin or value > fmax would let it through.
        if (!(value >= c->fmin && value <= c->fmax))
            return {PvResult::Code::INVALID_PARAMETER, "the value is outside the range of " + name};
        c->floating = value;
        hook = c->float_hook;
    }
    return hook ? hook(value) : PvResult();
}

PvResult LocalParameters::float_limits(const std::string& name, double& min, double& max) {
    return with_cell(name, PvGenTypeFloat, [&](Cell& c) {
        min = c.fmin;
        max = c.fmax;
        return PvResult();
    });
}

PvResult LocalParameters::get_boolean(const std::string& name, bool& value) {
    return with_cell(name, PvGenTypeBoolean, [&](Cell& c) {
        value = c.integer != 0;
        return PvResult();
    });
}

// Passed on as 0 or 1, which is also what the hook receives.
PvResult LocalParameters::set_boolean(const std::string& name, bool value) {
    return store_integer(name, PvGenTypeBoolean, value ? 1 : 0);
}

PvResult LocalParameters::get_string(const std::string& name, std::string& value) {
    StringReader reader;
    PvResult r = with_cell(name, PvGenTypeString, [&](Cell& c) {
        // The stored text is the answer unless a reader is set, which then replaces it after
        // with_cell has returned.
        value = c.text;
        reader = c.string_reader;
        return PvResult();
    });
    if (r.IsOK() && reader)
        value = reader(); // readers take locks of their own: never under ours
    return r;
}

// Strings have no hook, so a change is only stored and can be checked and written in one with_cell
// call.
PvResult LocalParameters::set_string(const std::string& name, const std::string& value) {
    return with_cell(name, PvGenTypeString, [&](Cell& c) {
        if (c.string_reader)
            return PvResult(PvResult::Code::ACCESS_DENIED, name + " is read-only");
        c.text = value;
        return PvResult();
    });
}

PvResult LocalParameters::get_enum(const std::string& name, std::string& entry,
                                   std::int64_t& value) {
    IntegerReader reader;
    // The entries are copied along with the reader, because the value may only be known after the
    // lock is released and has to be matched to a name then.
    std::vector<EnumEntryInfo> entries;
    {
        std::lock_guard lock(mutex_);
        PvResult r;
        Cell* c = find(name, PvGenTypeEnum, r);
        if (c == nullptr)
            return r;
        reader = c->integer_reader;
        value = c->integer;
        entries = c->entries;
    }
    if (reader)
        value = reader();
    // A value that no entry has, as a reader may give, still succeeds: the name comes back empty
    // and the number is in value. If several entries share the value, the last one's name is
    // given.
    entry.clear();
    for (const auto& e : entries)
        if (e.value == value)
            entry = e.name;
    return {};
}

// Turns the name into its value under the lock, then leaves the store to store_integer, which
// takes the lock itself; the inner block must end before that call. If two entries share a name,
// the first one counts.
PvResult LocalParameters::set_enum(const std::string& name, const std::string& entry) {
    std::int64_t value = 0;
    {
        std::lock_guard lock(mutex_);
        PvResult r;
        Cell* c = find(name, PvGenTypeEnum, r);
        if (c == nullptr)
            return r;
        auto it = std::find_if(c->entries.begin(), c->entries.end(),
                               [&](const EnumEntryInfo& e) { return e.name == entry; });
        if (it == c->entries.end())
            return {PvResult::Code::NOT_FOUND, "no entry " + entry + " in " + name};
        value = it->value;
    }
    return store_integer(name, PvGenTypeEnum, value);
}

PvResult LocalParameters::set_enum(const std::string& name, std::int64_t value) {
    return store_integer(name, PvGenTypeEnum, value);
}

PvResult LocalParameters::enum_entries(const std::string& name, std::vector<EnumEntryInfo>& out) {
    return with_cell(name, PvGenTypeEnum, [&](Cell& c) {
        out = c.entries;
        return PvResult();
    });
}

// The function is copied out and run without the lock, so a command may use other parameters here.
// It runs on the caller's thread, and its result is returned; a command without a function gives a
// default result.
PvResult LocalParameters::execute(const std::string& name) {
    std::function<PvResult()> run;
    {
        std::lock_guard lock(mutex_);
        PvResult r;
        Cell* c = find(name, PvGenTypeCommand, r);
        if (c == nullptr)
            return r;
        run = c->run;
    }
    return run ? run() : PvResult();
}

// A command runs to its end inside execute, so there is no pending state to report: a known
// command is done whenever it is asked about, even before its first run. For an unknown name done
// is left as it was.
PvResult LocalParameters::command_done(const std::string& name, bool& done) {
    return with_cell(name, PvGenTypeCommand, [&](Cell&) {
        done = true;
        return PvResult();
    });
}

} // namespace vazi::detail
