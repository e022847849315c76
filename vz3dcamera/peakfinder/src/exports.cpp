// The exported functions of the peak finder. Each tests its handles first, runs its body in one
// try block and turns what it catches into the caller's record: an orv3d::Error is copied, an
// allocation failure gives -2, anything else -1 "Unknown error".
#include <new>
#include <typeinfo>

#include "acquire/error.h"
#include "camera_access.h"
#include "peak_decoder.h"
#include "peak_finder.h"
#include "port_config.h"
#include "vzxpeakfinder/peak_layout.h"
#include "vzxpeakfinder/vzxpeakfinder.h"

namespace orv3d::vzxpeakfinder {

// Tells whether a handle is a finder by the dynamic type of the object behind it, so null and
// objects of other RefCount types give false. The match is exact: a class derived from
// VzxPeakFinder would be refused too.
bool IsPeakFinder(const void* handle) noexcept {
    if (handle == nullptr)
        return false;
    try {
        // The cast from void* adjusts no address, so RefCount has to lie at the very start of a
        // finder for this to work.
        const auto* object = static_cast<const RefCount*>(handle);
        return typeid(*object) == typeid(VzxPeakFinder);
    } catch (...) {
        return false;
    }
}

namespace {

int NotAPeakFinder(orv3d_error* err) {
    return SetErrorRecord(err, -6, "Not a Peak Finder");
}

int ReportBadAlloc(orv3d_error* err, const std::bad_alloc& e) {
    return SetErrorRecord(err, -2, "Cannot allocate enough memory: %s", e.what());
}

// The shared sequence of the frame functions: finder test, frame test, then the decoder.
template <class Body>
int32_t FrameFunction(VzxPeakFinder* finder, core::Frame* frame, int32_t plane, Routine routine,
                      orv3d_error* err, Body body) {
    // The finder comes first because its config is read below; with both handles bad the caller
    // gets -6, not -3.
    if (!IsPeakFinder(finder))
        return NotAPeakFinder(err);
    // The frame's own error text is not wanted, hence the null record; the caller gets the -3 text
    // instead.
    if (orv3d_frame_check_validity(frame, nullptr) != 0)
        return SetErrorRecord(err, -3, "Not a Frame");
    try {
        // The constructor checks model, mode, resolution and frame size and takes a reference on
        // the frame. The decoder's destruction drops it on every way out of the block, also when
        // the body throws.
        const PeakDecoder decoder(frame, finder->config, plane, routine);
        body(decoder);
        return ClearErrorRecord(err);
    } catch (const Error& e) {
        // Keeps the code and text of the decoder, such as -39 for an F4 finder in mode 0.
        return CopyErrorToRecord(e, err);
    } catch (const std::bad_alloc& e) {
        return ReportBadAlloc(err, e);
    } catch (...) {
        return SetUnknownErrorRecord(err);
    }
}

} // namespace

} // namespace orv3d::vzxpeakfinder

using orv3d::Error;
using orv3d::vzxpeakfinder::CurrentCameraAccess;
using orv3d::vzxpeakfinder::FrameFunction;
using orv3d::vzxpeakfinder::IsPeakFinder;
using orv3d::vzxpeakfinder::NotAPeakFinder;
using orv3d::vzxpeakfinder::PeakDecoder;
using orv3d::vzxpeakfinder::ReadConfigFromPort;
using orv3d::vzxpeakfinder::ReportBadAlloc;
using orv3d::vzxpeakfinder::Routine;
using orv3d::vzxpeakfinder::VzxPeakFinder;

// No field is tested here: a model outside 0..5 or a resolution outside 0..2 is refused by the
// decoding calls. When the allocation throws, *out stays unwritten.
int32_t orv3d_vzx_peak_finder_new_with_parameters(const VzxPeakFinderConfig* config,
                                                  VzxPeakFinder** out, orv3d_error* err) {
    try {
        *out = new VzxPeakFinder(*config);
        return orv3d::ClearErrorRecord(err);
    } catch (const std::bad_alloc& e) {
        return ReportBadAlloc(err, e);
    } catch (...) {
        return orv3d::SetUnknownErrorRecord(err);
    }
}

int32_t orv3d_vzx_peak_finder_new_with_port(int32_t port, VzxPeakFinder** out, orv3d_error* err) {
    try {
        // The port is read before anything is allocated, so a failed read leaves no finder behind
        // and *out as it was.
        const VzxPeakFinderConfig config = ReadConfigFromPort(CurrentCameraAccess(), port);
        *out = new VzxPeakFinder(config);
        return orv3d::ClearErrorRecord(err);
    } catch (const Error& e) {
        return orv3d::CopyErrorToRecord(e, err);
    } catch (const std::bad_alloc& e) {
        return ReportBadAlloc(err, e);
    } catch (...) {
        return orv3d::SetUnknownErrorRecord(err);
    }
}

int32_t orv3d_vzx_peak_finder_set_up_from_port(VzxPeakFinder* finder, int32_t port,
                                               orv3d_error* err) {
    if (!IsPeakFinder(finder))
        return NotAPeakFinder(err);
    try {
        // Read into a separate record so that a failed read leaves the finder as it was.
        const VzxPeakFinderConfig config = ReadConfigFromPort(CurrentCameraAccess(), port);
        // Only the configuration changes; the handle and its references stay, and later decoding
        // calls use the new layout.
        finder->config = config;
        return orv3d::ClearErrorRecord(err);
    } catch (const Error& e) {
        return orv3d::CopyErrorToRecord(e, err);
    } catch (const std::bad_alloc& e) {
        return ReportBadAlloc(err, e);
    } catch (...) {
        return orv3d::SetUnknownErrorRecord(err);
    }
}

