// The stored text of an option object, its snapshot, and whether it changed since.
#include "tavrin/persistent.h"

#include <charconv>

namespace tavrin {

// Detects changes by comparing texts: the object is written out through its own Save, and
// HasChanged compares that with the snapshot ResetChanged took.
PvString Persistent::SavedText() {
    PvConfigurationWriter writer;
    Save(writer);
    PvString text;
    writer.SaveToString(text);
    return text;
}

bool Persistent::HasChanged() {
    return !(SavedText() == snapshot_);
}

void Persistent::ResetChanged() {
    snapshot_ = SavedText();
}

bool RestoreText(PvConfigurationReader& reader, const char* name, std::string& value) {
    PvString text;
    if (!reader.Restore(PvString(name), text).IsOK())
        return false;
    value = text.str();
    return true;
}

// Accepts only a whole decimal number up to max: "12" passes, while "", "-1" and "12x" fail and
// leave value untouched.
bool ParseUnsigned(const std::string& text, std::uint64_t max, std::uint64_t& value) {
    std::uint64_t parsed = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, parsed);
    if (ec != std::errc() || ptr != end || text.empty() || parsed > max)
        return false;
    value = parsed;
    return true;
}

} // namespace tavrin
