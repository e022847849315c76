// The exported pixel kernels: depth scaling into a new frame, and nearest-neighbour zoom views.
#include <algorithm>
#include <cmath>

#include "acquire/error.h"
#include "datatype.h"
#include "export_frame.h"
#include "frame_impl.h"
#include "pixel_kernels.h"

using orv3d::ClearErrorRecord;
using orv3d::IsFrame;
using orv3d::Ref;
using orv3d::SetErrorRecord;
using orv3d::core::Frame;
using orv3d::core::FramePlane;
using orv3d::core::PlaneView;
using orv3d::core::SampleType;

namespace {

// The view borrows the plane's base and table and owns neither, so the frame must outlive it and
// the table must not be resized meanwhile.
PlaneView ViewOf(const Frame& frame, const FramePlane& plane) {
    return PlaneView{plane.base, plane.vpa.data(), frame.width, frame.height};
}

// The source index of entry j of a zoomed table: the running single-precision sum, truncated,
// never past the last index (and never converted while out of the int range).
int ZoomIndex(float sum, int last) {
    // Written as a negated comparison so that a NaN also takes this branch; converting a NaN or an
    // out-of-range float to int is undefined. With last = 3, a sum of 2.9 gives 2, while 3.0 and
    // 7.5 both give 3.
    if (!(sum < static_cast<float>(last)))
        return last;
    return std::max(0, static_cast<int>(sum));
}

} // namespace

