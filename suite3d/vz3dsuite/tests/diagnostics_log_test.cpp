// The program's log target: the image codecs' notices and other warnings go to the diagnostics
// output, never into a box; errors still reach the user's box.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <wx/log.h>

#include "vz3dsuite/diagnostics_log.h"

namespace {

// The box's side of the target, seen without showing it.
class Observed : public vz3dsuite::DiagnosticsLog {
public:
    using DiagnosticsLog::DiagnosticsLog;
    bool boxHasErrors() const { return m_bErrors; }
    bool boxHasOthers() const { return m_bWarnings || (m_bHasMessages && !m_bErrors); }
    void forget() { Clear(); }
};

TEST(DiagnosticsLog, NoticesGoToTheDiagnosticsAndErrorsToTheBox) {
    char* text = nullptr;
    size_t size = 0;
    std::FILE* diagnostics = open_memstream(&text, &size);
    ASSERT_NE(diagnostics, nullptr);
    Observed log(diagnostics);
    wxLog* before = wxLog::SetActiveTarget(&log);
    wxLogLevel level = wxLog::GetLogLevel();
    wxLog::SetLogLevel(wxLOG_Info);

    wxLogWarning("Creating TIFF with legacy Deflate codec identifier, COMPRESSION_ADOBE_DEFLATE "
                 "is more widely supported");
    wxLogInfo("an informational remark");
    wxLog::FlushActive(); // what idle time does: nothing is due for the box
    EXPECT_FALSE(log.boxHasErrors());
    EXPECT_FALSE(log.boxHasOthers());
    std::fflush(diagnostics);
    const std::string written(text, size);
    EXPECT_NE(written.find("warning: Creating TIFF with legacy Deflate"), std::string::npos)
        << written;
    EXPECT_NE(written.find("note: an informational remark"), std::string::npos) << written;

    wxLogError("Could not set Value of Property '%s'", "Window.W");
    EXPECT_TRUE(log.boxHasErrors());
    std::fflush(diagnostics);
    EXPECT_EQ(std::string(text, size).find("Window.W"), std::string::npos);
    log.forget(); // no box in the test

    wxLog::SetLogLevel(level);
    wxLog::SetActiveTarget(before);
    std::fclose(diagnostics);
    std::free(text);
}

} // namespace
