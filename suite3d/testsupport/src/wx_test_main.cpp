// The main of the 3D suite's GUI test programs: the toolkit is started once (on the display the
// test runner gives, scripts/xvfb-run-test) around all the tests, with a plain application
// object that tests may start the suite on; its log goes to standard error. The command line and
// the run's temporary folder are every test program's (platform/test_entry.h).
#include "platform/test_entry.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <wx/app.h>
#include <wx/debug.h>
#include <wx/init.h>
#include <wx/log.h>

namespace {

// A toolkit assertion fails the running test instead of waiting in a dialog for a person.
void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg) {
    ADD_FAILURE_AT(file.utf8_string().c_str(), line)
        << "toolkit assertion in " << func.utf8_string() << ": " << cond.utf8_string() << " "
        << msg.utf8_string();
}

} // namespace

int main(int argc, char** argv) {
    const int ended = platform::testing::read_test_command_line(argc, argv);
    if (ended >= 0)
        return ended;
    return platform::testing::run_tests_in_own_folder([&] {
        wxApp::SetInstance(new wxApp());
        if (!wxEntryStart(argc, argv)) {
            std::fprintf(stderr, "the toolkit did not start (no display?)\n");
            return 1;
        }
        wxSetAssertHandler(FailOnAssert);
        wxTheApp->CallOnInit();
        // The toolkit's messages go to standard error: a log window would wait for a person.
        delete wxLog::SetActiveTarget(new wxLogStderr());
        const int result = RUN_ALL_TESTS();
        wxEntryCleanup();
        return result;
    });
}
