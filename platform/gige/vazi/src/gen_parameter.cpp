// The parameter array and its typed views over a parameter source, with update sinks run
// outside the array's lock.
#include "parameter_array.h"
#include "platform/numbers.h"

#include <algorithm>
#include <functional>
#include <set>
#include <thread>

namespace vazi::detail {

ParameterSource::~ParameterSource() = default;

// The answer for a source that does not override this: each integer is shown as a plain number.
PvResult ParameterSource::integer_representation(const std::string&,
                                                 PvGenRepresentation& representation) {
    representation = PvGenRepresentationPureNumber;
    return {};
}
// Register access is refused unless a source overrides it, so a source without registers needs no
// code for them.
PvResult ParameterSource::get_register(const std::string& name, std::vector<std::uint8_t>&) {
    return {PvResult::Code::NOT_SUPPORTED, name + " is no register"};
}
PvResult ParameterSource::set_register(const std::string& name, const std::vector<std::uint8_t>&) {
    return {PvResult::Code::NOT_SUPPORTED, name + " is no register"};
}

// The source is shared with each parameter object made in get(), which keeps its own reference to
// it.
ParameterArrayImpl::ParameterArrayImpl(std::shared_ptr<ParameterSource> source)
    : source_(std::move(source)) {}

ParameterArrayImpl::~ParameterArrayImpl() = default;

// Reads the names from the source once and keeps them, so names the source adds later are not
// listed. The flag, not an empty list, marks the reading as done. The caller holds mutex_.
const std::vector<std::string>& ParameterArrayImpl::listed() {
    if (!names_read_) {
        names_ = source_->names();
        names_read_ = true;
    }
    return names_;
}

std::uint32_t ParameterArrayImpl::count() {
    std::lock_guard lock(mutex_);
    return static_cast<std::uint32_t>(listed().size());
}

PvGenParameter* ParameterArrayImpl::at(std::uint32_t index) {
    std::string name;
    {
        // The lock covers only the copying of the name and ends before get(), which locks mutex_
        // itself. With three names, index 2 is the last valid one and 3 gives null.
        std::lock_guard lock(mutex_);
        const auto& names = listed();
        if (index >= names.size())
            return nullptr;
        name = names[index];
    }
    return get(name);
}

// Makes the object for a name on first use and keeps it in objects_, so later calls return the
// same pointer and its sinks stay registered. The array owns the object; callers must not delete
// it.
PvGenParameter* ParameterArrayImpl::get(const std::string& name) {
    std::lock_guard lock(mutex_);
    auto it = objects_.find(name);
    if (it != objects_.end())
        return it->second.get();
    // An unknown name gives null and is not remembered, so the source is asked again next time.
    const auto type = source_->type(name);
    if (!type)
        return nullptr;
    std::unique_ptr<PvGenParameter> p;
    switch (*type) {
    case PvGenTypeInteger:
        p.reset(new PvGenInteger(*this, source_, name, *type));
        break;
    case PvGenTypeFloat:
        p.reset(new PvGenFloat(*this, source_, name, *type));
        break;
    case PvGenTypeEnum:
        p.reset(new PvGenEnum(*this, source_, name, *type));
        break;
    case PvGenTypeBoolean:
        p.reset(new PvGenBoolean(*this, source_, name, *type));
        break;
    case PvGenTypeString:
        p.reset(new PvGenString(*this, source_, name, *type));
        break;
    case PvGenTypeRegister:
        p.reset(new PvGenRegister(*this, source_, name, *type));
        break;
    case PvGenTypeCommand:
        p.reset(new PvGenCommand(*this, source_, name, *type));
        break;
    // Any other type has no view here and looks to the caller like a missing parameter.
    default:
        return nullptr;
    }
    return objects_.emplace(name, std::move(p)).first->second.get();
}

// Turns the source's relation round: it tells for each name what invalidates it, while notify()
// needs what a written name invalidates. If A invalidates B and C, the map holds A to B and A to
// C. It is built once, under mutex_ held by the caller.
const std::multimap<std::string, std::string>& ParameterArrayImpl::invalidated() {
    if (!graph_read_) {
        for (const auto& name : listed())
            for (const auto& by : source_->invalidators(name))
                invalidated_.emplace(by, name);
        graph_read_ = true;
    }
    return invalidated_;
}

namespace {
// Parameters whose sinks run on this thread right now; a write from inside a sink does not call
// the same sinks again.
thread_local std::set<const PvGenParameter*> t_notifying;
} // namespace

// Tells the sinks of the written parameter, then those of the parameters it directly invalidates;
// what those invalidate in turn is not followed. It runs on the writer's thread, so a slow sink
// holds up the write call.
void ParameterArrayImpl::notify(PvGenParameter& written) {
    std::vector<PvGenParameter*> targets{&written};
    {
        std::vector<std::string> names;
        {
            // Only names are gathered under the lock, because get() below takes mutex_ itself.
            std::lock_guard lock(mutex_);
            auto range = invalidated().equal_range(written.name());
            for (auto it = range.first; it != range.second; ++it)
                names.push_back(it->second);
        }
        // Names without an object are skipped, and a parameter listed as invalidating itself is
        // not told twice.
        for (const auto& n : names)
            if (PvGenParameter* p = get(n); p != nullptr && p != &written)
                targets.push_back(p);
    }
    std::uint64_t ticket = 0;
    {
        // The notification is entered under sinks_mutex_ before any sink list is copied, so
        // remove_sink can see each one that may hold the sink it removes.
        std::lock_guard lock(sinks_mutex_);
        ticket = next_notification_++;
        notifying_.emplace(ticket, std::this_thread::get_id());
    }
    // Takes the ticket out on every way out of notify(), exceptions included; a ticket left behind
    // would keep remove_sink waiting forever.
    struct Ended {
        ParameterArrayImpl& array;
        std::uint64_t ticket;
        ~Ended() {
            {
                std::lock_guard lock(array.sinks_mutex_);
                array.notifying_.erase(ticket);
            }
            // Woken after the ticket is gone, so a waiting remove_sink finds the changed map when
            // it checks again.
            array.notification_ended_.notify_all();
        }
    } ended{*this, ticket};
    for (PvGenParameter* p : targets) {
        // Reached when a sink writes a parameter whose sinks are already running on this thread.
        // The value is still written to the source, but the sinks are not entered again, which
        // would otherwise recurse without end.
        if (t_notifying.count(p) != 0)
            continue;
        t_notifying.insert(p);
        std::vector<PvGenEventSink*> copy;
        {
            std::lock_guard lock(sinks_mutex_);
            // Sinks run from a copy without the lock, so they may add or remove sinks themselves.
            // One added to this parameter meanwhile is first called at the next update.
            copy = p->sinks_;
        }
        for (PvGenEventSink* sink : copy) {
            try {
                sink->OnParameterUpdate(p);
            } catch (...) {
                // A sink's failure is its own business.
            }
        }
        // Exceptions from sinks are swallowed above, so this line is reached and the parameter can
        // be notified again on this thread.
        t_notifying.erase(p);
    }
}

void ParameterArrayImpl::add_sink(PvGenParameter& parameter, PvGenEventSink* sink) {
    std::lock_guard lock(sinks_mutex_);
    // A sink registered twice is kept once, so it gets one call per update and one removal is
    // enough.
    if (std::find(parameter.sinks_.begin(), parameter.sinks_.end(), sink) == parameter.sinks_.end())
        parameter.sinks_.push_back(sink);
}

// Once this returns on a thread that is not itself inside a notification, the sink is no longer
// called for this parameter and may be destroyed. A sink that was not registered changes nothing,
// but the wait still happens.
void ParameterArrayImpl::remove_sink(PvGenParameter& parameter, PvGenEventSink* sink) {
    std::unique_lock lock(sinks_mutex_);
    auto& s = parameter.sinks_;
    s.erase(std::remove(s.begin(), s.end(), sink), s.end());
    // Notifications that began before on other threads may still hold the sink: they end first.
    // Inside a notification of its own a thread does not wait, as two threads each removing a
    // sink from inside a sink would wait for each other.
    const std::uint64_t cut = next_notification_;
    const std::thread::id self = std::this_thread::get_id();
    // Looks for any notification run by this thread, whichever parameter it is for.
    auto on_this_thread = [&] {
        for (const auto& [ticket, thread] : notifying_)
            if (thread == self)
                return true;
        return false;
    };
    if (on_this_thread())
        return;
    // Tickets rise and the map is ordered, so its first entry is the oldest one running. With a
    // cut of 7 and tickets 5 and 7 running, this waits for 5 and not for 7, which began after the
    // sink was gone. Without the cut, steady updates could hold it up endlessly. Waiting releases
    // sinks_mutex_, which the ending notifications need.
    notification_ended_.wait(
        lock, [&] { return notifying_.empty() || notifying_.begin()->first >= cut; });
}

std::unique_ptr<PvGenParameterArray> make_array(std::shared_ptr<ParameterSource> source) {
    return std::make_unique<PvGenParameterArray>(
        std::make_unique<ParameterArrayImpl>(std::move(source)));
}

} // namespace vazi::detail

