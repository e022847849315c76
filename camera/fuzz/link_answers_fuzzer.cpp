// Camera answers of any content through the E, M, nibble and text-command links, on a simulated
// port whose camera answers with the fuzzer's bytes. An input is one byte that picks the link,
// one that sets how many bytes a read may bring at once, then the camera's answers as turns
// (simulators/answers.h).
#include <cstdint>
#include <cstdlib>

#include "link_session.h"
#include "platform/clock.h"
#include "simulators/answers.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SERLINK_PORTS", "", 1);
    setenv("SERLINK_SIMULATED", "answers", 1);
    simulators::answers::register_answers("answers");
    // The links' time-outs pass at once.
    static platform::clock::VirtualClockScope clock;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    link_fuzz::Plugin& plugin = link_fuzz::PluginOf(data[0]);
    simulators::answers::set_answers(data + 2, size - 2, 1 + data[1] % 64);
    link_fuzz::RunSession(plugin);
    return 0;
}