int32_t orv3d_vzx_peak_finder_check_validity(const void* handle, orv3d_error* err) {
    if (!IsPeakFinder(handle))
        return NotAPeakFinder(err);
    return orv3d::ClearErrorRecord(err);
}

int32_t orv3d_vzx_peak_finder_share(VzxPeakFinder* finder, orv3d_error* err) {
    if (!IsPeakFinder(finder))
        return NotAPeakFinder(err);
    // The result is a count and not a status, so callers must test for a negative value, not for
    // non-zero.
    const int32_t count = finder->addReference();
    orv3d::ClearErrorRecord(err);
    return count;
}

int32_t orv3d_vzx_peak_finder_release(VzxPeakFinder* finder) {
    if (!IsPeakFinder(finder))
        return -6;
    // The count is passed on directly because the finder may no longer exist after this call.
    return finder->dropReference();
}

int32_t orv3d_vzx_peak_finder_get_config(VzxPeakFinder* finder, VzxPeakFinderConfig* out,
                                         orv3d_error* err) {
    if (!IsPeakFinder(finder))
        return NotAPeakFinder(err);
    *out = finder->config;
    return orv3d::ClearErrorRecord(err);
}

// Gives the configured length, not that of a frame: with width 1280 and height 200 it is 200 on
// F2, whose points are rows, and 1280 elsewhere. A smaller frame yields fewer points and the
// decoder zeroes the rest.
int32_t orv3d_vzx_peak_finder_get_profile_length(VzxPeakFinder* finder, int32_t* length,
                                                 orv3d_error* err) {
    using namespace orv3d::vzxpeakfinder::layout;
    if (!IsPeakFinder(finder))
        return NotAPeakFinder(err);
    const VzxPeakFinderConfig& config = finder->config;
    // The unsigned comparison refuses negative models as well: -1 becomes 4294967295, which is
    // above 5. *length is then left alone.
    if (static_cast<uint32_t>(config.model) >= static_cast<uint32_t>(kModelCount))
        return orv3d::SetErrorRecord(err, -1, "Unknown camera model in config: %i ", config.model);
    *length = config.model == kF2 ? config.height : config.width;
    return orv3d::ClearErrorRecord(err);
}

// On a 16-bit F3 plane at 10 bits, samples 0x048 and 0x0D0 shift right by 2 to 0x12 and 0x34; the
// word 0x1234 is 4660, and 4660 / 64 gives 72.8125.
int32_t orv3d_vzx_peak_finder_get_profile(VzxPeakFinder* finder, orv3d::core::Frame* frame,
                                          int32_t plane, float* out, int32_t length, int32_t peak,
                                          orv3d_error* err) {
    return FrameFunction(finder, frame, plane, Routine::Profile, err,
                         [&](const PeakDecoder& d) { d.profile(out, length, peak); });
}

// A layout without quality, such as F7 format 2, succeeds and fills the array with zeros. On F3
// the data byte 0xA7 gives 10 in format 0, which keeps the high nibble, and 167 in other formats.
int32_t orv3d_vzx_peak_finder_get_quality(VzxPeakFinder* finder, orv3d::core::Frame* frame,
                                          int32_t plane, float* out, int32_t length, int32_t peak,
                                          orv3d_error* err) {
    return FrameFunction(finder, frame, plane, Routine::Quality, err,
                         [&](const PeakDecoder& d) { d.quality(out, length, peak); });
}

// F2 scales its raw byte by 0.25, so 10 gives 2.5; F3 format 0 keeps the low six bits, so 0xC5
// gives 5.
int32_t orv3d_vzx_peak_finder_get_width(VzxPeakFinder* finder, orv3d::core::Frame* frame,
                                        int32_t plane, float* out, int32_t length, int32_t peak,
                                        orv3d_error* err) {
    return FrameFunction(finder, frame, plane, Routine::Width, err,
                         [&](const PeakDecoder& d) { d.width(out, length, peak); });
}

// Unlike quality and width, a missing line scan is an error: F2 and F3 fail with -1 in the
// decoder's constructor. Samples come out unshifted, so 10-bit data on a 16-bit plane stays
// 10-bit.
int32_t orv3d_vzx_peak_finder_get_linescan(VzxPeakFinder* finder, orv3d::core::Frame* frame,
                                           int32_t plane, uint16_t* out, int32_t length,
                                           int32_t peak, orv3d_error* err) {
    return FrameFunction(finder, frame, plane, Routine::LineScan, err,
                         [&](const PeakDecoder& d) { d.lineScan(out, length, peak); });
}

// Needs mode 1; in mode 2 the decoder is built but subframe() throws. For F3 with 1280 points and
// first peak row 200 the area ends at column 1279 and row 199, just before the peak data. *out is
// written only on success.
int32_t orv3d_vzx_peak_finder_get_subframe(VzxPeakFinder* finder, orv3d::core::Frame* frame,
                                           int32_t plane, orv3d::core::Frame** out,
                                           orv3d_error* err) {
    return FrameFunction(finder, frame, plane, Routine::SubFrame, err,
                         [&](const PeakDecoder& d) { *out = d.subframe(); });
}
