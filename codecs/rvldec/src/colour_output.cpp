/*
 * Turns decoded component planes into big-endian 16-bit output samples. colourTransform rewrites
 * planes 0 to 2 in place, one pixel at a time through colourTransformPixel; writeOutput only reads
 * the planes and picks the layout. Bayer images take a path of their own: writeBayer gathers the
 * planes in a 32-bit mosaic, undoes the mosaic's wavelet and colour steps there and serialises it
 * on the calling thread. The pixel transform and the plain layout are cut into parts that share no
 * pixel, so their threads need no locking.
 */
#include "colour_output.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/debuglog.h"
#include "rvl_error.h"
#include "wavelet.h"
#include "worker_pool.h"

namespace Velzora::RVL {
namespace {

int limit(int v, int M) {
    return v < 0 ? 0 : (v > M ? M : v);
}
// The negated test also sends NaN to 0, and the cast is reached only for values from 0 to M, where
// the conversion to int is defined. It drops the fraction, so callers round first.
int limit(double v, int M) {
    if (!(v >= 0)) {
        return 0;
    }
    return v > M ? M : static_cast<int>(v);
}
int s16(int v) {
    return static_cast<std::int16_t>(v);
}

// Null means nothing to log, not an unsupported mode: mode 5 has no name here yet is accepted by
// supportedMode.
const char* transformName(int mode) {
    switch (mode) {
    case 1:
        return " -> default transformation \n";
    case 2:
        return " -> JPEG2000 lossy transformation \n";
    case 3:
        return " -> JPEG2000 lossy transformation with shitfting \n";
    case 4:
        return " -> JPEG2000 lossless transformation \n";
    case 9:
        return " -> JPEG2000 lossless transformation with clipping \n";
    case 10:
        return " -> YCoCg-R lossless transformation \n";
    case 11:
        return " -> YCoCg-R lossless transformation with clipping \n";
    default:
        return nullptr;
    }
}

// Modes 6 to 8 are refused because they are not transforms of one pixel; writeBayer handles those
// colour modes on 2 x 2 cells of the mosaic.
bool supportedMode(int mode) {
    return (mode >= 1 && mode <= 5) || (mode >= 9 && mode <= 11);
}

// The index counts samples, not bytes. Only the low 16 bits are stored, so a negative value goes
// out in two's complement.
void putSample(std::uint8_t* out, std::size_t index, int value) {
    out[2 * index] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
    out[2 * index + 1] = static_cast<std::uint8_t>(value & 0xFF);
}

} // namespace

void colourTransformPixel(int mode, int n, int kernel, int c0, int c1, int c2, int& r0, int& r1,
                          int& r2) {
    const int M = (1 << n) - 1;
    const int mid = 1 << (n - 1);
    switch (mode) {
    case 1: {
        // s16 bounds the three terms to 16 bits, which keeps the weighted sums below within an
        // int. With n = 10, c0 = 940 and neutral chroma of 512, Y is 876 and 19152 * 876 / 16384
        // gives 1023, which is M.
        const int Y = s16(c0 - (1 << (n - 4)));
        const int Cb = s16(c1 - mid);
        const int Cr = s16(c2 - mid);
        r0 = (19152 * Y + 29487 * Cr - Cb) / 16384;
        r1 = (19152 * Y - 8766 * Cr - 3507 * Cb) / 16384;
        r2 = (19152 * Y + 34745 * Cb + 2 * Cr) / 16384;
        break;
    }
    case 2:
    case 3: {
        // Mode 3 is mode 2 on samples that carry extra low bits, so the shift must come before mid
        // is subtracted. With n = 8 and kernel 1, s is 4 and a c1 of 2048 becomes 128, which is
        // mid and so a Cb of 0.
        if (mode == 3) {
            int s = 0;
            if (kernel <= 2) {
                s = n == 8 ? 4 : (n == 10 ? 2 : 0);
            } else {
                s = n == 8 ? 2 : 0;
            }
            c0 >>= s;
            c1 >>= s;
            c2 >>= s;
        }
        const double Y = c0;
        const double Cb = s16(c1 - mid);
        const double Cr = s16(c2 - mid);
        // floor after adding 0.5 rounds halves upwards for negative values too. The results are
        // whole numbers, so the truncating cast in limit loses nothing, and the case returns
        // without the integer limits at the end.
        const double v0 = std::floor(0.5 + Y + 1.402 * Cr);
        const double v1 = std::floor(Y - 0.34413 * Cb - 0.71414 * Cr + 0.5);
        const double v2 = std::floor(1.772 * Cb + Y + 0.5);
        r0 = limit(v0, M);
        r1 = limit(v1, M);
        r2 = limit(v2, M);
        return;
    }
    case 4:
    case 9: {
        // Chroma is stored with M added in mode 4; mode 9 stores half that range and doubles it
        // here. With n = 8, a stored 255 means 0 in mode 4, and a stored 128 means 1 in mode 9.
        const int Cr = mode == 4 ? s16(c2 - M) : s16(2 * c2 - M);
        const int Cb = mode == 4 ? s16(c1 - M) : s16(2 * c1 - M);
        // The shift rounds down for negative sums, which division would not. For n = 8, mode 4 and
        // input (100, 265, 235), Cr is -20 and Cb 10, so -10 >> 2 is -3 and the result is (83,
        // 103, 113); -10 / 4 would give a G of 102.
        const int G = c0 - ((Cr + Cb) >> 2);
        r0 = G + Cr;
        r1 = G;
        r2 = G + Cb;
        break;
    }
    case 5:
        // The sums wrap modulo 2^n instead of being limited: with n = 8, c0 = 10 and c1 = 100 give
        // -145, which the mask turns into 111.
        r0 = (c0 + c1 - M) & M;
        r1 = c1;
        r2 = (c2 + c1 - M) & M;
        break;
    case 10:
    case 11: {
        const int Cg = mode == 10 ? s16(c2 - M) : s16(2 * c2 - M);
        const int Co = mode == 10 ? s16(c1 - M) : s16(2 * c1 - M);
        // The lifting steps are undone in a fixed order: r1 and r2 need t, and r0 needs the
        // finished r2. For n = 8, mode 10 and input (100, 265, 235), Cg is -20 and Co 10, so t is
        // 110 and the result is (115, 90, 105).
        const int t = s16(c0 - (Cg >> 1));
        r1 = t + Cg;
        r2 = t - (Co >> 1);
        r0 = r2 + Co;
        break;
    }
    default:
        fail("ERROR: Bitdepth not supported! (colortransform)");
    }
    r0 = limit(r0, M);
    r1 = limit(r1, M);
    r2 = limit(r2, M);
}

void colourTransform(image_memory& planes, int mode, int bitDepth, int kernel) {
    if (const char* name = transformName(mode)) {
        platform::debug_output(name);
    }
    // Checked before any plane is touched, so a refused mode leaves the planes as they were and
    // the default case of colourTransformPixel is not reached from a worker.
    if (!supportedMode(mode)) {
        fail("ERROR: Bitdepth not supported! (colortransform)");
    }
    const std::size_t n = static_cast<std::size_t>(planes.width()) * planes.height();
    std::int16_t* p0 = planes.plane(0);
    std::int16_t* p1 = planes.plane(1);
    std::int16_t* p2 = planes.plane(2);
    // Pixels are independent: parts of the planes run on the decoder's threads.
    const int threads = decodeThreads();
    const int parts = 4 * threads;
    parallelFor(parts, threads, [&](int k) {
        // A part ends where the next begins, so rounding neither skips nor repeats a pixel: 10
        // pixels in 4 parts split at 0, 2, 5, 7 and 10. With fewer pixels than parts, some parts
        // are empty.
        const std::size_t end = n * static_cast<std::size_t>(k + 1) / parts;
        for (std::size_t i = n * static_cast<std::size_t>(k) / parts; i < end; ++i) {
            int r0, r1, r2;
            colourTransformPixel(mode, bitDepth, kernel, p0[i], p1[i], p2[i], r0, r1, r2);
            p0[i] = static_cast<std::int16_t>(r0);
            p1[i] = static_cast<std::int16_t>(r1);
            p2[i] = static_cast<std::int16_t>(r2);
        }
    });
}

std::size_t outputSampleCount(const RvlMainHeader& h) {
    return static_cast<std::size_t>(h.components) * h.width * h.height;
}

namespace {

// A level-1 5/3 or Haar inverse along one line of the mosaic.
void mosaicLine(std::int32_t* p, long stride, int n, bool haar) {
    if (haar) {
        for (int i = 0; i + 1 < n; i += 2) {
            std::int32_t& lo = p[i * stride];
            std::int32_t& hi = p[(i + 1) * stride];
            // lo must be restored first, as hi is a difference from it: a stored pair (9, 3) gives
            // lo = 9 - 2 = 7, then hi = 3 + 7 = 10. With an odd n the last sample stays as it is.
            lo = lo - ((hi + 1) >> 1);
            hi = hi + lo;
        }
        return;
    }
    // A neighbour beyond either end is replaced by the one on the other side. writeBayer passes
    // even lengths only (2W and 2H), so the mirrored index stays inside the line.
    auto at = [&](int i, int mirror) {
        return (i < 0 || i >= n) ? p[mirror * stride] : p[i * stride];
    };
    for (int i = 0; i < n; i += 2) {
        p[i * stride] -= (at(i - 1, i + 1) + at(i + 1, i - 1) + 2) >> 2;
    }
    for (int j = 1; j < n; j += 2) {
        p[j * stride] += (at(j - 1, j + 1) + at(j + 1, j - 1) + 1) >> 1;
    }
}

void writeBayer(const RvlMainHeader& h, const image_memory& planes, std::uint8_t* out) {
    const int mode = h.bayerMode;
    const int W = h.width;
    const int H = h.height;
    int Wo = 0;
    int Ho = 0;
    switch (mode) {
    case 1:
    case 3:
    case 4:
        Wo = 2 * W;
        Ho = 2 * H;
        break;
    case 2:
        Wo = W;
        Ho = 2 * H;
        break;
    case 5:
        Wo = h.headerWidth;
        Ho = H;
        break;
    default:
        platform::debug_output("Bayermode not specified in Width-calculation\n");
        fail("Bayermode not specified in Width-calculation");
    }
    const int needed = (mode == 2 || mode == 5) ? 3 : 4;
    if (planes.components() < needed) {
        fail("Error: Bayer mode needs more components");
    }
    const int kind = h.colourMode == 6 ? 1 : (h.colourMode == 7 ? 2 : (h.colourMode == 8 ? 3 : 0));
    // no is the depth the mosaic is limited to. Modes 3 and 4 take two bits off, kinds 2 and 3
    // another two: a bitDepth of 16 in mode 3 with colour mode 7 gives no = 12 and top = 4095.
    int no = h.bitDepth;
    if (mode == 3 || mode == 4) {
        no -= 2;
    }
    if (kind == 2 || kind == 3) {
        no -= 2;
    }
    const int top = (1 << no) - 1;
    // 32 bits leave room for values outside the sample range until they are limited. Cells that no
    // component fills, such as the last column of mode 2 when W is odd, stay 0.
    std::vector<std::int32_t> m(static_cast<std::size_t>(Wo) * Ho, 0);
    auto at = [&](int x, int y) -> std::int32_t& {
        return m[static_cast<std::size_t>(y) * Wo + x];
    };
    auto c = [&](int comp, int x, int y) -> std::int32_t { return planes.at(comp, x, y); };

    if (mode == 1) {
        for (int j = 0; j < H; ++j) {
            for (int i = 0; i < W; ++i) {
                at(2 * i, 2 * j) = c(0, i, j);
                at(2 * i + 1, 2 * j + 1) = c(1, i, j);
                at(2 * i, 2 * j + 1) = c(2, i, j);
                at(2 * i + 1, 2 * j) = c(3, i, j);
            }
        }
    } else if (mode == 2) {
        // Component 0 has full width and fills one diagonal of each 2 x 2 cell, its even and odd
        // columns going to different rows; the half-width components 1 and 2 fill the other
        // diagonal. The phase selects which diagonal is which.
        const bool evenPhase = h.bayerPhase == 0 || h.bayerPhase == 2;
        for (int j = 0; j < H; ++j) {
            for (int i = 0; i < W / 2; ++i) {
                if (evenPhase) {
                    at(2 * i + 1, 2 * j) = c(0, 2 * i + 1, j);
                    at(2 * i, 2 * j + 1) = c(0, 2 * i, j);
                    at(2 * i, 2 * j) = c(1, i, j);
                    at(2 * i + 1, 2 * j + 1) = c(2, i, j);
                } else {
                    at(2 * i, 2 * j) = c(0, 2 * i, j);
                    at(2 * i + 1, 2 * j + 1) = c(0, 2 * i + 1, j);
                    at(2 * i + 1, 2 * j) = c(1, i, j);
                    at(2 * i, 2 * j + 1) = c(2, i, j);
                }
            }
        }
    } else if (mode == 3 || mode == 4) {
        // The inverse runs on signed values: this offset is removed before it and half the output
        // range is added after it. With bitDepth 12 and kind 0, no is 10, so 2048 comes off, 512
        // goes on and the result is limited to 1023.
        const std::int32_t offset = std::int32_t{1} << (no + 1);
        for (int j = 0; j < H; ++j) {
            for (int i = 0; i < W; ++i) {
                at(2 * i, 2 * j) = c(0, i, j) - offset;
                at(2 * i + 1, 2 * j) = c(1, i, j) - offset;
                at(2 * i, 2 * j + 1) = c(2, i, j) - offset;
                at(2 * i + 1, 2 * j + 1) = c(3, i, j) - offset;
            }
        }
        const bool haar = mode == 4;
        // Rows before columns: the integer steps round, so the other order could change low bits.
        for (int y = 0; y < Ho; ++y) {
            mosaicLine(&at(0, y), 1, Wo, haar);
        }
        for (int x = 0; x < Wo; ++x) {
            mosaicLine(&at(x, 0), Wo, Ho, haar);
        }
        if (haar) {
            const auto [lo, hi] = std::minmax_element(m.begin(), m.end());
            platform::debug_printf("max nach invHaar: %i\n", static_cast<int>(*hi));
            platform::debug_printf("min nach inv3Haar: %i\n", static_cast<int>(*lo));
        }
        const std::int32_t add = std::int32_t{1} << (no - 1);
        for (auto& v : m) {
            v = limit(v + add, top);
        }
    } else {
        // The three components lie side by side, each w3 columns wide. With width5 = 300, w3 is
        // 100 and x = 250 reads column 50 of component 2.
        const int w3 = h.width5 / 3;
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < Wo; ++x) {
                const int comp = x < w3 ? 0 : (x < 2 * w3 ? 1 : 2);
                at(x, y) = c(comp, x - comp * w3, y);
            }
        }
    }

