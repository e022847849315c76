// Frames: creation, views, copies, transposition, getters and reference counting.
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "acquire/error.h"
#include "acquire/frame_grabber.h"
#include "datatype.h"
#include "export_frame.h"
#include "frame_impl.h"
#include "image_alloc.h"
#include "plane_copy.h"

namespace {

// Offsets wrap instead of overflowing: foreign steps are not tested.
int64_t Offset(int64_t index, int64_t step) {
    // The product is taken in unsigned arithmetic, which wraps modulo 2^64 where a signed multiply
    // would be undefined, and the cast back restores the sign. Negative steps therefore work:
    // index 2 with step -640 gives -1280, which bottom-up images rely on.
    return static_cast<int64_t>(static_cast<uint64_t>(index) * static_cast<uint64_t>(step));
}

// The deleter of a foreign buffer: the caller's release callback with its context.
struct ForeignRelease {
    // May be null, in which case the buffer stays the caller's business and nothing runs when the
    // last owner goes.
    orv3d_frame_release_fn release;
    void* context;
    // The shared pointer that holds this deleter calls it once, when its last owner lets go, and
    // does so even for a null data pointer. As it is noexcept, a callback that throws ends the
    // program.
    void operator()(void* data) const noexcept {
        if (release != nullptr)
            release(data, context);
    }
};

} // namespace

namespace orv3d::core {

Frame::~Frame() {
    // The buffer goes before the grabber reference. If this frame is the last owner, the reset
    // runs the buffer's deleter, possibly a foreign callback, while the frame still holds its
    // grabber.
    buffer.reset();
    planes.clear();
    if (grabber != nullptr)
        orv3d_frame_grabber_release(grabber);
}

void Frame::setGrabber(FrameGrabber* g) noexcept {
    // A second call replaces the grabber of the first and drops that reference, so a frame never
    // holds more than one.
    if (!IsFrameGrabber(g))
        g = nullptr;
    else
        orv3d_frame_grabber_share(g, nullptr);
    // The new grabber has been shared above before the old one is released here. Setting the same
    // grabber again thus cannot drop its count to zero in between. A handle that is not a grabber
    // simply clears the field.
    FrameGrabber* old = grabber;
    grabber = g;
    if (old != nullptr)
        orv3d_frame_grabber_release(old);
}

// Builds the offset table of one plane. A single table serves both axes: entry i holds the column
// offset of x = i and the row offset of y = i. For width 4, height 2, column step 1 and row step
// 16 it has four entries: entry 1 is column 1, row 16, and entries 2 and 3 keep row 0.
FramePlane MakePlane(char* base, int32_t datatype, int width, int height, int64_t column_step,
                     int64_t row_step) {
    FramePlane plane;
    plane.base = base;
    plane.datatype = datatype;
    // Sized by the longer axis so that transposing can swap the two halves of each entry without
    // resizing. The 0 keeps negative dimensions from turning into a huge size.
    plane.vpa.assign(static_cast<size_t>(std::max({0, width, height})), VpaEntry{0, 0});
    for (int y = 0; y < height; ++y)
        plane.vpa[y].row = Offset(y, row_step);
    for (int x = 0; x < width; ++x)
        plane.vpa[x].column = Offset(x, column_step);
    // Both axes were just filled as straight lines through zero, so the steps describe the table
    // completely and RegularPlaneSteps may hand them out.
    plane.regular = true;
    plane.steps = PlaneSteps{0, column_step, 0, row_step};
    return plane;
}

// Allocates one block for all planes, stacked one below the other, and gives the frame its only
// ownership. With a height of 480 and a pitch of 640, plane 2 starts at byte 2 * 480 * 640 =
// 614400.
Ref<Frame> NewOwnFrame(int width, int height, int planes, int32_t datatype) {
    const int64_t bytes = DataTypeBytes(datatype);
    // The factors are widened to 64 bits before multiplying, so large dimensions do not overflow
    // int on the way to the allocator.
    const ImageBlock block = AllocateImage(int64_t{width} * bytes, int64_t{height} * planes, 1);
    std::shared_ptr<void> buffer(block.data, FreeImageBlock); // frees the block if it throws
    Ref<Frame> frame(new Frame);
    frame->buffer = std::move(buffer);
    frame->width = width;
    frame->height = height;
    frame->planes.reserve(static_cast<size_t>(planes));
    char* data = static_cast<char*>(block.data);
    for (int p = 0; p < planes; ++p)
        frame->planes.push_back(MakePlane(data + int64_t{p} * height * block.pitch, datatype, width,
                                          height, bytes, block.pitch));
    return frame;
}

// Makes a frame that shares the source's buffer and takes its own grabber reference, so the pixels
// outlive the source handle. The planes are left empty: the caller has to add them.
Ref<Frame> NewView(const Frame& source, int width, int height) {
    Ref<Frame> view(new Frame);
    view->buffer = source.buffer;
    view->width = width;
    view->height = height;
    view->setGrabber(source.grabber);
    return view;
}

// Makes a deep copy in the layout of NewOwnFrame, whatever steps or order the source has. The
// grabber reference is not carried over.
Ref<Frame> CopyFrame(const Frame& source) {
    // Plane 0 supplies the data type of the copy, so a frame without planes has to stop here. The
    // exported callers have no clause for this exception type and report it as an unknown error.
    if (source.planes.empty())
        throw std::logic_error("frame without planes");
    const int32_t type = source.planes[0].datatype;
    for (int p = 1; p < source.dimension(); ++p)
        if (source.planes[p].datatype != type)
            throw Error(-4,
                        "The data types of the frame should be all equal. The plane %i has type "
                        "%i, while plane 0 has type %i",
                        p, source.planes[p].datatype, type);
    Ref<Frame> copy = NewOwnFrame(source.width, source.height, source.dimension(), type);
    const int64_t bytes = DataTypeBytes(type);
    // Every plane of the new frame was made with the pitch of the one block, so plane 0 speaks for
    // all of them.
    const int64_t pitch = copy->planes[0].steps.row_step;
    for (int p = 0; p < source.dimension(); ++p)
        CopyPlaneCompact(source.planes[p], source.width, source.height, bytes, copy->planes[p].base,
                         pitch);
    return copy;
}

} // namespace orv3d::core

