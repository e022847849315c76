// Writing and reading configuration files: entries stored from devices, streams, parameter arrays,
// texts and property lists, restored by name or index, with values that failed listed.
#include "vazi/configuration.h"

#include "configuration_entry.h"
#include "platform/atomic_file.h"
#include "platform/numbers.h"
#include "platform/regular_file.h"
#include "stream_source.h"

#include <algorithm>
#include <cerrno>
#include <functional>

using vazi::detail::ConfigurationEntry;
using vazi::detail::EntryKind;

namespace {

// Gathers settings into named entries of five kinds, writes them out as text, and later puts them
// back into devices, streams, parameter arrays, texts and property lists. On the writing side the
// Store overloads build a ConfigurationEntry, store() names it and files it in entries_, and Save
// or SaveToString serialises the lot. On the reading side Load passes the file's text to
// LoadFromString, which refills entries_; after that, find() looks up by name and at() by index.
// Restoring parameters runs through restore() and write_values(), which carry on past single
// failures. An error list must be set before the store or restore whose failures it is to collect.
const char* const kDefaultNames[] = {"Device", "Stream", "Parameters", "Text", "Properties"};

// A file with the whole state of a device holds a few megabytes at most.
constexpr std::size_t kMaxConfigurationBytes = std::size_t{64} << 20;

// The readable and writable parameters of an array as texts; what cannot be read is reported.
std::vector<std::pair<std::string, std::string>>
values_of(PvGenParameterArray& array,
          const std::function<void(const std::string&, PvResult)>& bad) {
    // Pairs keep the order of the array, and write_values() later writes them in that same order.
    std::vector<std::pair<std::string, std::string>> out;
    const std::uint32_t n = array.GetCount();
    for (std::uint32_t i = 0; i < n; ++i) {
        PvGenParameter* p = array.Get(i);
        // Commands and registers are left out, and so is a parameter that cannot be written at
        // this moment, since a restore could not set it again.
        if (p == nullptr || p->GetType() == PvGenTypeCommand || p->GetType() == PvGenTypeRegister ||
            !p->IsReadable() || !p->IsWritable())
            continue;
        PvString value;
        // A parameter that fails to read is reported and left out of the entry; the rest are still
        // collected.
        PvResult r = p->ToString(value);
        if (r.IsOK())
            out.emplace_back(p->GetName().str(), value.str());
        else
            bad(p->GetName().str(), r);
    }
    return out;
}

} // namespace

PvConfigurationWriter::PvConfigurationWriter() = default;
PvConfigurationWriter::~PvConfigurationWriter() = default;

// The list stays the caller's and has to outlive its use here; null turns reporting off. Lines are
// added to what the list already holds.
void PvConfigurationWriter::SetErrorList(PvStringList* list, const PvString& prefix) {
    errors_ = list;
    prefix_ = prefix.str();
}

// With the prefix "cam1." a failure of Gain reads "cam1.Gain: " followed by the result's
// description.
void PvConfigurationWriter::error(const std::string& name, const PvResult& result) {
    if (errors_ != nullptr)
        errors_->Add(prefix_ + name + ": " + result.GetDescription().str());
}

// Entries are kept unique by kind and name together, so a device and a stream may both be called
// "Left".
PvResult PvConfigurationWriter::store(ConfigurationEntry entry) {
    if (entry.name.empty()) {
        // An unnamed entry is numbered by how many of its kind are already held: the first device
        // becomes "Device0", and an unnamed device stored after two others becomes "Device2".
        std::uint32_t n = 0;
        for (const auto& e : entries_)
            n += e->kind == entry.kind ? 1 : 0;
        // The kind is the index into kDefaultNames, so that table has to keep the order of
        // EntryKind.
        entry.name = kDefaultNames[entry.kind] + std::to_string(n);
    }
    // The replacement takes the old entry's place in the vector, so the indexes of the other
    // entries do not shift.
    for (auto& e : entries_)
        if (e->kind == entry.kind && e->name == entry.name) {
            *e = std::move(entry); // a second store under a name replaces the first
            return {};
        }
    entries_.push_back(std::make_unique<ConfigurationEntry>(std::move(entry)));
    return {};
}

