#include "wavelet.h"

#include "rvl_error.h"

namespace Velzora::RVL {

void inverseHaarLattice(std::int16_t* p, long stride, int n, int start, int s) {
    for (int i = start; i + s < n; i += 2 * s) {
        std::int16_t& lo = p[i * stride];
        std::int16_t& hi = p[(i + s) * stride];
        lo = static_cast<std::int16_t>(lo - ((hi + 1) >> 1));
        hi = static_cast<std::int16_t>(hi + lo);
    }
}

void inverse53Lattice(std::int16_t* p, long stride, int n, int start, int s) {
    // Neighbours outside the line mirror to the sample on the other side.
    auto at = [&](int i, int mirror) -> int {
        return (i < 0 || i >= n) ? p[mirror * stride] : p[i * stride];
    };
    for (int i = start; i < n; i += 2 * s) {
        const int left = at(i - s, i + s);
        const int right = at(i + s, i - s);
        p[i * stride] = static_cast<std::int16_t>(p[i * stride] - ((left + right + 2) >> 2));
    }
    for (int j = start + s; j < n; j += 2 * s) {
        const int left = at(j - s, j + s);
        const int right = at(j + s, j - s);
        p[j * stride] = static_cast<std::int16_t>(p[j * stride] + ((left + right + 1) >> 1));
    }
}

namespace {

using LatticeFn = void (*)(std::int16_t*, long, int, int, int);

enum class Lines { All, Even };

// Level-2 pass along x (horizontal) or y (vertical) on one or both lattices.
void pass(image_memory& planes, int c, bool horizontal, int level, bool bothLattices, Lines lines,
          LatticeFn fn) {
    const int W = planes.width();
    const int H = planes.height();
    std::int16_t* base = planes.plane(c);
    const int count = horizontal ? H : W;
    const int lineStep = lines == Lines::Even ? 2 : 1;
    for (int line = 0; line < count; line += lineStep) {
        std::int16_t* p = horizontal ? base + static_cast<long>(line) * W : base + line;
        const long stride = horizontal ? 1 : W;
        const int n = horizontal ? W : H;
        if (level == 1) {
            fn(p, stride, n, 0, 1);
        } else {
            fn(p, stride, n, 0, 2);
            if (bothLattices) {
                fn(p, stride, n, 1, 2);
            }
        }
    }
}

} // namespace

void inverseWavelet(image_memory& planes, int kernel) {
    if (kernel < 0 || kernel > 6) {
        fail("internal error: default reached (w_kernel switch)");
    }
    if (kernel == 6) {
        return;
    }
    const LatticeFn fn = kernel <= 2 ? inverseHaarLattice : inverse53Lattice;
    const int variant = kernel % 3; // 0: full split, 1: dyadic, 2: level 2 on the low lattice
    for (int c = 0; c < planes.components(); ++c) {
        if (kernel == 0) {
            pass(planes, c, true, 2, true, Lines::All, fn);
            pass(planes, c, true, 1, false, Lines::All, fn);
            pass(planes, c, false, 2, true, Lines::All, fn);
            pass(planes, c, false, 1, false, Lines::All, fn);
            continue;
        }
        const bool both = variant == 0;
        const Lines lines = variant == 1 ? Lines::Even : Lines::All;
        pass(planes, c, true, 2, both, lines, fn);
        pass(planes, c, false, 2, both, lines, fn);
        pass(planes, c, true, 1, false, Lines::All, fn);
        pass(planes, c, false, 1, false, Lines::All, fn);
    }
}

int maximumSample(int c, int bitDepth, int colourMode, int kernel) {
    int M = (1 << bitDepth) - 1;
    if (colourMode == 3) {
        M = kernel <= 2 ? 4095 : 1023;
    }
    if (c > 0 && (colourMode == 4 || colourMode == 10)) {
        M *= 2;
    }
    return M;
}

void clampPlanes(image_memory& planes, int bitDepth, int colourMode, int kernel) {
    const std::size_t n = static_cast<std::size_t>(planes.width()) * planes.height();
    for (int c = 0; c < planes.components(); ++c) {
        const std::int16_t M =
            static_cast<std::int16_t>(maximumSample(c, bitDepth, colourMode, kernel));
        std::int16_t* p = planes.plane(c);
        for (std::size_t i = 0; i < n; ++i) {
            p[i] = p[i] < 0 ? 0 : (p[i] > M ? M : p[i]);
        }
    }
}

} // namespace Velzora::RVL
