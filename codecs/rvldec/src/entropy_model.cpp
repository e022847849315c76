#include "entropy_model.h"

#include <cstdlib>

#include "rvl_error.h"

namespace Velzora::RVL {

std::int32_t dequant(std::int32_t v, int Q) {
    if (Q == 0 || v == 0) {
        return v;
    }
    static constexpr std::int64_t kScale[4] = {262144, 311749, 370735, 440882};
    const std::int64_t magnitude = v < 0 ? -static_cast<std::int64_t>(v) : v;
    std::int64_t t = (2 * magnitude + 1) * kScale[Q % 4];
    const int shift = 18 - Q / 4;
    t = (shift < 0 || shift >= 64) ? 0 : (t >> shift);
    const auto r = static_cast<std::uint32_t>((t + 1) >> 1);
    return static_cast<std::int32_t>(v > 0 ? r : 0u - r);
}

int predictionType(int kernel, int p, int b) {
    int type = kNoPrediction;
    if (kernel == 6) {
        type = 0;
    } else {
        switch (b) {
        case 0:
            type = 0;
            break;
        case 1:
            type = 5;
            break;
        case 2:
            type = (p == 3 || p == 6 || p == 7) ? 0 : 1;
            break;
        case 4:
            type = 2;
            break;
        case 6:
            type = 3;
            break;
        case 8:
            type = (p == 4 || p == 7) ? 0 : 4;
            break;
        case 9:
            type = 6;
            break;
        case 10:
            type = (p == 5 || p == 6 || p == 7) ? 0 : kNoPrediction;
            break;
        default:
            break;
        }
    }
    if (!(p == 1 || p >= 8) && type != 0) {
        type = kNoPrediction;
    }
    return type;
}

} // namespace Velzora::RVL
