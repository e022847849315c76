#pragma once
// Float settings stored as text: written with nine significant digits (1.0 as "1", 0.1 as
// "0.100000001"), read back with the same conversion; an entry that is missing or does not
// convert gives the caller's default.
//
// GUI thread only (the configuration is not locked).
class wxConfigBase;
class wxString;
class wxWindow;

namespace vz3dsuite {

float ReadFloatSetting(const wxConfigBase& config, const wxString& key, float fallback);
void WriteFloatSetting(wxConfigBase& config, const wxString& key, float value);
// The text WriteFloatSetting stores for `value`.
wxString FloatSettingText(float value);

// The factor text rule of the grab and factors dialogs: empty gives 1; a float text its value;
// false for anything else (`value` is left).
bool ParseFactorText(const wxString& text, float& value);
// The same, showing "The value entered is not valid" (parent `parent`) for a refused text.
void TakeFactorText(const wxString& text, float& value, wxWindow* parent);

// What a refused typed float is told: that it is none, and the form the suite reads (a decimal
// point whatever the desktop writes), so that a user of a comma desktop knows what to type.
wxString FloatRefusalText();

} // namespace vz3dsuite