using vazi::detail::ParameterArrayImpl;

PvGenEventSink::~PvGenEventSink() = default;

// The array is held by reference, so a parameter must not be used after its array is gone.
PvGenParameter::PvGenParameter(ParameterArrayImpl& array,
                               std::shared_ptr<vazi::detail::ParameterSource> source,
                               std::string name, PvGenType type)
    : array_(array), source_(std::move(source)), name_(std::move(name)), type_(type) {}

PvGenParameter::~PvGenParameter() = default;

PvString PvGenParameter::GetName() const {
    return name_;
}

PvResult PvGenParameter::GetName(PvString& name) const {
    name = name_;
    return {};
}

PvResult PvGenParameter::GetType(PvGenType& type) const {
    type = type_;
    return {};
}

// The text is assigned even when the source fails, so the result must be looked at first.
PvResult PvGenParameter::GetToolTip(PvString& text) const {
    std::string t;
    PvResult r = source_->tooltip(name_, t);
    text = t;
    return r;
}

// The source is asked on each call and nothing is kept here, as access can change with other
// parameters.
bool PvGenParameter::IsAvailable() const {
    return source_->access(name_).available;
}
bool PvGenParameter::IsReadable() const {
    return source_->access(name_).readable;
}
bool PvGenParameter::IsWritable() const {
    return source_->access(name_).writable;
}