// A connected device gives its identity, features and link settings; an unconnected one gives link
// settings without any identity. Single parameters that cannot be read go to the error list and do
// not make the store fail.
PvResult PvConfigurationWriter::Store(PvDevice* device, const PvString& name) {
    if (device == nullptr)
        return {PvResult::Code::INVALID_PARAMETER, "no device"};
    ConfigurationEntry e;
    e.kind = vazi::detail::kDeviceEntry;
    e.name = name.str();
    // Wraps error() so that values_of() can report without knowing the writer.
    auto bad = [this](const std::string& n, PvResult r) { error(n, r); };
    if (!device->IsConnected()) { // its link settings alone, as defaults for devices to come
        // The identity stays empty here, which is how the reader later knows there is no device to
        // connect to.
        e.communication = values_of(*device->GetCommunicationParameters(), bad);
        return store(std::move(e));
    }
    PvGenParameterArray* params = device->GetParameters();
    // The result is not looked at, so a device lacking one of these features can still be stored.
    auto text = [&](const char* feature) {
        PvString v;
        params->GetStringValue(feature, v);
        return v.str();
    };
    // The "mac" or "guid" written here is the key Restore uses to find the device again; the other
    // identity values are not consulted when restoring a device.
    if (auto* gev = dynamic_cast<PvDeviceGEV*>(device)) {
        e.identity.emplace_back("mac", gev->GetMACAddress().str());
        e.identity.emplace_back("ip", gev->GetIPAddress().str());
    } else {
        PvString guid;
        device->GetCommunicationParameters()->GetStringValue("DeviceGUID", guid);
        e.identity.emplace_back("guid", guid.str());
    }
    e.identity.emplace_back("vendor", text("DeviceVendorName"));
    e.identity.emplace_back("model", text("DeviceModelName"));
    e.identity.emplace_back("serial", text("DeviceID"));
    // Features and link settings go into separate lists because they are restored into separate
    // arrays.
    e.parameters = values_of(*params, bad);
    e.communication = values_of(*device->GetCommunicationParameters(), bad);
    return store(std::move(e));
}

// Besides its parameters a stream keeps the device address or identifier and the channel it
// receives from, so that a restore can set the source before the stream opens.
PvResult PvConfigurationWriter::Store(PvStream* stream, const PvString& name) {
    if (stream == nullptr)
        return {PvResult::Code::INVALID_PARAMETER, "no stream"};
    ConfigurationEntry e;
    e.kind = vazi::detail::kStreamEntry;
    e.name = name.str();
    const vazi::detail::StreamSource source = vazi::detail::stream_source(*stream);
    if (!source.ip.empty())
        e.identity.emplace_back("ip", source.ip);
    if (!source.guid.empty())
        e.identity.emplace_back("guid", source.guid);
    // A channel number means nothing without a device, so it is written just when an address or
    // identifier was.
    if (!source.ip.empty() || !source.guid.empty())
        e.identity.emplace_back("channel", std::to_string(source.channel));
    e.parameters = values_of(*stream->GetParameters(),
                             [this](const std::string& n, PvResult r) { error(n, r); });
    return store(std::move(e));
}

// The entry has no identity: on restore the caller chooses which array receives the values.
PvResult PvConfigurationWriter::Store(PvGenParameterArray* parameters, const PvString& name) {
    if (parameters == nullptr)
        return {PvResult::Code::INVALID_PARAMETER, "no parameters"};
    ConfigurationEntry e;
    e.kind = vazi::detail::kParametersEntry;
    e.name = name.str();
    e.parameters =
        values_of(*parameters, [this](const std::string& n, PvResult r) { error(n, r); });
    return store(std::move(e));
}

// The text is kept whole and may be empty; an empty name is numbered like that of the other kinds.
PvResult PvConfigurationWriter::Store(const PvString& text, const PvString& name) {
    ConfigurationEntry e;
    e.kind = vazi::detail::kTextEntry;
    e.name = name.str();
    e.text = text.str();
    return store(std::move(e));
}

PvResult PvConfigurationWriter::Store(const PvPropertyList* properties, const PvString& name) {
    if (properties == nullptr)
        return PvResult::Code::INVALID_PARAMETER;
    ConfigurationEntry e;
    e.kind = vazi::detail::kPropertiesEntry;
    e.name = name.str();
    // Properties share the `parameters` field with real parameters; the entry's kind tells them
    // apart when the file is written.
    for (std::uint32_t i = 0; i < properties->GetSize(); ++i)
        e.parameters.emplace_back(properties->GetItem(i)->GetName().str(),
                                  properties->GetItem(i)->GetValue().str());
    return store(std::move(e));
}

// Gives the same text as Save would put in the file, without touching the disk.
PvResult PvConfigurationWriter::SaveToString(PvString& out) {
    out = vazi::detail::write_configuration(entries_);
    return {};
}

