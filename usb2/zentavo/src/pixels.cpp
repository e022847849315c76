#include "pixels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

void rgb24ToRgb32(const uint8_t* src, uint8_t* dst, int w, int h) {
    const size_t n = size_t(w) * size_t(h);
    for (size_t i = 0; i < n; ++i) {
        dst[4 * i] = src[3 * i];
        dst[4 * i + 1] = src[3 * i + 1];
        dst[4 * i + 2] = src[3 * i + 2];
    }
}

void rgb32ToRgb24(const uint8_t* src, uint8_t* dst, int w, int h) {
    const size_t n = size_t(w) * size_t(h);
    for (size_t i = 0; i < n; ++i) {
        dst[3 * i] = src[4 * i];
        dst[3 * i + 1] = src[4 * i + 1];
        dst[3 * i + 2] = src[4 * i + 2];
    }
}

void firstByteOf32(const uint8_t* src, uint8_t* dst, int w, int h) {
    const size_t n = size_t(w) * size_t(h);
    for (size_t i = 0; i < n; ++i)
        dst[i] = src[4 * i];
}

void shift16To8(const uint16_t* src, uint8_t* dst, int w, int h, int shift) {
    const size_t n = size_t(w) * size_t(h);
    for (size_t i = 0; i < n; ++i)
        dst[i] = static_cast<uint8_t>(src[i] >> shift);
}

void toBottomUp0(const uint8_t* src, uint8_t* dst, int w, int h) {
    for (int r = 0; r < h; ++r)
        std::memcpy(dst + size_t(r) * w, src + size_t(h - 1 - r) * w, size_t(w));
}

// The quarter turns go in tiles, so that reads and writes both stay in the cache.
constexpr int kTile = 64;

void toBottomUp90(const uint8_t* src, uint8_t* dst, int w, int h) {
    for (int y0 = 0; y0 < h; y0 += kTile)
        for (int x0 = 0; x0 < w; x0 += kTile) {
            const int y1 = std::min(y0 + kTile, h), x1 = std::min(x0 + kTile, w);
            for (int x = x0; x < x1; ++x) {
                uint8_t* out = dst + size_t(w - 1 - x) * h + (h - 1);
                for (int y = y0; y < y1; ++y)
                    out[-y] = src[size_t(y) * w + x];
            }
        }
}

void toBottomUp180(const uint8_t* src, uint8_t* dst, int w, int h) {
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = src + size_t(y) * w;
        uint8_t* out = dst + size_t(y) * w;
        for (int x = 0; x < w; ++x)
            out[x] = row[w - 1 - x];
    }
}

void toBottomUp270(const uint8_t* src, uint8_t* dst, int w, int h) {
    for (int y0 = 0; y0 < h; y0 += kTile)
        for (int x0 = 0; x0 < w; x0 += kTile) {
            const int y1 = std::min(y0 + kTile, h), x1 = std::min(x0 + kTile, w);
            for (int x = x0; x < x1; ++x) {
                uint8_t* out = dst + size_t(x) * h;
                for (int y = y0; y < y1; ++y)
                    out[y] = src[size_t(y) * w + x];
            }
        }
}

void burnStampBottomUp(const uint8_t* mask, int mw, int mh, uint8_t* frame, int fw, int fh) {
    if (fw < mw || fh < mh)
        return;
    for (int j = 0; j < mh; ++j)
        for (int i = 0; i < mw; ++i)
            if (mask[size_t(j) * mw + i] == 255)
                frame[size_t(j + 1) * fw - mw + i] = 255;
}

void burnStamp8(const uint8_t* mask, int mw, int mh, uint8_t* picture, int fw, int fh) {
    if (fw < mw || fh < mh)
        return;
    for (int j = 0; j < mh; ++j)
        for (int i = 0; i < mw; ++i)
            if (mask[size_t(j) * mw + i] == 255)
                picture[size_t(fh - mh + j) * fw + fw - mw + i] = 255;
}

void burnStamp32(const uint8_t* mask, int mw, int mh, uint8_t* picture, int fw, int fh) {
    if (fw < mw || fh < mh)
        return;
    for (int j = 0; j < mh; ++j)
        for (int i = 0; i < 4 * mw; ++i)
            if (mask[size_t(j) * 4 * mw + i] == 255)
                picture[(size_t(fh - mh + j) * fw + fw - mw) * 4 + i] = 255;
}

void replicatePixels(const uint32_t* src, uint32_t* dst, int w, int h, int z) {
    const size_t W = size_t(w) * z;
    for (int y = 0; y < h; ++y) {
        uint32_t* first = dst + size_t(y) * z * W;
        const uint32_t* row = src + size_t(y) * w;
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < z; ++k)
                first[size_t(x) * z + k] = row[x];
        for (int k = 1; k < z; ++k)
            std::memcpy(first + k * W, first, W * sizeof(uint32_t));
    }
}

double roiMeanDifference(const uint8_t* reference, const uint8_t* current, int w, int h, int x,
                         int y, int rw, int rh) {
    if (h < y + rh || w < x + rw || rw * rh <= 0 || x < 0 || y < 0)
        return -1;
    uint64_t sum = 0;
    for (int r = 0; r < rh; ++r) {
        const uint8_t* a = reference + size_t(h - 1 - y - r) * w + x;
        const uint8_t* b = current + size_t(h - 1 - y - r) * w + x;
        uint32_t row = 0; // a row of at most 2^24 pixels fits
        for (int c = 0; c < rw; ++c)
            row += uint32_t(a[c] > b[c] ? a[c] - b[c] : b[c] - a[c]);
        sum += row;
    }
    return double(sum) / (double(rw) * rh);
}

void countHistogram(const uint8_t* data, int w, int h, uint32_t* counters, int channel) {
    const size_t n = size_t(w) * size_t(h);
    if (channel == 3) {
        // Four partial tables keep successive equal values from waiting on each other.
        uint32_t part[4][256] = {};
        size_t i = 0;
        for (; i + 4 <= n; i += 4) {
            ++part[0][data[i]];
            ++part[1][data[i + 1]];
            ++part[2][data[i + 2]];
            ++part[3][data[i + 3]];
        }
        for (; i < n; ++i)
            ++part[0][data[i]];
        for (int v = 0; v < 256; ++v)
            counters[v] += part[0][v] + part[1][v] + part[2][v] + part[3][v];
        return;
    }
    const int byte = 2 - channel;
    if (byte < 0 || byte > 2)
        return;
    for (size_t i = 0; i < n; ++i)
        ++counters[data[3 * i + byte]];
}