    if (kind != 0) {
        for (int j = 0; j + 1 < Ho; j += 2) {
            for (int i = 0; i + 1 < Wo; i += 2) {
                int ex[4];
                int ey[4];
                const int X0 = i;
                const int X1 = i + 1;
                const int Y0 = j;
                const int Y1 = j + 1;
                // Entries 0 and 1 are the diagonal pair of the cell, 2 and 3 the other two
                // positions. Phases 0 and 2 share a diagonal and differ only in swapping entries 2
                // and 3, as do phase 1 and the default.
                switch (h.bayerPhase) {
                case 0:
                    ex[0] = X1, ey[0] = Y0, ex[1] = X0, ey[1] = Y1, ex[2] = X1, ey[2] = Y1,
                    ex[3] = X0, ey[3] = Y0;
                    break;
                case 1:
                    ex[0] = X0, ey[0] = Y0, ex[1] = X1, ey[1] = Y1, ex[2] = X0, ey[2] = Y1,
                    ex[3] = X1, ey[3] = Y0;
                    break;
                case 2:
                    ex[0] = X1, ey[0] = Y0, ex[1] = X0, ey[1] = Y1, ex[2] = X0, ey[2] = Y0,
                    ex[3] = X1, ey[3] = Y1;
                    break;
                default:
                    ex[0] = X0, ey[0] = Y0, ex[1] = X1, ey[1] = Y1, ex[2] = X1, ey[2] = Y0,
                    ex[3] = X0, ey[3] = Y1;
                    break;
                }
                std::int32_t e[4];
                for (int k = 0; k < 4; ++k) {
                    e[k] = at(ex[k], ey[k]);
                }
                if (kind == 2 || kind == 3) {
                    // e[1] is stored as a difference from e[0] with 1 << no added: for no = 10,
                    // 500 and 1030 give 506. Kind 3 leaves the sum unlimited, since the matrix
                    // below still works on it.
                    e[1] = e[1] + e[0] - (1 << no);
                    if (kind == 2) {
                        for (auto& v : e) {
                            v = limit(v, top);
                        }
                    }
                }
                if (kind == 1 || kind == 3) {
                    const double cc = 1 << (no - 1);
                    const double Cr = e[2] - cc;
                    const double Cb = e[3] - cc;
                    const double f = 0.714136155581812 * Cr;
                    const double g = 0.344135678165337 * Cb;
                    // The two weights add up to 1, so equal e[0] and e[1] pass through unchanged
                    // when the chroma is neutral, and G1 and G2 average to Yc - f - g.
                    const double G1 = 1.351788756388416 * e[0] - 0.351788756388416 * e[1] - f - g;
                    const double G2 = 1.351788756388416 * e[1] - 0.351788756388416 * e[0] - f - g;
                    const double Yc = (e[0] + e[1]) / 2.0;
                    const double B = Yc + 1.772000066073816 * Cb;
                    const double R = Yc + 1.401999588657339979 * Cr;
                    // The order crosses over: the position read as Cr receives B, and the one read
                    // as Cb receives R.
                    const double values[4] = {G1, G2, B, R};
                    for (int k = 0; k < 4; ++k) {
                        const double rounded = std::trunc(values[k] + 0.5);
                        e[k] = limit(rounded, top);
                    }
                }
                for (int k = 0; k < 4; ++k) {
                    at(ex[k], ey[k]) = e[k];
                }
            }
        }
    }
    for (std::size_t i = 0; i < m.size(); ++i) {
        putSample(out, i, m[i] & 0xFFFF);
    }
}

} // namespace