PvResult PvGenParameter::RegisterEventSink(PvGenEventSink* sink) {
    if (sink == nullptr)
        return PvResult::Code::INVALID_PARAMETER;
    array_.add_sink(*this, sink);
    return {};
}

// May block until notifications running on other threads have ended, so do not hold a lock here
// that a sink needs.
PvResult PvGenParameter::UnregisterEventSink(PvGenEventSink* sink) {
    array_.remove_sink(*this, sink);
    return {};
}

// The setters pass the source's result through here: success runs the sinks before the setter
// returns, failure runs none, and the result goes back unchanged.
PvResult PvGenParameter::Updated(PvResult result) {
    if (result.IsOK())
        array_.notify(*this);
    return result;
}

// Gives the text form that FromString takes back. When the source fails, the value is still
// overwritten, for instance with "0" for an integer, so the result decides.
PvResult PvGenParameter::ToString(PvString& value) const {
    PvResult r;
    switch (type_) {
    case PvGenTypeInteger: {
        std::int64_t v = 0;
        r = source_->get_integer(name_, v);
        value = std::to_string(v);
        break;
    }
    case PvGenTypeFloat: {
        double v = 0;
        r = source_->get_float(name_, v);
        value = platform::format_double(v);
        break;
    }
    case PvGenTypeBoolean: {
        bool v = false;
        r = source_->get_boolean(name_, v);
        value = v ? "1" : "0";
        break;
    }
    // The text of an enum is its entry name; the number read with it is dropped.
    case PvGenTypeEnum: {
        std::string entry;
        std::int64_t v = 0;
        r = source_->get_enum(name_, entry, v);
        value = entry;
        break;
    }
    case PvGenTypeString: {
        std::string v;
        r = source_->get_string(name_, v);
        value = v;
        break;
    }
    // The caller's value is left untouched here, unlike on a failed read.
    default:
        return {PvResult::Code::WRONG_TYPE, "commands and registers have no text value"};
    }
    return r;
}

