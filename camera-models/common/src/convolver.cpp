// The convolver presets, their block transfer and the preset pair without memory.
#include "models/convolver.h"

#include "camera/status_codes.h"
#include "models/access.h"
#include "models/handlers.h"
#include "models/tokens.h"

namespace models {
namespace {

// The first value goes to the scale register and the other ten to the bytes after it. The last
// nine add up to the first in the smoothing and sharpening rows (GaussianSharpen: 26 - 20 = 6) and
// to 0 in the edge rows.
constexpr int16_t kPresets[kConvolverPresets][11] = {
    {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0},           // Normal
    {9, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1},           // Blur
    {1, 0, 0, -1, 0, -1, 4, -1, 0, -1, 0},       // Laplace1
    {1, 128, -1, -1, -1, -1, 8, -1, -1, -1, -1}, // Laplace2
    {16, 0, 1, 2, 1, 2, 4, 2, 1, 2, 1},          // GaussianBlur
    {1, 0, 1, 2, 1, 0, 0, 0, -1, -2, -1},        // SobelH
    {1, 0, 1, 0, -1, 2, 0, -2, 1, 0, -1},        // SobelV
    {1, 0, 2, 1, 0, 1, 0, -1, 0, -1, -2},        // SobelDiagonal1
    {1, 0, 0, 1, 2, -1, 0, 1, -2, -1, 0},        // SobelDiagonal2
    {1, 0, -1, -1, -1, -1, 9, -1, -1, -1, -1},   // Sharpen1
    {1, 0, 1, 1, 1, 0, 0, 0, -1, -1, -1},        // PrewittH
    {1, 0, 1, 0, -1, 1, 0, -1, 1, 0, -1},        // PrewittV
    {3, 0, -1, -1, -1, -1, 11, -1, -1, -1, -1},  // Sharpen2
    {6, 0, -1, -4, -1, -4, 26, -4, -1, -4, -1},  // GaussianSharpen
};

} // namespace

const int16_t* convolver_preset(int preset) {
    return preset >= 0 && preset < kConvolverPresets ? kPresets[preset] : nullptr;
}

StatusCode write_convolver_preset(int port, int preset) {
    const int16_t* values = convolver_preset(preset);
    if (!values)
        return camera::status::kInvalidRange;
    // A zero register address means there is nowhere to write, so the call ends before anything is
    // sent.
    const uint32_t address = register_of(g_t_convolver_3x3_0_scale);
    if (!address)
        return camera::status::kUnknownProperty;
    // Eleven 16-bit values, least significant byte first, go out in one write. Negative
    // coefficients travel in two's complement: -4 becomes FC FF.
    uint8_t block[22];
    for (int i = 0; i < 11; ++i) {
        block[2 * i] = static_cast<uint8_t>(values[i]);
        block[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(values[i]) >> 8);
    }
    return vzWrite(port, address, block, sizeof block);
}

} // namespace models

// Without memory: the preset is written and forgotten.
StatusCode models_get_convolver3x3_0Presets(int, VZValue* value) {
    // The answer is 0 whatever was written before, so a preset cannot be read back through this
    // getter.
    value->value.i = 0;
    return 0;
}

// Success is reported as kAffectedOther because the write also changes the scale and the
// coefficients.
StatusCode models_set_convolver3x3_0Presets(int port, const VZValue* value) {
    VZ_TRY(models::write_convolver_preset(port, value->value.i));
    return camera::status::kAffectedOther;
}
