#include "entropy_model.h"

#include <cstdlib>

#include "rvl_error.h"

namespace Velzora::RVL {

unsigned kparam(std::int32_t A, int N, int L) {
    const int log2A = A > 0 ? floorLog2(static_cast<std::uint32_t>(A)) : 0;
    int k0 = log2A - L;
    if (k0 < 0) {
        k0 = 0;
    }
    const int k = (static_cast<std::int64_t>(N) << k0) < A ? k0 + 1 : k0;
    if (k > 16) {
        fail("K overflow - fixme (encoder)!");
    }
    return static_cast<unsigned>(k);
}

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

int predict(int type, int p, const std::int16_t* buf, int stride, int sx, int sy) {
    auto at = [&](int x, int y) {
        return static_cast<int>(buf[static_cast<long>(y) * stride + x]);
    };
    if (type == 0) {
        if (sx == 0 && sy == 0) {
            return 0;
        }
        if (sy == 0) {
            return at(sx - 1, sy);
        }
        if (sx == 0) {
            return at(sx, sy - 1);
        }
        const int left = at(sx - 1, sy);
        const int up = at(sx, sy - 1);
        const int upleft = at(sx - 1, sy - 1);
        if (p == 0) {
            return static_cast<int>((static_cast<std::int64_t>(up + upleft + left + 1) * 43690) >>
                                    17);
        }
        if (p >= 8) {
            fail("Wrong prediction mode");
        }
        const int lo = up < left ? up : left;
        const int hi = up < left ? left : up;
        if (upleft >= hi) {
            return lo;
        }
        if (upleft <= lo) {
            return hi;
        }
        return up + left - upleft;
    }
    if (type >= 1 && type <= 3) {
        if (sx < 2) {
            return 0;
        }
        const int left = at(sx - 1, sy);
        const int left2 = at(sx - 2, sy);
        return (left2 - 3 <= left && left <= left2 + 3) ? left : 0;
    }
    // Types 4 to 6.
    if (sy == 0) {
        return 0;
    }
    const int up = at(sx, sy - 1);
    if (sx == 0) {
        return up;
    }
    const int left = at(sx - 1, sy);
    const int upleft = at(sx - 1, sy - 1);
    if (std::abs(left - upleft) > 3) {
        return 0;
    }
    return std::abs(up - upleft) >= 16 ? up : 0;
}

} // namespace Velzora::RVL
