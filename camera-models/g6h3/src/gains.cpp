// Data resolution, the analog gain as three sensor register codes, and whether the camera offers
// bad-pixel correction.
#include "camera/framework.h"
#include "camera/status_codes.h"
#include "g6h3/g6h3.h"
#include "g6h3/handlers.h"
#include "models/access.h"
#include "models/exposure.h"
#include "registers.h"

#include <iterator>

using namespace models;
using namespace g6h3;
using camera::status::kAffectedOther;

namespace {

// Handles the data resolution field, the analog gain and the bad-pixel correction capability bit.
// The gain has no single register: an item number selects a row of three codes to write, and
// reading compares the three registers with the same table to find the item again. Changing the
// resolution also reapplies the exposure.
constexpr uint32_t kDataResolution = 0x230, kCapabilities = 0x0A;
constexpr uint32_t kGainRegisters[3] = {0x1A2, 0x1A4, 0x1A6};
// Applied on reading only. A mask must cover every code in its column of the table, or that gain
// could never be recognised.
constexpr int32_t kGainMasks[3] = {0xFFF, 0x7F, 0x7};
// The codes of 1x, 1.375x, 2x, 3x and 4x; a combination outside the table reads as item 5.
constexpr int32_t kGainCodes[5][3] = {
    {15, 127, 3}, {127, 127, 3}, {4095, 127, 3}, {2047, 15, 3}, {4095, 127, 0}};
// One past the last table row, so it can't be mistaken for a real item.
constexpr int32_t kUnknownGain = 5;

} // namespace

StatusCode g6h3_get_dataresolution(int port, VZValue* value) {
    VZ_TRY(read_bytes(port, kDataResolution, 1, &value->value.i));
    value->value.i &= 3;
    return 0;
}

StatusCode g6h3_set_dataresolution(int port, const VZValue* value) {
    int32_t r = 0;
    VZ_TRY(read_bytes(port, kDataResolution, 1, &r));
    // Replaces bits 0 and 1 and keeps the rest: 0x16 with a new value of 1 becomes 0x15.
    VZ_TRY(write_bytes(port, kDataResolution, 1, (r & ~3) | (value->value.i & 3)));
    VZ_TRY(reapply_exposure(port));
    return kAffectedOther;
}

StatusCode g6h3_get_analoggain(int port, VZValue* value) {
    int32_t codes[3] = {};
    for (int i = 0; i < 3; ++i) {
        VZ_TRY(read_bytes(port, kGainRegisters[i], 2, &codes[i]));
        codes[i] &= kGainMasks[i];
    }
    value->value.i = kUnknownGain;
    for (int g = 0; g < static_cast<int>(std::size(kGainCodes)); ++g) {
        // All three codes must match, as items 2 and 4 differ only in the third (3 against 0).
        if (codes[0] == kGainCodes[g][0] && codes[1] == kGainCodes[g][1] &&
            codes[2] == kGainCodes[g][2]) {
            value->value.i = g;
            break;
        }
    }
    return 0;
}

StatusCode g6h3_set_analoggain(int port, const VZValue* value) {
    // Anything outside 1 to 4 selects row 0, so writing back the unknown item 5 sets 1x.
    const int32_t g = value->value.i >= 1 && value->value.i <= 4 ? value->value.i : 0;
    for (int i = 0; i < 3; ++i)
        VZ_TRY(write_bytes(port, kGainRegisters[i], 2, kGainCodes[g][i]));
    return 0;
}

StatusCode g6h3_get_badpixelcorrectionIsAvailable(int port, VZValue* value) {
    int32_t r = 0;
    VZ_TRY(read_bytes(port, kCapabilities, 1, &r));
    // Bit 5 is the flag: 0x20 gives 1, 0x1F gives 0.
    value->value.i = (r >> 5) & 1;
    return 0;
}