using orv3d::ClearErrorRecord;
using orv3d::CopyErrorToRecord;
using orv3d::IsFrame;
using orv3d::Ref;
using orv3d::ReportBadAlloc;
using orv3d::SetErrorRecord;
using orv3d::SetUnknownErrorRecord;
using orv3d::core::Frame;
using orv3d::core::FramePlane;

namespace orv3d {

bool IsFrame(const void* handle) {
    return IsExactly<core::Frame>(handle);
}

// Writes the steps only when it returns true. It returns false for a handle that is not a frame, a
// plane out of range, or a plane whose table is not a straight line, and the caller then has to go
// through the table.
bool RegularPlaneSteps(const core::Frame* frame, int plane, PlaneSteps* steps) {
    if (!IsFrame(frame) || plane < 0 || plane >= frame->dimension())
        return false;
    const FramePlane& p = frame->planes[static_cast<size_t>(plane)];
    if (!p.regular)
        return false;
    *steps = p.steps;
    return true;
}

} // namespace orv3d

namespace {

int NotAFrame(orv3d_error* err) {
    return SetErrorRecord(err, -3, "Not a frame");
}

} // namespace

extern "C" {

int orv3d_frame_new(int width, int height, int planes, Frame** out, orv3d_error* err) {
    return orv3d_frame_new_with_datatype(width, height, planes, ORV3D_DATATYPE_UINT8, out, err);
}

int orv3d_frame_new_with_datatype(int width, int height, int planes, int datatype, Frame** out,
                                  orv3d_error* err) {
    // The output handle is written only after everything that can throw has succeeded. Detaching
    // hands the reference to the caller, who gives it back with orv3d_frame_release.
    try {
        Ref<Frame> frame = orv3d::core::NewOwnFrame(width, height, planes, datatype);
        *out = frame.detach();
        return ClearErrorRecord(err);
    } catch (const std::bad_alloc& e) {
        return ReportBadAlloc(err, e);
    } catch (...) {
        return SetUnknownErrorRecord(err);
    }
}

// Wraps memory of the caller without copying it. The steps are in bytes and may be negative, and
// the buffer size is not known here, so the caller answers for every address that they produce.
int orv3d_frame_new_from_pointer(void* data, int width, int height, int planes, int datatype,
                                 int64_t column_step, int64_t row_step, int64_t plane_step,
                                 const int* plane_order, orv3d_frame_release_fn release,
                                 void* context, Frame** out, orv3d_error* err) {
    try {
        // The frame object comes first: when it cannot be made, the callback is not called.
        Ref<Frame> frame(new Frame);
        // When the shared owner cannot be made, it calls the release callback before throwing.
        frame->buffer = std::shared_ptr<void>(data, ForeignRelease{release, context});
        frame->width = width;
        frame->height = height;
        // From here on the frame owns the buffer, so an exception in the rest of the block
        // destroys the frame and thereby calls the release callback. Zero or negative plane counts
        // give a frame without planes.
        frame->planes.reserve(static_cast<size_t>(std::max(planes, 0)));
        for (int i = 0; i < planes; ++i) {
            // The order lists, for each plane of the frame, its position in memory. Interleaved
            // blue-green-red pixels with column step 3, plane step 1 and order 2, 1, 0 give a
            // frame whose plane 0 starts at byte 2, the red sample.
            const int k = plane_order != nullptr ? plane_order[i] : i;
            char* base = static_cast<char*>(data) + Offset(k, plane_step);
            frame->planes.push_back(
                orv3d::core::MakePlane(base, datatype, width, height, column_step, row_step));
        }
        *out = frame.detach();
        return ClearErrorRecord(err);
    } catch (const std::bad_alloc& e) {
        return ReportBadAlloc(err, e);
    } catch (...) {
        return SetUnknownErrorRecord(err);
    }
}

// The area holds the first and last point, both inclusive, as x0, y0, x1, y1. The first point must
// lie inside the frame; the last is clipped to it.
int orv3d_frame_new_subframe(Frame* frame, int32_t area[4], Frame** out, orv3d_error* err) {
    if (!IsFrame(frame))
        return NotAFrame(err);
    const int x0 = area[0];
    const int y0 = area[1];
    if (x0 < 0 || x0 >= frame->width || y0 < 0 || y0 >= frame->height)
        return SetErrorRecord(err, -10,
                              "First area point (%i, %i) out of boundaries (0, 0, %i, %i)", x0, y0,
                              frame->width - 1, frame->height - 1);
    // The clipped values go back into the caller's array, also when the check below fails. In a
    // 640 x 480 frame the area 600, 400, 700, 500 becomes 600, 400, 639, 479 and yields a view of
    // 40 x 80.
    area[2] = std::min(area[2], frame->width - 1);
    area[3] = std::min(area[3], frame->height - 1);
    const int x1 = area[2];
    const int y1 = area[3];
    if (x1 < x0 || y1 < y0)
        return SetErrorRecord(err, -10,
                              "Second area point (%i, %i) is at the top or right of the first "
                              "point (%i, %i)",
                              x1, y1, x0, y0);
    try {
        const int width = x1 - x0 + 1;
        const int height = y1 - y0 + 1;
        Ref<Frame> view = orv3d::core::NewView(*frame, width, height);
        view->planes.reserve(frame->planes.size());
        for (const FramePlane& source : frame->planes) {
            FramePlane plane;
            // The base stays that of the source and the shift lives in the table entries. Those
            // are offsets from this base, so a subframe of a subframe works the same way.
            plane.base = source.base;
            plane.datatype = source.datatype;
            plane.vpa.assign(static_cast<size_t>(std::max(width, height)), VpaEntry{0, 0});
            for (int i = 0; i < height; ++i)
                plane.vpa[i].row = source.vpa[y0 + i].row;
            for (int i = 0; i < width; ++i)
                plane.vpa[i].column = source.vpa[x0 + i].column;
            // A window of a straight line is a straight line from the window's first entry.
            plane.regular = source.regular;
            // The origins come from the first entries of the new table, which exist because width
            // and height are at least 1 here. The steps between entries are unchanged by the
            // window.
            plane.steps = orv3d::PlaneSteps{plane.vpa[0].column, source.steps.column_step,
                                            plane.vpa[0].row, source.steps.row_step};
            view->planes.push_back(std::move(plane));
        }
        *out = view.detach();
        return ClearErrorRecord(err);
    } catch (const std::bad_alloc& e) {
        return ReportBadAlloc(err, e);
    } catch (...) {
        return SetUnknownErrorRecord(err);
    }
}

int orv3d_frame_new_from_frameplane(Frame* frame, int plane, Frame** out, orv3d_error* err) {
    if (!IsFrame(frame))
        return NotAFrame(err);
    if (plane < 0 || plane >= frame->dimension())
        return SetErrorRecord(err, -35, "Plane does not exist in the source Frame");
    try {
        Ref<Frame> view = orv3d::core::NewView(*frame, frame->width, frame->height);
        // Copies the plane's description with its offset table, not its pixels: both frames read
        // the same memory, but transposing one leaves the other as it is.
        view->planes.push_back(frame->planes[plane]);
        *out = view.detach();
        return ClearErrorRecord(err);
    } catch (const std::bad_alloc& e) {
        return ReportBadAlloc(err, e);
    } catch (...) {
        return SetUnknownErrorRecord(err);
    }
}

int orv3d_frame_new_copy_from_frame(Frame* frame, Frame** out, orv3d_error* err) {
    if (!IsFrame(frame))
        return NotAFrame(err);
    try {
        Ref<Frame> copy = orv3d::core::CopyFrame(*frame);
        *out = copy.detach();
        return ClearErrorRecord(err);
    } catch (const orv3d::Error& e) {
        return CopyErrorToRecord(e, err);
    } catch (const std::bad_alloc& e) {
        return ReportBadAlloc(err, e);
    } catch (...) {
        return SetUnknownErrorRecord(err);
    }
}

// Transposes in place without moving a pixel: swapping the halves of each entry makes (x, y) read
// what (y, x) read before. All holders of this handle see the change, while views keep their own
// tables.
int orv3d_frame_transpose(Frame* frame, orv3d_error* err) {
    if (!IsFrame(frame))
        return NotAFrame(err);
    for (FramePlane& plane : frame->planes) {
        for (VpaEntry& entry : plane.vpa)
            std::swap(entry.column, entry.row);
        // The steps have to follow the table, or RegularPlaneSteps would describe the old
        // orientation.
        std::swap(plane.steps.column_origin, plane.steps.row_origin);
        std::swap(plane.steps.column_step, plane.steps.row_step);
    }
    std::swap(frame->width, frame->height);
    return ClearErrorRecord(err);
}

int orv3d_frame_set_fg_reference(Frame* frame, orv3d::core::FrameGrabber* grabber,
                                 orv3d_error* err) {
    if (!IsFrame(frame))
        return NotAFrame(err);
    try {
        // A handle that is not a grabber removes the current reference, and the call still
        // succeeds.
        frame->setGrabber(grabber);
        return ClearErrorRecord(err);
    } catch (const orv3d::Error& e) {
        return CopyErrorToRecord(e, err);
    } catch (const std::bad_alloc& e) {
        return ReportBadAlloc(err, e);
    } catch (...) {
        return SetUnknownErrorRecord(err);
    }
}

int orv3d_frame_get_width(Frame* frame, orv3d_error* err) {
    if (!IsFrame(frame))
        return NotAFrame(err);
    ClearErrorRecord(err);
    return frame->width;
}

int orv3d_frame_get_height(Frame* frame, orv3d_error* err) {
    if (!IsFrame(frame))
        return NotAFrame(err);
    ClearErrorRecord(err);
    return frame->height;
}

int orv3d_frame_get_dimension(Frame* frame, orv3d_error* err) {
    if (!IsFrame(frame))
        return NotAFrame(err);
    ClearErrorRecord(err);
    return frame->dimension();
}

int orv3d_frame_get_data_type(Frame* frame, int plane, orv3d_error* err) {
    if (!IsFrame(frame))
        return NotAFrame(err);
    try {
        // A negative plane becomes a huge index in the cast, so the bounds check of at() catches
        // it along with planes that are too high.
        const int32_t type = frame->planes.at(static_cast<size_t>(plane)).datatype;
        ClearErrorRecord(err);
        return type;
    } catch (const std::out_of_range&) {
        return SetErrorRecord(err, -4, "Plane out of range");
    } catch (...) {
        return SetUnknownErrorRecord(err);
    }
}

int orv3d_frame_get_vpa(Frame* frame, int plane, char** base, const VpaEntry** vpa,
                        orv3d_error* err) {
    if (!IsFrame(frame))
        return NotAFrame(err);
    try {
        // Both results point into the frame and are not counted references. They are valid only
        // while the frame lives, and a later transposition changes the table behind them.
        const FramePlane& p = frame->planes.at(static_cast<size_t>(plane));
        *base = p.base;
        *vpa = p.vpa.data();
        return ClearErrorRecord(err);
    } catch (const std::out_of_range&) {
        return SetErrorRecord(err, -4, "Plane out of range");
    } catch (...) {
        return SetUnknownErrorRecord(err);
    }
}

int orv3d_frame_check_validity(const void* frame, orv3d_error* err) {
    if (!IsFrame(frame))
        return NotAFrame(err);
    return ClearErrorRecord(err);
}

int orv3d_frame_share(Frame* frame, orv3d_error* err) {
    if (!IsFrame(frame))
        return NotAFrame(err);
    ClearErrorRecord(err);
    return frame->addReference();
}

int orv3d_frame_release(Frame* frame, orv3d_error* err) {
    if (!IsFrame(frame))
        return NotAFrame(err);
    // The record is cleared first because dropping the reference may destroy the frame, after
    // which the handle must not be touched.
    ClearErrorRecord(err);
    return frame->dropReference();
}

int orv3d_frame_refcount(Frame* frame, orv3d_error* err) {
    if (!IsFrame(frame))
        return NotAFrame(err);
    ClearErrorRecord(err);
    return frame->referenceCount();
}

} // extern "C"
