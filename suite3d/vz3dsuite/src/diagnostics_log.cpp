// Errors and status texts to the toolkit's boxes, warnings and notes to the diagnostics stream.
#include "vz3dsuite/diagnostics_log.h"

namespace vz3dsuite {

void DiagnosticsLog::DoLogRecord(wxLogLevel level, const wxString& message,
                                 const wxLogRecordInfo& info) {
    if (level <= wxLOG_Error || level == wxLOG_Status) {
        wxLogGui::DoLogRecord(level, message, info);
        return;
    }
    if (diagnostics_ == nullptr)
        return;
    std::fprintf(diagnostics_, "%s: %s\n", level == wxLOG_Warning ? "warning" : "note",
                 message.utf8_str().data());
    std::fflush(diagnostics_);
}

void InstallDiagnosticsLog() {
    delete wxLog::SetActiveTarget(new DiagnosticsLog());
}

} // namespace vz3dsuite
