#include "vz3dsuite/float_setting.h"

#include <string>

#include <boost/lexical_cast.hpp>
#include <wx/config.h>

#include "vz3dsuite/prompts.h"

namespace vz3dsuite {

float ReadFloatSetting(const wxConfigBase& config, const wxString& key, float fallback) {
    wxString text;
    if (!config.Read(key, &text))
        return fallback;
    try {
        return boost::lexical_cast<float>(text.ToStdString());
    } catch (const boost::bad_lexical_cast&) {
        return fallback;
    }
}

wxString FloatSettingText(float value) {
    return wxString(boost::lexical_cast<std::string>(value));
}

void WriteFloatSetting(wxConfigBase& config, const wxString& key, float value) {
    config.Write(key, FloatSettingText(value));
}

bool ParseFactorText(const wxString& text, float& value) {
    const std::string narrow = text.ToStdString();
    if (narrow.empty()) {
        value = 1.0f;
        return true;
    }
    try {
        value = boost::lexical_cast<float>(narrow);
        return true;
    } catch (const boost::bad_lexical_cast&) {
        return false;
    }
}

void TakeFactorText(const wxString& text, float& value, wxWindow* parent) {
    if (!ParseFactorText(text, value))
        GetPrompts().MessageBox(_("The value entered is not valid"), _("Error"),
                                wxOK | wxICON_ERROR, parent);
}

} // namespace vz3dsuite
