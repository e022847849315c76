#pragma once
// Picture conversions of the viewer: display rendering, AVI frames, saved sequences, magnifier
// and histogram. Pixel (x, y) of a source picture is byte y * w + x (rows without gaps; three or
// four bytes per pixel where said). All buffers belong to the caller.
#include <cstdint>

void rgb24ToRgb32(const uint8_t* src, uint8_t* dst, int w, int h);
void rgb32ToRgb24(const uint8_t* src, uint8_t* dst, int w, int h);
void firstByteOf32(const uint8_t* src, uint8_t* dst, int w, int h);
void shift16To8(const uint16_t* src, uint8_t* dst, int w, int h, int shift);
// Bottom-up 8-bit frames, as the AVI stream stores them, in the four rotations.
void toBottomUp0(const uint8_t* src, uint8_t* dst, int w, int h);
void toBottomUp90(const uint8_t* src, uint8_t* dst, int w, int h);
void toBottomUp180(const uint8_t* src, uint8_t* dst, int w, int h);
void toBottomUp270(const uint8_t* src, uint8_t* dst, int w, int h);
// Stamps: every mask byte of 255 sets the picture byte under it, the mask at the bottom-right
// corner; nothing when the picture is narrower or lower than the mask.
void burnStampBottomUp(const uint8_t* mask, int mw, int mh, uint8_t* frame, int fw, int fh);
void burnStamp8(const uint8_t* mask, int mw, int mh, uint8_t* picture, int fw, int fh);
void burnStamp32(const uint8_t* mask, int mw, int mh, uint8_t* picture, int fw, int fh);
// 32-bit pixels enlarged z times by replication.
void replicatePixels(const uint32_t* src, uint32_t* dst, int w, int h, int z);
// Mean absolute difference over a region whose rows count from the picture's bottom; -1 when
// the region is empty or leaves the picture.
double roiMeanDifference(const uint8_t* reference, const uint8_t* current, int w, int h, int x,
                         int y, int rw, int rh);
// Adds each pixel's value to `counters`: channel 0, 1, 2 bytes 2, 1, 0 of 3-byte pixels; 3 every
// byte of 1-byte pixels.
void countHistogram(const uint8_t* data, int w, int h, uint32_t* counters, int channel);