// Text that does not parse is refused before the source is asked, so nothing is written and no
// sink runs. Limits are left to the source.
PvResult PvGenParameter::FromString(const PvString& value) {
    const std::string& text = value.str();
    auto invalid = [&] {
        return PvResult(PvResult::Code::INVALID_PARAMETER,
                        "\"" + text + "\" is no value of " + name_);
    };
    switch (type_) {
    case PvGenTypeInteger: {
        const auto v = platform::parse_integer(text, 0);
        return v ? Updated(source_->set_integer(name_, *v)) : invalid();
    }
    case PvGenTypeFloat: {
        const auto v = platform::parse_double(text);
        return v ? Updated(source_->set_float(name_, *v)) : invalid();
    }
    // Only these four spellings are taken and case counts, so "True" is refused.
    case PvGenTypeBoolean:
        if (text == "1" || text == "true")
            return Updated(source_->set_boolean(name_, true));
        if (text == "0" || text == "false")
            return Updated(source_->set_boolean(name_, false));
        return invalid();
    // The entry name goes to the source unchecked, and the source decides whether it exists.
    case PvGenTypeEnum:
        return Updated(source_->set_enum(name_, text));
    case PvGenTypeString:
        return Updated(source_->set_string(name_, text));
    default:
        return {PvResult::Code::WRONG_TYPE, "a command has no value"};
    }
}

PvResult PvGenInteger::GetValue(std::int64_t& value) const {
    return source().get_integer(name(), value);
}
PvResult PvGenInteger::SetValue(std::int64_t value) {
    return Updated(source().set_integer(name(), value));
}
// The source gives minimum, maximum and increment in one call; each of these getters passes the
// caller's variable for its own part and drops the others.
PvResult PvGenInteger::GetMin(std::int64_t& value) const {
    std::int64_t max = 0, inc = 0;
    return source().integer_limits(name(), value, max, inc);
}
PvResult PvGenInteger::GetMax(std::int64_t& value) const {
    std::int64_t min = 0, inc = 0;
    return source().integer_limits(name(), min, value, inc);
}
PvResult PvGenInteger::GetIncrement(std::int64_t& value) const {
    std::int64_t min = 0, max = 0;
    return source().integer_limits(name(), min, max, value);
}
PvResult PvGenInteger::GetRepresentation(PvGenRepresentation& representation) const {
    return source().integer_representation(name(), representation);
}

PvResult PvGenFloat::GetValue(double& value) const {
    return source().get_float(name(), value);
}
PvResult PvGenFloat::SetValue(double value) {
    return Updated(source().set_float(name(), value));
}
PvResult PvGenFloat::GetMin(double& value) const {
    double max = 0;
    return source().float_limits(name(), value, max);
}
PvResult PvGenFloat::GetMax(double& value) const {
    double min = 0;
    return source().float_limits(name(), min, value);
}

PvResult PvGenBoolean::GetValue(bool& value) const {
    return source().get_boolean(name(), value);
}
PvResult PvGenBoolean::SetValue(bool value) {
    return Updated(source().set_boolean(name(), value));
}

PvResult PvGenString::GetValue(PvString& value) const {
    std::string v;
    PvResult r = source().get_string(name(), v);
    value = v;
    return r;
}
PvResult PvGenString::SetValue(const PvString& value) {
    return Updated(source().set_string(name(), value.str()));
}

// Sinks run once the source has accepted the command; whether it has finished is a separate
// question, answered by IsDone.
PvResult PvGenCommand::Execute() {
    return Updated(source().execute(name()));
}
PvResult PvGenCommand::IsDone(bool& done) const {
    return source().command_done(name(), done);
}

