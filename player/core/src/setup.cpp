// The role and stream destination with their project entries, comparison with a stored setup,
// and the destinations each role allows.
#include "tavrin/setup.h"

#include <cstdio>

namespace tavrin {

namespace {

// A word's position in its table is the numeric value of the role or destination, since word_of
// indexes with the value and value_of returns the position. Reordering a table alone would give
// stored words another meaning.
const char* const kRoleWords[] = {"ctrldata", "ctrl", "data", "monitor"};
const char* const kDestinationWords[] = {"unicastauto", "unicastspecific", "unicastother",
                                         "multicast"};

// A value outside the table falls back to the first word, so a role of -1 or 7 is stored as
// "ctrldata" instead of reading past the array.
template <std::size_t N>
const char* word_of(const char* const (&words)[N], std::int32_t value) {
    return value >= 0 && value < static_cast<std::int32_t>(N) ? words[value] : words[0];
}

// On an unknown word value stays as it was. Load relies on this to keep the default that Reset has
// just set.
template <std::size_t N>
bool value_of(const char* const (&words)[N], const std::string& text, std::int32_t& value) {
    for (std::size_t i = 0; i < N; ++i) {
        if (text == words[i]) {
            value = static_cast<std::int32_t>(i);
            return true;
        }
    }
    return false;
}

// A missing entry or one that does not parse leaves port unchanged. 0xFFFF is passed as the limit
// so that the cast to 16 bits loses nothing.
void restore_port(PvConfigurationReader& reader, const char* key, std::uint16_t& port) {
    std::string text;
    std::uint64_t value = 0;
    if (RestoreText(reader, key, text) && ParseUnsigned(text, 0xFFFF, value))
        port = static_cast<std::uint16_t>(value);
}

} // namespace

std::string FormatIPAddress(std::uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", (address >> 24) & 0xFF, (address >> 16) & 0xFF,
                  (address >> 8) & 0xFF, address & 0xFF);
    return text;
}

// Stores the fields of all destinations, not just those of the chosen one, so switching the
// destination after a reload finds its old address and port. The entry names must stay the same as
// in Load.
PvResult Setup::Save(PvConfigurationWriter& writer) {
    writer.Store(PvString("1.0.0.0"), PvString("setupversion"));
    writer.Store(PvString(word_of(kRoleWords, role_)), PvString("setuprole"));
    writer.Store(PvString(word_of(kDestinationWords, destination_)), PvString("setupdestination"));
    writer.Store(PvString(std::to_string(specific_port_)), PvString("setupunicastspecificport"));
    writer.Store(PvString(std::to_string(default_channel_)), PvString("setupdefaultchannel"));
    writer.Store(PvString(unicast_ip_), PvString("setupunicastip"));
    writer.Store(PvString(std::to_string(unicast_port_)), PvString("setupunicastport"));
    writer.Store(PvString(multicast_ip_), PvString("setupmulticastip"));
    // The multicast port is kept under this name.
    writer.Store(PvString(std::to_string(multicast_port_)), PvString("defaultchannel"));
    return PvResult();
}

PvResult Setup::Load(PvConfigurationReader& reader) {
    // Defaults come first because each entry below is optional: whatever is absent or unreadable
    // keeps its default rather than a value from before the load.
    Reset();
    std::string text;
    if (RestoreText(reader, "setuprole", text))
        value_of(kRoleWords, text, role_);
    if (RestoreText(reader, "setupdestination", text))
        value_of(kDestinationWords, text, destination_);
    restore_port(reader, "setupunicastspecificport", specific_port_);
    restore_port(reader, "setupdefaultchannel", default_channel_);
    if (RestoreText(reader, "setupunicastip", text))
        unicast_ip_ = text;
    restore_port(reader, "setupunicastport", unicast_port_);
    if (RestoreText(reader, "setupmulticastip", text))
        multicast_ip_ = text;
    restore_port(reader, "defaultchannel", multicast_port_);
    return PvResult();
}

// Role, destination and default channel always count; addresses and ports count only where the
// destination uses them. Two DestinationUnicastAuto setups that differ in multicast_ip_ are
// therefore equal.
bool Setup::Equals(const Setup& other) const {
    if (default_channel_ != other.default_channel_ || role_ != other.role_ ||
        destination_ != other.destination_)
        return false;
    switch (destination_) {
    case DestinationUnicastSpecific:
        return specific_port_ == other.specific_port_;
    case DestinationUnicastOther:
        return unicast_ip_ == other.unicast_ip_ && unicast_port_ == other.unicast_port_;
    case DestinationMulticast:
        return multicast_ip_ == other.multicast_ip_ && multicast_port_ == other.multicast_port_;
    default:
        return true;
    }
}

// Loads into a temporary, so this setup is untouched. Entries absent from the project compare as
// defaults.
bool Setup::IsSame(PvConfigurationReader& reader) const {
    Setup loaded;
    loaded.Load(reader);
    return Equals(loaded);
}

void Setup::Reset() {
    role_ = RoleCtrlData;
    destination_ = DestinationUnicastAuto;
    specific_port_ = 0;
    unicast_ip_ = "0.0.0.0";
    unicast_port_ = 0;
    multicast_ip_ = "239.192.1.1";
    multicast_port_ = 1042;
    default_channel_ = 0;
}

// Recomputes what the role permits and, if the given destination is no longer permitted, moves it
// to the first one that is. While editing is not allowed everything is disabled and destination
// stays as passed.
void Setup::UpdateEnables(std::int32_t role, std::int32_t& destination) {
    enables_.fill(false);
    if (!editing_allowed_)
        return;
    enables_[EnableRoleCtrlData] = enables_[EnableRoleCtrl] = enables_[EnableRoleData] = true;
    const bool receives = role == RoleCtrlData || role == RoleData;
    enables_[EnableUnicastAuto] = receives;
    enables_[EnableUnicastSpecific] = receives;
    enables_[EnableUnicastOther] = role == RoleCtrl;
    enables_[EnableMulticast] = receives || role == RoleCtrl;
    enables_[EnableDefaultChannel] = receives;
    const bool valid = destination >= DestinationUnicastAuto && destination <= DestinationMulticast;
    // The offset works because the destination enables follow EnableUnicastAuto in the order of
    // the destination values. The range check has to come first, as it keeps the index inside
    // those entries.
    if (valid && enables_[EnableUnicastAuto + destination])
        return;
    // With RoleCtrl, DestinationUnicastAuto moves to DestinationUnicastOther, the first enabled
    // one. For the monitor role none is enabled, so the loop ends and destination is left alone.
    for (std::int32_t d = DestinationUnicastAuto; d <= DestinationMulticast; ++d) {
        if (enables_[EnableUnicastAuto + d]) {
            destination = d;
            return;
        }
    }
}

} // namespace tavrin
