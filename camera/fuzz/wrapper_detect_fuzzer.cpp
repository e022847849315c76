// Camera answers of any content to the camera wrapper's detection of generation and model, on a
// simulated port whose camera answers with the fuzzer's bytes: one byte that sets how many bytes
// a read may bring at once, then the answers as turns (simulators/answers.h).
#include <cstdint>
#include <cstdlib>

#include "detect_session.h"
#include "platform/clock.h"
#include "simulators/answers.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SERLINK_PORTS", "", 1);
    setenv("SERLINK_SIMULATED", "answers", 1);
    simulators::answers::register_answers("answers");
    static platform::clock::VirtualClockScope clock;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    simulators::answers::set_answers(data + 1, size - 1, 1 + data[0] % 64);
    link_fuzz::RunDetection();
    return 0;
}