// Failures come back as results, not as exceptions: a target that could not be created gives
// CANNOT_OPEN_FILE, another failure CANNOT_WRITE_FILE.
PvResult PvConfigurationWriter::Save(const PvString& path) {
    try {
        // The whole text is built before the file is written.
        platform::write_file_atomically(path.str(), vazi::detail::write_configuration(entries_));
    } catch (const platform::AtomicWriteError& e) {
        // This error type can tell whether the target was created at all, which a plain
        // std::exception cannot.
        return {e.target_not_created() ? PvResult::Code::CANNOT_OPEN_FILE
                                       : PvResult::Code::CANNOT_WRITE_FILE,
                e.what()};
    } catch (const std::exception& e) {
        return {PvResult::Code::CANNOT_WRITE_FILE, e.what()};
    }
    return {};
}

PvConfigurationReader::PvConfigurationReader() = default;
PvConfigurationReader::~PvConfigurationReader() = default;

// Same rules as for the writer: the list is borrowed, added to, and may be null.
void PvConfigurationReader::SetErrorList(PvStringList* list, const PvString& prefix) {
    errors_ = list;
    prefix_ = prefix.str();
}

// A file that cannot be read leaves the entries of an earlier load in place, because
// LoadFromString is not reached. The size limit passed to the read is 64 MiB, that is 67,108,864
// bytes.
PvResult PvConfigurationReader::Load(const PvString& path) {
    // A FIFO or a device in the file's place is refused at once, never waited on.
    const std::optional<std::string> text =
        platform::read_regular_file(path.str(), kMaxConfigurationBytes);
    if (!text)
        return {PvResult::Code::CANNOT_OPEN_FILE,
                "cannot read " + path.str() + ": " + platform::read_failure_reason(errno)};
    // What does not parse is said with the file it is in.
    const PvResult read = LoadFromString(*text);
    // The code of the parse result is kept and the path put before its text, so callers can still
    // tell INVALID_DATA from CANNOT_OPEN_FILE.
    if (read.IsFailure())
        return {read.GetCode(), path.str() + ": " + read.GetDescription().str()};
    return read;
}

// Replaces the entries held so far, so pointers from find() or at() must not be kept across a
// load.
PvResult PvConfigurationReader::LoadFromString(const PvString& text) {
    return vazi::detail::read_configuration(text.str(), entries_);
}

// Gives the first entry of that kind and name, or null. The entry remains owned by entries_.
const ConfigurationEntry* PvConfigurationReader::find(int kind, const std::string& name) const {
    for (const auto& e : entries_)
        if (e->kind == kind && e->name == name)
            return e.get();
    return nullptr;
}

// The index counts entries of one kind, in file order, and null is returned past the last one.
const ConfigurationEntry* PvConfigurationReader::at(int kind, std::uint32_t index) const {
    for (const auto& e : entries_)
        if (e->kind == kind && index-- == 0)
            return e.get();
    return nullptr;
}

namespace {
// The number returned is the bound for the index that at() takes for the same kind.
std::uint32_t count_of(const std::vector<std::unique_ptr<ConfigurationEntry>>& entries, int kind) {
    std::uint32_t n = 0;
    for (const auto& e : entries)
        n += e->kind == kind ? 1 : 0;
    return n;
}
} // namespace

std::uint32_t PvConfigurationReader::GetDeviceCount() const {
    return count_of(entries_, vazi::detail::kDeviceEntry);
}
std::uint32_t PvConfigurationReader::GetStreamCount() const {
    return count_of(entries_, vazi::detail::kStreamEntry);
}
std::uint32_t PvConfigurationReader::GetGenParameterArrayCount() const {
    return count_of(entries_, vazi::detail::kParametersEntry);
}
std::uint32_t PvConfigurationReader::GetStringCount() const {
    return count_of(entries_, vazi::detail::kTextEntry);
}

// Like the other lookups by index, leaves the output untouched when there is no such entry.
PvResult PvConfigurationReader::GetDeviceName(std::uint32_t index, PvString& name) const {
    const auto* e = at(vazi::detail::kDeviceEntry, index);
    if (e == nullptr)
        return PvResult::Code::NOT_FOUND;
    name = e->name;
    return {};
}

PvResult PvConfigurationReader::GetStreamName(std::uint32_t index, PvString& name) const {
    const auto* e = at(vazi::detail::kStreamEntry, index);
    if (e == nullptr)
        return PvResult::Code::NOT_FOUND;
    name = e->name;
    return {};
}

