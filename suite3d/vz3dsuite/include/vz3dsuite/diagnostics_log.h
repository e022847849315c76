#pragma once
// The program's log target: errors (and status texts) reach the user as the toolkit shows them,
// in a box gathered at idle time; the notices of the libraries under the toolkit (warnings and
// informational messages, such as the image codecs' remarks on a format they write) go to the
// diagnostics output only, so saving a file never raises a box that asks nothing.
//
// GUI thread (the toolkit passes other threads' records on to it).
#include <cstdio>

#include <wx/log.h>

namespace vz3dsuite {

class DiagnosticsLog : public wxLogGui {
public:
    explicit DiagnosticsLog(std::FILE* diagnostics = stderr) : diagnostics_(diagnostics) {}

protected:
    void DoLogRecord(wxLogLevel level, const wxString& message,
                     const wxLogRecordInfo& info) override;

private:
    std::FILE* diagnostics_;
};

// Makes a DiagnosticsLog the active target (the one before it is deleted).
void InstallDiagnosticsLog();

} // namespace vz3dsuite