// The source has no separate length query, so the whole register is read just to count its bytes.
// On failure the length is left as it was.
PvResult PvGenRegister::GetLength(std::int64_t& length) const {
    std::vector<std::uint8_t> bytes;
    PvResult r = source().get_register(name(), bytes);
    if (r.IsOK())
        length = static_cast<std::int64_t>(bytes.size());
    return r;
}
PvResult PvGenRegister::Get(std::uint8_t* bytes, std::int64_t length) const {
    // A negative length is refused because the conversion to std::size_t below would make it huge.
    if (bytes == nullptr || length < 0)
        return PvResult::Code::INVALID_PARAMETER;
    std::vector<std::uint8_t> value;
    PvResult r = source().get_register(name(), value);
    // Copies the shorter of the two lengths. For a register of 4 bytes and a length of 16, four
    // bytes are written, the other twelve stay as they were, and the result is still OK.
    if (r.IsOK())
        std::copy_n(value.begin(), std::min<std::size_t>(value.size(), length), bytes);
    return r;
}
// The bytes are copied into a vector for the source, so the caller's buffer is needed only during
// the call.
PvResult PvGenRegister::Set(const std::uint8_t* bytes, std::int64_t length) {
    if (bytes == nullptr || length < 0)
        return PvResult::Code::INVALID_PARAMETER;
    return Updated(source().set_register(name(), {bytes, bytes + length}));
}

PvResult PvGenEnumEntry::GetDisplayName(PvString& name) const {
    name = display_name_;
    return {};
}

// The source's number is cast as it is, so its values must match those of PvGenVisibility.
PvGenVisibility PvGenParameter::GetVisibility() const {
    return static_cast<PvGenVisibility>(source_->visibility(name_));
}

PvResult PvGenParameter::GetVisibility(PvGenVisibility& visibility) const {
    visibility = GetVisibility();
    return {};
}

PvResult PvGenEnumEntry::GetName(PvString& name) const {
    name = name_;
    return {};
}
// Entries answer from what the last refresh() stored, without asking the source.
PvResult PvGenEnumEntry::GetValue(std::int64_t& value) const {
    value = value_;
    return {};
}

PvGenEnum::~PvGenEnum() = default;

PvResult PvGenEnum::GetValue(PvString& entry) const {
    std::string e;
    std::int64_t v = 0;
    PvResult r = source().get_enum(name(), e, v);
    entry = e;
    return r;
}
PvResult PvGenEnum::GetValue(std::int64_t& value) const {
    std::string e;
    return source().get_enum(name(), e, value);
}
PvResult PvGenEnum::SetValue(const PvString& entry) {
    return Updated(source().set_enum(name(), entry.str()));
}
PvResult PvGenEnum::SetValue(std::int64_t value) {
    return Updated(source().set_enum(name(), value));
}

// Brings the kept entries up to date with the source. Objects are reused by position and not
// destroyed, so entry pointers handed out earlier stay valid as long as the enum, though a later
// refresh may change what they hold.
PvResult PvGenEnum::refresh() const {
    std::vector<vazi::detail::EnumEntryInfo> infos;
    PvResult r = source().enum_entries(name(), infos);
    if (!r.IsOK())
        return r;
    // The list only grows. If the source goes from five entries to three, five objects remain and
    // count_ becomes 3; the last two are kept for old pointers but no longer found.
    while (entries_.size() < infos.size())
        entries_.push_back(std::make_unique<PvGenEnumEntry>());
    for (std::size_t i = 0; i < infos.size(); ++i) {
        entries_[i]->name_ = infos[i].name;
        entries_[i]->value_ = infos[i].value;
        entries_[i]->available_ = infos[i].available;
        // An entry without a display name shows its plain name.
        entries_[i]->display_name_ =
            infos[i].display_name.empty() ? infos[i].name : infos[i].display_name;
    }
    count_ = infos.size();
    return r;
}

