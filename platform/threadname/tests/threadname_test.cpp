// Thread names: short names kept, long ones cut to 15 characters.
#include "platform/threadname.h"

#include <gtest/gtest.h>

#include <thread>

// Each case sets and reads back the name in a fresh thread, so the test's own thread keeps its
// name.
TEST(ThreadName, ShortNamesStayLongNamesAreCutTo15) {
    struct Case {
        const char* given;
        const char* expected;
    };
    const Case cases[] = {
        {"worker", "worker"},
        {"exactly15chars!", "exactly15chars!"},
        {"ThreadPool worker 12", "ThreadPool work"},
    };
    for (const Case& c : cases) {
        std::string seen;
        std::thread t([&] {
            platform::set_current_thread_name(c.given);
            seen = platform::current_thread_name();
        });
        // The join makes the thread's write to seen complete before it is compared.
        t.join();
        EXPECT_EQ(seen, c.expected) << c.given;
    }
}
