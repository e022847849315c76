// Fixed-point conversions of the gain and temperature registers, in single precision.
#include "models/fixed_point.h"

#include "camera/status_codes.h"

#include <algorithm>
#include <cmath>

// The integer part is rounded down and the fraction bits are added to it, which also holds for
// negative values: raw -24 with 4 fraction bits gives -2 + 0.5 = -1.5. integer_bits only takes
// part in the size check.
StatusCode fixPoint2Float(int integer_bits, int fraction_bits, int32_t raw, float* out) {
    if (integer_bits < 0 || fraction_bits < 0 || integer_bits + fraction_bits > 32)
        return camera::status::kSizeMismatch;
    // The arithmetic shift keeps the sign of the integer part.
    const int32_t whole = fraction_bits >= 32 ? (raw < 0 ? -1 : 0) : raw >> fraction_bits;
    float value = static_cast<float>(whole);
    float weight = 0.5f;
    for (int k = fraction_bits - 1; k >= 0; --k) {
        if ((static_cast<uint32_t>(raw) >> k) & 1u)
            value += weight;
        weight *= 0.5f;
    }
    *out = value;
    return 0;
}

StatusCode Float2fixPoint(int integer_bits, int fraction_bits, float x, int32_t* out) {
    if (integer_bits < 0 || fraction_bits < 0 || integer_bits + fraction_bits > 32)
        return camera::status::kSizeMismatch;
    // Also refuses what no 32-bit integer holds (NaN, infinities, huge values).
    const double limit = std::min(std::ldexp(1.0, integer_bits) - 1.0, 2147483647.0);
    // The range is tested in double before the cast, since converting a float that does not fit
    // into an int32_t is undefined. With 8 integer bits the largest whole part is 255.
    const double whole_part = std::trunc(static_cast<double>(x));
    if (!std::isfinite(x) || whole_part > limit || whole_part < -2147483648.0)
        return camera::status::kSizeMismatch;
    const auto whole = static_cast<int32_t>(x);
    float rest = x - static_cast<float>(whole);
    uint32_t fraction = 0;
    float scale = 1.0f;
    // Takes the fraction bit by bit from the highest down. For 2.75 with 4 fraction bits, the rest
    // 0.75 gives 1100, and the result is 2 * 16 + 12 = 44. What remains after the last bit is
    // dropped, not rounded.
    for (int k = fraction_bits - 1; k >= 0; --k) {
        scale *= 2.0f;
        const auto b = static_cast<int32_t>(rest * scale);
        fraction |= static_cast<uint32_t>(b & 1) << k;
        rest -= static_cast<float>(b) / scale;
    }
    // Shifting a 32-bit value by 32 is undefined, so a format of fraction bits alone gets no
    // integer part.
    const uint32_t integer =
        fraction_bits >= 32 ? 0u : static_cast<uint32_t>(whole) << fraction_bits;
    *out = static_cast<int32_t>(integer | fraction);
    return 0;
}

// The high byte is the signed whole part and the upper four bits of the low byte add sixteenths;
// the lower four are ignored. 0x1980 gives 25.5 and 0xFF80 gives -1 + 0.5 = -0.5.
float TempFixPoint2Float(int32_t raw) {
    const auto word = static_cast<uint16_t>(raw);
    float value = static_cast<float>(static_cast<int8_t>(word >> 8));
    const float steps[] = {0.5f, 0.25f, 0.125f, 0.0625f};
    for (int i = 0; i < 4; ++i)
        if (word & (0x80u >> i))
            value += steps[i];
    return value;
}