// Refreshes on each call, as do the entry lookups. The count is 0 on failure, so a loop over it
// does nothing.
PvResult PvGenEnum::GetEntriesCount(std::int64_t& count) const {
    PvResult r = refresh();
    count = r.IsOK() ? static_cast<std::int64_t>(count_) : 0;
    return r;
}

// The caller gets a pointer to an entry the enum owns. It is set to null before anything can fail,
// so an old pointer is not mistaken for a result.
PvResult PvGenEnum::GetEntryByIndex(std::int64_t index, const PvGenEnumEntry** entry) const {
    if (entry == nullptr)
        return PvResult::Code::INVALID_PARAMETER;
    *entry = nullptr;
    PvResult r = refresh();
    if (!r.IsOK())
        return r;
    // The sign is tested before the cast, which would turn -1 into a huge index. The bound is
    // count_, not the size of entries_, which may hold leftover entries.
    if (index < 0 || static_cast<std::size_t>(index) >= count_)
        return {PvResult::Code::NOT_FOUND, "no entry " + std::to_string(index) + " in " + name()};
    *entry = entries_[static_cast<std::size_t>(index)].get();
    return {};
}

// Searches in the source's order and stops at the first match, so of two entries with the same
// value the lower index wins. Unavailable entries are found too; the caller checks IsAvailable.
PvResult PvGenEnum::find_entry(const std::function<bool(const PvGenEnumEntry&)>& match,
                               const PvGenEnumEntry** entry, const std::string& missing) const {
    if (entry == nullptr)
        return PvResult::Code::INVALID_PARAMETER;
    *entry = nullptr;
    PvResult r = refresh();
    if (!r.IsOK())
        return r;
    for (std::size_t i = 0; i < count_; ++i)
        if (match(*entries_[i])) {
            *entry = entries_[i].get();
            return {};
        }
    return {PvResult::Code::NOT_FOUND, missing};
}

PvResult PvGenEnum::GetEntryByName(const PvString& entry_name, const PvGenEnumEntry** entry) const {
    return find_entry([&](const PvGenEnumEntry& e) { return e.name_ == entry_name.str(); }, entry,
                      "no entry " + entry_name.str() + " in " + name());
}

PvResult PvGenEnum::GetEntryByValue(std::int64_t value, const PvGenEnumEntry** entry) const {
    return find_entry([&](const PvGenEnumEntry& e) { return e.value_ == value; }, entry,
                      "no entry of value " + std::to_string(value) + " in " + name());
}

PvGenParameterArray::PvGenParameterArray(std::unique_ptr<ParameterArrayImpl> impl)
    : impl_(std::move(impl)) {}

PvGenParameterArray::~PvGenParameterArray() = default;

std::uint32_t PvGenParameterArray::GetCount() const {
    return impl_->count();
}

PvGenParameter* PvGenParameterArray::Get(std::uint32_t index) {
    return impl_->at(index);
}

// The pointer belongs to the array and stays the same for later calls with this name; null means
// there is no such parameter.
PvGenParameter* PvGenParameterArray::Get(const PvString& name) {
    return impl_->get(name.str());
}

// A dynamic_cast of null gives null, so this and the getters below do not tell a missing name from
// one of another type. The value calls further down do.
PvGenInteger* PvGenParameterArray::GetInteger(const PvString& name) {
    return dynamic_cast<PvGenInteger*>(Get(name));
}
PvGenFloat* PvGenParameterArray::GetFloat(const PvString& name) {
    return dynamic_cast<PvGenFloat*>(Get(name));
}
PvGenEnum* PvGenParameterArray::GetEnum(const PvString& name) {
    return dynamic_cast<PvGenEnum*>(Get(name));
}
PvGenBoolean* PvGenParameterArray::GetBoolean(const PvString& name) {
    return dynamic_cast<PvGenBoolean*>(Get(name));
}
PvGenString* PvGenParameterArray::GetString(const PvString& name) {
    return dynamic_cast<PvGenString*>(Get(name));
}
PvGenCommand* PvGenParameterArray::GetCommand(const PvString& name) {
    return dynamic_cast<PvGenCommand*>(Get(name));
}
PvGenRegister* PvGenParameterArray::GetRegister(const PvString& name) {
    return dynamic_cast<PvGenRegister*>(Get(name));
}