extern "C" {

// Scales each plane from an input range to an output range into a new frame of the same size and
// plane count. Until the end the new frame is held by a Ref, so every early return or exception
// frees it and leaves the caller's outputs unwritten.
int orv3d_frame_new_scale_depth(Frame* frame, int datatype, const double* in_min,
                                const double* in_max, const double* out_min, const double* out_max,
                                Frame** out, double* used_in_min, double* used_in_max,
                                orv3d_error* err) {
    if (!IsFrame(frame))
        return SetErrorRecord(err, -3, "Not a frame");
    try {
        Ref<Frame> dst =
            orv3d::core::NewOwnFrame(frame->width, frame->height, frame->dimension(), datatype);
        double omin, omax;
        // The output limits come as a pair: both given, or both null for the full range of the
        // target type. A single one is refused, unlike a single input limit, which is ignored
        // further down.
        if (out_min != nullptr && out_max != nullptr) {
            omin = *out_min;
            omax = *out_max;
        } else if (out_min == nullptr && out_max == nullptr) {
            std::tie(omin, omax) = orv3d::core::DataTypeRange(datatype);
        } else {
            return SetErrorRecord(err, -35, "Both input min/max have to be either set or zero");
        }
        if (!std::isfinite(omin) || !std::isfinite(omax))
            return SetErrorRecord(err, -35, "Invalid output range (%f, %f)", omin, omax);
        // If either input limit is missing, the other is ignored and the range is measured from
        // the pixels.
        const bool given = in_min != nullptr && in_max != nullptr;
        double imin = 0, imax = 0;
        if (given) {
            imin = *in_min;
            imax = *in_max;
            // Equal limits would leave an input range of zero width to scale from. Reversed limits
            // pass this check, as only equality is refused.
            if (!std::isfinite(imin) || !std::isfinite(imax) || imin == imax)
                return SetErrorRecord(err, -35, "Invalid input range (%f, %f)", imin, imax);
        }
        for (int i = 0; i < frame->dimension(); ++i) {
            const FramePlane& source = frame->planes[i];
            SampleType from, to;
            if (!orv3d::core::SampleTypeOf(source.datatype, from))
                throw orv3d::Error(-4, "Cannot process plane of data type: %s",
                                   orv3d::DataTypeText(source.datatype).c_str());
            const PlaneView src = ViewOf(*frame, source);
            // Measured afresh for every plane, so planes are scaled independently of each other.
            // The values left after the loop, and reported to the caller, are those of the last
            // plane.
            if (!given)
                std::tie(imin, imax) = orv3d::core::PlaneMinMax(from, src);
            const FramePlane& target = dst->planes[i];
            if (!orv3d::core::SampleTypeOf(target.datatype, to))
                throw orv3d::Error(-4, "Cannot process plane of data type: %i", target.datatype);
            orv3d::core::ScaleDepth(from, to, src, omin, omax, imin, imax, ViewOf(*dst, target));
        }
        if (used_in_min != nullptr)
            *used_in_min = imin;
        if (used_in_max != nullptr)
            *used_in_max = imax;
        *out = dst.detach();
        return ClearErrorRecord(err);
    } catch (const std::bad_alloc& e) {
        return orv3d::ReportBadAlloc(err, e);
    } catch (const orv3d::Error& e) {
        return orv3d::CopyErrorToRecord(e, err);
    } catch (...) {
        return orv3d::SetUnknownErrorRecord(err);
    }
}

// Makes a view without copying pixels: only the offset tables are new, while the base pointers and
// the buffer stay shared with the source, so later writes to the source's pixels show in the view.
int orv3d_frame_new_from_frame_with_zoom(Frame* frame, float zoom, Frame** out, orv3d_error* err) {
    if (!IsFrame(frame))
        return SetErrorRecord(err, -3, "Not a frame");
    // Zero and negative factors mean no zoom. A NaN fails this comparison and is caught by the
    // finite check below.
    if (zoom <= 0)
        zoom = 1;
    // A NaN or infinite factor, or one whose size leaves the int range, has no meaningful view.
    const float fw = static_cast<float>(frame->width) * zoom;
    const float fh = static_cast<float>(frame->height) * zoom;
    // This is 2^31, the first float too large for an int. The negated comparisons below also
    // refuse a NaN product, such as an infinite factor times a zero width.
    constexpr float kLimit = 2147483648.0f;
    if (!std::isfinite(zoom) || !(fw < kLimit) || !(fh < kLimit))
        return SetErrorRecord(err, -35, "Invalid zoom factor %f", static_cast<double>(zoom));
    try {
        const int width = static_cast<int>(fw);
        const int height = static_cast<int>(fh);
        // Distance in source pixels between neighbouring view pixels. Zoom 2 gives 0.5, so the
        // sums 0, 0.5, 1, 1.5 pick source indices 0, 0, 1, 1; zoom 0.5 gives 2 and picks 0, 2, 4.
        const float step = 1.0f / zoom;
        Ref<Frame> view = orv3d::core::NewView(*frame, width, height);
        view->planes.reserve(frame->planes.size());
        for (const FramePlane& source : frame->planes) {
            FramePlane plane;
            plane.base = source.base;
            plane.datatype = source.datatype;
            // Each entry holds a row offset and a column offset that are used independently, so
            // one table of the longer side serves both axes. In a 6 by 2 view, entries 2 to 5 have
            // only their column part filled, and the row part stays 0.
            plane.vpa.assign(static_cast<size_t>(std::max({0, width, height})), VpaEntry{0, 0});
            float s = 0;
            // Offsets are copied from the source's table rather than computed from a pitch, which
            // makes zooming an already zoomed view work as well.
            for (int j = 0; j < height; ++j, s += step)
                plane.vpa[j].row = source.vpa[ZoomIndex(s, frame->height - 1)].row;
            s = 0;
            for (int j = 0; j < width; ++j, s += step)
                plane.vpa[j].column = source.vpa[ZoomIndex(s, frame->width - 1)].column;
            view->planes.push_back(std::move(plane));
        }
        *out = view.detach();
        return ClearErrorRecord(err);
    } catch (const std::bad_alloc& e) {
        return orv3d::ReportBadAlloc(err, e);
    } catch (...) {
        return orv3d::SetUnknownErrorRecord(err);
    }
}

} // extern "C"
