#pragma once
// The decoders of the cameras' embedded peak data. Each call builds one PeakDecoder on the stack:
// it holds a reference to the frame for the call, checks the configuration against the frame
// and fixes line offsets, sample width and shifts before the loop over the points. Nothing is
// written to the output before every check has passed.
#include <cstdint>

#include "acquire/frame.h"
#include "vzxpeakfinder/peak_layout.h"
#include "vzxpeakfinder/vzxpeakfinder.h"

namespace orv3d::vzxpeakfinder {

// The instruction sets the point loops are built for: the target's baseline and AVX2. Both give
// the same values.
enum class DecodeLevel { Baseline, Avx2 };

// The fastest level this processor runs; every decoder uses it unless told otherwise.
DecodeLevel BestDecodeLevel();
bool DecodeLevelRuns(DecodeLevel level);

// Makes every decoder of the process use `level` from now on (tests hold each level against the
// plain reading); `level` must run here.
void UseDecodeLevel(DecodeLevel level);

enum class Routine { Profile, Quality, Width, LineScan, SubFrame };

class PeakDecoder {
public:
    // Runs the checks of the construction for `routine`; throws orv3d::Error.
    PeakDecoder(orv3d::core::Frame* frame, const VzxPeakFinderConfig& config, int32_t plane,
                Routine routine);
    ~PeakDecoder();
    PeakDecoder(const PeakDecoder&) = delete;
    PeakDecoder& operator=(const PeakDecoder&) = delete;

    void profile(float* out, int32_t length, int32_t peak) const;
    void quality(float* out, int32_t length, int32_t peak) const;
    void width(float* out, int32_t length, int32_t peak) const;
    void lineScan(uint16_t* out, int32_t length, int32_t peak) const;
    // A new frame handle: a view of the 2D image part.
    orv3d::core::Frame* subframe() const;

private:
    struct FrameReference {
        orv3d::core::Frame* frame = nullptr;
        ~FrameReference();
    };

    // Throws "Frame too small" when a line of `field` lies outside the frame.
    void checkLines(const layout::Field& field, int32_t peak) const;
    // The frame line of field line +k.
    int32_t absoluteLine(int32_t k, int32_t peak) const;
    const char* lineBase(int32_t k, int32_t peak) const;
    template <class T>
    void decodeValues(const layout::Field& field, float scale, T* out, int32_t length, int32_t peak,
                      bool clear_rest) const;

    FrameReference frame_;
    VzxPeakFinderConfig config_;
    const layout::Layout* layout_ = nullptr;
    const layout::ModelTraits* traits_ = nullptr;
    int32_t points_ = 0;
    int32_t start_ = 0;
    int32_t lines_ = 0; // D: frame lines in the direction of the peak lines
    int32_t bits_ = 8;
    int32_t datatype_ = 0;
    const char* base_ = nullptr;
    const VpaEntry* vpa_ = nullptr;
    // The byte step between the points of a peak line when the frame vouches that the plane's
    // tables are regular; 0 when they have to be checked.
    int64_t point_step_ = 0;
};

} // namespace orv3d::vzxpeakfinder