namespace {
// The typed parameter `name`, or the reason there is none.
template <class T>
T* typed(PvGenParameterArray& array, vazi::detail::ParameterSource& source, const PvString& name,
         PvResult& result) {
    PvGenParameter* p = array.Get(name);
    if (p == nullptr) {
        // A name not looked up before the device went away is not known missing.
        result = source.reachable();
        if (result.IsOK())
            result = PvResult(PvResult::Code::NOT_FOUND, "no parameter " + name.str());
        return nullptr;
    }
    // The object exists, so null here can only mean another type, and that is reported apart from
    // a missing name.
    T* t = dynamic_cast<T*>(p);
    if (t == nullptr)
        result = PvResult(PvResult::Code::WRONG_TYPE, name.str() + " has another type");
    return t;
}
} // namespace

// Expands to whole statements ending in a return without its semicolon, so it must stand as the
// last statement of a member with a parameter called `name`. The call is evaluated only when the
// typed parameter was found.
#define VZ_TYPED_CALL(Type, call)                                                                  \
    PvResult result;                                                                               \
    Type* p = typed<Type>(*this, impl_->source(), name, result);                                   \
    return p != nullptr ? p->call : result

// If the name is missing or of another type, the value stays as the caller set it, so a default
// put there beforehand survives.
PvResult PvGenParameterArray::GetIntegerValue(const PvString& name, std::int64_t& value) {
    VZ_TYPED_CALL(PvGenInteger, GetValue(value));
}
// Goes through the typed setter and so through Updated(), which means that writing by name runs
// sinks just as writing through the object does.
PvResult PvGenParameterArray::SetIntegerValue(const PvString& name, std::int64_t value) {
    VZ_TYPED_CALL(PvGenInteger, SetValue(value));
}
PvResult PvGenParameterArray::GetFloatValue(const PvString& name, double& value) {
    VZ_TYPED_CALL(PvGenFloat, GetValue(value));
}
PvResult PvGenParameterArray::SetFloatValue(const PvString& name, double value) {
    VZ_TYPED_CALL(PvGenFloat, SetValue(value));
}
PvResult PvGenParameterArray::GetEnumValue(const PvString& name, PvString& entry) {
    VZ_TYPED_CALL(PvGenEnum, GetValue(entry));
}
// Reads the entry's number where the overload above reads its name; the type of the caller's
// variable chooses.
PvResult PvGenParameterArray::GetEnumValue(const PvString& name, std::int64_t& value) {
    VZ_TYPED_CALL(PvGenEnum, GetValue(value));
}
PvResult PvGenParameterArray::SetEnumValue(const PvString& name, const PvString& entry) {
    VZ_TYPED_CALL(PvGenEnum, SetValue(entry));
}
PvResult PvGenParameterArray::SetEnumValue(const PvString& name, std::int64_t value) {
    VZ_TYPED_CALL(PvGenEnum, SetValue(value));
}
PvResult PvGenParameterArray::GetBooleanValue(const PvString& name, bool& value) {
    VZ_TYPED_CALL(PvGenBoolean, GetValue(value));
}
PvResult PvGenParameterArray::SetBooleanValue(const PvString& name, bool value) {
    VZ_TYPED_CALL(PvGenBoolean, SetValue(value));
}
PvResult PvGenParameterArray::GetStringValue(const PvString& name, PvString& value) {
    VZ_TYPED_CALL(PvGenString, GetValue(value));
}
PvResult PvGenParameterArray::SetStringValue(const PvString& name, const PvString& value) {
    VZ_TYPED_CALL(PvGenString, SetValue(value));
}
// The result tells whether the command was accepted; to learn whether it is done, take the object
// from GetCommand and ask IsDone.
PvResult PvGenParameterArray::ExecuteCommand(const PvString& name) {
    VZ_TYPED_CALL(PvGenCommand, Execute());
}

#undef VZ_TYPED_CALL
