#pragma once
// Test controls of the simulated runtime-5 cards.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/export.h"
#include "platform/grabbers/sim_board.h"

namespace corvlib5::sim {

// Rate, drops, stalls, frame source and failures. Failures are named by the function
// ("cv5_acquire") or by cv5_set_parameter / cv5_get_parameter and the parameter
// ("cv5_set_parameter:100"); the call then returns the code (the init calls return NULL).
VZ_EXPORT platform::grabbers::SimBoardControl& Control();

// Two cards; memory up to 1 GiB per allocation; ports of 640 x 480 gray 8.
VZ_EXPORT void Reset();
VZ_EXPORT void SetMaxAllocation(uint64_t bytes);
// Makes n images on one port (when it acquires).
VZ_EXPORT void Trigger(int card, int port, uint64_t n);
// The parameter as the card has it now.
VZ_EXPORT std::optional<int32_t> Parameter(int card, int port, int parameter);
// Sets a parameter as the card's configuration would, without the checks of cv5_set_parameter.
VZ_EXPORT void SetParameter(int card, int port, int parameter, int32_t value);

struct Record {
    int open_cards = 0;
    std::string last_init; // "applet:<file>" or "config:<file>"
    int last_init_card = -1;
    uint64_t last_alloc_bytes = 0;
    int64_t last_alloc_images = 0;
    int live_allocations = 0;
    int blocked_images = 0; // over every card and port
};
VZ_EXPORT Record Inspect();

// The image buffers of the last successful cv5_alloc_mem, so that a benchmark can tell frames
// that show them from copies.
VZ_EXPORT std::vector<const void*> LastImages();

} // namespace corvlib5::sim