// Gives the key a device is found by: the MAC address or the USB identifier, whichever comes first
// in the entry. NOT_FOUND also covers an entry that exists but was stored from an unconnected
// device.
PvResult PvConfigurationReader::GetDeviceIdentity(const PvString& name, PvString& identity) const {
    const auto* e = find(vazi::detail::kDeviceEntry, name.str());
    if (e == nullptr)
        return PvResult::Code::NOT_FOUND;
    for (const auto& [key, value] : e->identity)
        if (key == "mac" || key == "guid") {
            identity = value;
            return {};
        }
    return PvResult::Code::NOT_FOUND;
}

namespace {
// Writes the values; a second round retries what failed. Returns the failures left.
std::vector<std::pair<std::string, PvResult>>
write_values(PvGenParameterArray& array,
             const std::vector<std::pair<std::string, std::string>>& values) {
    // Some parameters are accepted only after another has been set. If A depends on B and stands
    // before it, round 0 fails on A and writes B, and round 1 writes A.
    std::vector<std::pair<std::string, std::string>> retry;
    std::vector<std::pair<std::string, PvResult>> failed;
    for (int round = 0; round < 2; ++round) {
        const auto& list = round == 0 ? values : retry;
        std::vector<std::pair<std::string, std::string>> again;
        // Failures of the first round are dropped here, so a value that succeeds on the retry is
        // not reported.
        failed.clear();
        for (const auto& [name, value] : list) {
            // A name the array does not know counts as a failure and is retried like a refused
            // value.
            PvGenParameter* p = array.Get(name);
            PvResult r = p != nullptr ? p->FromString(value)
                                      : PvResult(PvResult::Code::NOT_FOUND, "no such parameter");
            if (!r.IsOK()) {
                again.emplace_back(name, value);
                failed.emplace_back(name, r);
            }
        }
        // The new list replaces `retry` after the loop, not during it, because in round 1 `list`
        // refers to `retry` itself.
        retry = std::move(again);
        if (retry.empty())
            break;
    }
    return failed;
}
} // namespace

// Takes a null entry, so callers can hand over the result of find() unchecked. A null array means
// that part of the entry is not restored.
PvResult PvConfigurationReader::restore(const ConfigurationEntry* entry,
                                        PvGenParameterArray* params,
                                        PvGenParameterArray* communication) {
    if (entry == nullptr)
        return {PvResult::Code::NOT_FOUND, "no such entry"};
    std::vector<std::pair<std::string, PvResult>> failed;
    if (params != nullptr)
        failed = write_values(*params, entry->parameters);
    // Link settings come second, and their failures are added to those of the features to give one
    // count.
    if (communication != nullptr) {
        auto more = write_values(*communication, entry->communication);
        failed.insert(failed.end(), more.begin(), more.end());
    }
    if (failed.empty())
        return {};
    // One line for each value still failing after both rounds. Values that were accepted stay
    // written even though the result is an error.
    if (errors_ != nullptr)
        for (const auto& [name, r] : failed)
            errors_->Add(prefix_ + name + ": " + r.GetDescription().str());
    // With two failures in "Device0" the text is "2 parameters of Device0 could not be restored".
    return {PvResult::Code::GENERIC_ERROR, std::to_string(failed.size()) + " parameters of " +
                                               entry->name + " could not be restored"};
}

// Connects the device first if it is not connected, then writes features and link settings. A
// device already connected receives the values without being compared with the entry's identity.
PvResult PvConfigurationReader::Restore(const PvString& name, PvDevice* device) {
    if (device == nullptr)
        return {PvResult::Code::INVALID_PARAMETER, "no device"};
    const ConfigurationEntry* e = find(vazi::detail::kDeviceEntry, name.str());
    if (e == nullptr)
        return {PvResult::Code::NOT_FOUND, "no such entry"};
    if (!device->IsConnected()) {
        // The link settings first, then the device the entry names, found by its MAC address
        // (GigE Vision) or identifier (USB3 Vision).
        ConfigurationEntry link_only;
        // A temporary entry carries the link settings alone; the name is copied for the message
        // restore() builds.
        link_only.name = e->name;
        link_only.communication = e->communication;
        // Written before connecting, so that the connection is opened with them. This result is
        // returned only when there is no device to connect to, as the last restore writes the link
        // settings again and reports for itself.
        PvResult r = restore(&link_only, nullptr, device->GetCommunicationParameters());
        std::string id;
        // The key must suit the type of the device object: a "guid" entry restored into a GigE
        // Vision device leaves `id` empty and ends after the link settings.
        for (const auto& [key, value] : e->identity)
            if ((key == "mac" && device->GetType() == PvDeviceTypeGEV) ||
                (key == "guid" && device->GetType() == PvDeviceTypeU3V))
                id = value;
        if (id.empty())
            return r; // an entry of link settings only
        // A device that cannot be reached ends the restore, since its features could not be
        // written.
        PvResult connected = device->Connect(PvString(id));
        if (!connected.IsOK())
            return connected;
    }
    return restore(e, device->GetParameters(), device->GetCommunicationParameters());
}

