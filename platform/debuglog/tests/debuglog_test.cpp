// The diagnostics sink: formatted and plain lines reach it, nothing after it is removed, and
// long lines stay whole.
#include "platform/debuglog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(DebugLog, SinkReceivesFormattedLines) {
    std::vector<std::string> lines;
    platform::set_debug_sink([&](std::string_view t) { lines.emplace_back(t); });
    EXPECT_TRUE(platform::debug_log_enabled());
    platform::debug_printf("port %d: %s", 3, "timeout");
    platform::debug_output("plain");
    platform::set_debug_sink({});
    platform::debug_output("dropped or on stderr, never in the sink");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "port 3: timeout");
    EXPECT_EQ(lines[1], "plain");
}

TEST(DebugLog, LongLinesAreNotCut) {
    std::string got;
    platform::set_debug_sink([&](std::string_view t) { got = t; });
    const std::string big(5000, 'x');
    platform::debug_printf("%s", big.c_str());
    platform::set_debug_sink({});
    EXPECT_EQ(got, big);
}
