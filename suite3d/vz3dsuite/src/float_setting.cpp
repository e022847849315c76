// Float settings with nine significant digits, read back with their default, and factor texts
// parsed, with an error box for one that does not convert.
#include "vz3dsuite/float_setting.h"

#include <cmath>
#include <optional>
#include <string>

#include <wx/config.h>

#include "platform/numbers.h"
#include "vz3dsuite/prompts.h"

namespace vz3dsuite {

namespace {

// The whole text as a float with a decimal point, whatever the desktop's locale; a finite
// number beyond a float's range is refused rather than taken as infinite.
std::optional<float> ParseFloat(const wxString& text) {
    const auto value = platform::parse_double(text.utf8_string());
    if (!value)
        return std::nullopt;
    const auto narrow = static_cast<float>(*value);
    if (std::isinf(narrow) && std::isfinite(*value))
        return std::nullopt;
    return narrow;
}

} // namespace

float ReadFloatSetting(const wxConfigBase& config, const wxString& key, float fallback) {
    wxString text;
    if (!config.Read(key, &text))
        return fallback;
    return ParseFloat(text).value_or(fallback);
}

// Nine significant digits: every float reads back as itself.
wxString FloatSettingText(float value) {
    return wxString::FromAscii(platform::format_general(static_cast<double>(value), 9).c_str());
}

void WriteFloatSetting(wxConfigBase& config, const wxString& key, float value) {
    config.Write(key, FloatSettingText(value));
}

bool ParseFactorText(const wxString& text, float& value) {
    if (text.empty()) {
        value = 1.0f;
        return true;
    }
    const auto parsed = ParseFloat(text);
    if (!parsed)
        return false;
    value = *parsed;
    return true;
}

wxString FloatRefusalText() {
    return wxString(_("You didn't enter a float value")) + "\n" +
           _("Type it with a decimal point, as in 0.5 (not 0,5).");
}

void TakeFactorText(const wxString& text, float& value, wxWindow* parent) {
    if (!ParseFactorText(text, value))
        GetPrompts().MessageBox(_("The value entered is not valid"), _("Error"),
                                wxOK | wxICON_ERROR, parent);
}

} // namespace vz3dsuite