// The index is turned into a name so that connecting and writing are done in one place, the
// overload by name.
PvResult PvConfigurationReader::Restore(std::uint32_t index, PvDevice* device) {
    const auto* e = at(vazi::detail::kDeviceEntry, index);
    return e != nullptr ? Restore(PvString(e->name), device)
                        : PvResult(PvResult::Code::NOT_FOUND, "no such entry");
}

// Sets where the stream is to receive from, then writes its parameters; a missing entry passes
// through as null and is answered by restore().
PvResult PvConfigurationReader::Restore(const PvString& name, PvStream* stream) {
    if (stream == nullptr)
        return {PvResult::Code::INVALID_PARAMETER, "no stream"};
    const ConfigurationEntry* e = find(vazi::detail::kStreamEntry, name.str());
    if (e != nullptr) {
        // A stream restored before it opens names the device it is to receive from.
        vazi::detail::StreamSource source;
        // Keys other than these three are ignored.
        for (const auto& [key, value] : e->identity) {
            if (key == "ip")
                source.ip = value;
            else if (key == "guid")
                source.guid = value;
            else if (key == "channel")
                source.channel = static_cast<std::uint16_t>(std::clamp<std::int64_t>(
                    platform::parse_integer(value).value_or(0), 0, 0xFFFF));
        }
        // Without an address or identifier the stream keeps the source it already has.
        if (!source.ip.empty() || !source.guid.empty())
            vazi::detail::remember_stream_source(*stream, source);
    }
    return restore(e, stream->GetParameters(), nullptr);
}

PvResult PvConfigurationReader::Restore(std::uint32_t index, PvStream* stream) {
    const auto* e = at(vazi::detail::kStreamEntry, index);
    return e != nullptr ? Restore(PvString(e->name), stream)
                        : PvResult(PvResult::Code::NOT_FOUND, "no such entry");
}

PvResult PvConfigurationReader::Restore(const PvString& name, PvGenParameterArray* parameters) {
    if (parameters == nullptr)
        return {PvResult::Code::INVALID_PARAMETER, "no parameters"};
    // Values go to whichever array the caller passes; null for the link settings skips that part.
    return restore(find(vazi::detail::kParametersEntry, name.str()), parameters, nullptr);
}

PvResult PvConfigurationReader::Restore(std::uint32_t index, PvGenParameterArray* parameters) {
    const auto* e = at(vazi::detail::kParametersEntry, index);
    return e != nullptr ? Restore(PvString(e->name), parameters)
                        : PvResult(PvResult::Code::NOT_FOUND, "no such entry");
}

// The text is assigned only on success, so a caller's default survives a missing entry.
PvResult PvConfigurationReader::Restore(const PvString& name, PvString& text) {
    const auto* e = find(vazi::detail::kTextEntry, name.str());
    if (e == nullptr)
        return {PvResult::Code::NOT_FOUND, "no such entry"};
    text = e->text;
    return {};
}

std::uint32_t PvConfigurationReader::GetPropertyListCount() const {
    return count_of(entries_, vazi::detail::kPropertiesEntry);
}

namespace {
// Shared by the restores by name and by index. The list is cleared after the null check, so a
// missing entry leaves its old contents; otherwise they are replaced, not merged.
PvResult fill(const ConfigurationEntry* e, PvPropertyList& list) {
    if (e == nullptr)
        return {PvResult::Code::NOT_FOUND, "no such entry"};
    list.Clear();
    // Pairs are added in file order.
    for (const auto& [key, value] : e->parameters)
        list.Add({key, value});
    return {};
}
} // namespace

PvResult PvConfigurationReader::Restore(const PvString& name, PvPropertyList& list) {
    return fill(find(vazi::detail::kPropertiesEntry, name.str()), list);
}

PvResult PvConfigurationReader::Restore(std::uint32_t index, PvPropertyList& list) {
    return fill(at(vazi::detail::kPropertiesEntry, index), list);
}

// Assigns directly instead of going through the name, as a text needs no further steps.
PvResult PvConfigurationReader::Restore(std::uint32_t index, PvString& text) {
    const auto* e = at(vazi::detail::kTextEntry, index);
    if (e == nullptr)
        return {PvResult::Code::NOT_FOUND, "no such entry"};
    text = e->text;
    return {};
}