void writeOutput(const RvlMainHeader& h, const image_memory& planes, bool interleaved,
                 std::uint8_t* out) {
    const int W = h.width;
    const int H = h.height;
    const int C = h.components;
    // Bayer takes precedence over the half-rate layout, and neither of them looks at interleaved.
    if (h.bayerMode != 0) {
        writeBayer(h, planes, out);
        return;
    }
    if (h.componentFormat == 3) {
        // Two columns become four samples in the order 1, 0, 2, 0 by component, so a row of W = 4
        // yields 8 samples and components 1 and 2 are read at x / 2.
        std::size_t k = 0;
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; x += 2) {
                putSample(out, k++, planes.at(1, x / 2, y));
                putSample(out, k++, planes.at(0, x, y));
                putSample(out, k++, planes.at(2, x / 2, y));
                putSample(out, k++, planes.at(0, x + 1, y));
            }
        }
        return;
    }
    const std::size_t pixels = static_cast<std::size_t>(W) * H;
    // Parts of the image on the decoder's threads; this is also where the output's pages are
    // first touched.
    const int threads = decodeThreads();
    const int parts = 4 * threads;
    parallelFor(parts, threads, [&](int k) {
        const std::size_t from = pixels * static_cast<std::size_t>(k) / parts;
        const std::size_t to = pixels * static_cast<std::size_t>(k + 1) / parts;
        if (interleaved) {
            for (std::size_t i = from; i < to; ++i) {
                for (int c = 0; c < C; ++c) {
                    putSample(out, i * C + c, planes.plane(c)[i]);
                }
            }
            return;
        }
        for (int c = 0; c < C; ++c) {
            const std::int16_t* p = planes.plane(c);
            // Planes follow one another, 2 * pixels bytes each, so the same part of different
            // planes is written to separate ranges.
            std::uint8_t* o = out + 2 * pixels * c;
            std::size_t i = from;
#if defined(__SSE2__)
            // Eight samples at a time, each with its two bytes swapped: high byte first.
            for (; i + 8 <= to; i += 8) {
                // Parts can begin at any sample, hence the unaligned load and store. The right
                // shift has to be the logical one: an arithmetic shift would fill the swapped
                // word's upper half with sign bits for negative samples.
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 2 * i),
                                 _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)));
            }
#endif
            // Takes the up to seven samples left over by the vector loop, or the whole part
            // without SSE2.
            for (; i < to; ++i) {
                o[2 * i] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(p[i]) >> 8);
                o[2 * i + 1] = static_cast<std::uint8_t>(p[i] & 0xFF);
            }
        }
    });
}

} // namespace Velzora::RVL
