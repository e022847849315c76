// The commands each viewer state enables, as a table of expected rows.
#include "viewer_state.h"

#include <gtest/gtest.h>

using namespace vzviewer;

namespace {

// '1' on, '0' off, '-' unchanged, in the order of Command.
struct Row {
    ViewerState state;
    bool connected, saving;
    const char* expected;
};

std::string render(const std::array<std::optional<bool>, kCommandCount>& row) {
    std::string s;
    for (const auto& cell : row)
        s += cell ? (*cell ? '1' : '0') : '-';
    return s;
}

TEST(ViewerStateTable, EveryCommandPerState) {
    //  grab stop disc disc feat cwf load save xml iprf sprf hist simg full view
    const Row rows[] = {
        {Disconnected, false, false, "001001000000000"},
        {Connecting, false, false, "---------------"},
        {Connected, true, false, "100110111111---"},
        {Grabbing, true, false, "-1---00--00-0-1"},
        {Grabbing, true, true, "-1---00--00-1-1"},
        {Stopping, true, true, "-0-------------"},
        {Stopped, true, true, "1----11--11-0--"},
        {Stopped, false, true, "0----00--00-0--"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(render(resolveRow(r.state, r.connected, r.saving)), r.expected)
            << "state " << r.state << " connected " << r.connected << " saving " << r.saving;
}

} // namespace
