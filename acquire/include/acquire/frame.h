#pragma once
// Frames: reference-counted images of one or more planes, each plane with its own data type and
// its own table of byte offsets through which every sample is reached.
//
// Threads: calls on different objects run on several threads at once. One object may be read
// (the get_* and count calls, views, copies and files made from it), shared and released on
// several threads at once; a call that changes it must not overlap any other call on it.
// Ownership: every object a call hands out (new_*, get_new_*, the views) comes with one
// reference, which the caller owns and gives back with the matching release; share adds a
// reference, and the last release frees the object. Texts and values are copied into the
// caller's buffers and records.
#include <cstdint>

#include "acquire/orv3d_error.h"
#include "platform/export.h"

namespace orv3d::core {
class Frame;
class FrameGrabber;
} // namespace orv3d::core

extern "C" {

// The data type of a plane: the low byte is the number of significant bits (1 to 64), 0x100
// marks signed and 0x200 floating-point values. A sample takes (bits + 7) / 8 bytes.
typedef int32_t orv3d_datatype;

enum {
    ORV3D_DATATYPE_BITS_MASK = 0xff,
    ORV3D_DATATYPE_SIGNED = 0x100,
    ORV3D_DATATYPE_FLOAT = 0x200,
    ORV3D_DATATYPE_UINT8 = 8,
    ORV3D_DATATYPE_UINT16 = 16,
    ORV3D_DATATYPE_INT16 = 0x110,
    ORV3D_DATATYPE_UINT32 = 32,
    ORV3D_DATATYPE_INT32 = 0x120,
    ORV3D_DATATYPE_FLOAT32 = 0x320,
    ORV3D_DATATYPE_FLOAT64 = 0x340,
};

// One entry of a plane's offset table: the sample of column x, row y lies at
// base + vpa[x].column + vpa[y].row.
typedef struct VpaEntry {
    int64_t column;
    int64_t row;
} VpaEntry;

// Called once with (data, context) when the last frame sharing a foreign buffer goes.
typedef void (*orv3d_frame_release_fn)(void* data, void* context);

// Creating.
VZ_EXPORT int orv3d_frame_new(int width, int height, int planes, orv3d::core::Frame** out,
                              orv3d_error* err);
VZ_EXPORT int orv3d_frame_new_with_datatype(int width, int height, int planes, int datatype,
                                            orv3d::core::Frame** out, orv3d_error* err);
VZ_EXPORT int orv3d_frame_new_from_pointer(void* data, int width, int height, int planes,
                                           int datatype, int64_t column_step, int64_t row_step,
                                           int64_t plane_step, const int* plane_order,
                                           orv3d_frame_release_fn release, void* context,
                                           orv3d::core::Frame** out, orv3d_error* err);
VZ_EXPORT int orv3d_frame_new_subframe(orv3d::core::Frame* frame, int32_t area[4],
                                       orv3d::core::Frame** out, orv3d_error* err);
VZ_EXPORT int orv3d_frame_new_from_frameplane(orv3d::core::Frame* frame, int plane,
                                              orv3d::core::Frame** out, orv3d_error* err);
VZ_EXPORT int orv3d_frame_new_copy_from_frame(orv3d::core::Frame* frame, orv3d::core::Frame** out,
                                              orv3d_error* err);

// Changing in place.
VZ_EXPORT int orv3d_frame_transpose(orv3d::core::Frame* frame, orv3d_error* err);
VZ_EXPORT int orv3d_frame_set_fg_reference(orv3d::core::Frame* frame,
                                           orv3d::core::FrameGrabber* grabber, orv3d_error* err);

// Reading.
VZ_EXPORT int orv3d_frame_get_width(orv3d::core::Frame* frame, orv3d_error* err);
VZ_EXPORT int orv3d_frame_get_height(orv3d::core::Frame* frame, orv3d_error* err);
VZ_EXPORT int orv3d_frame_get_dimension(orv3d::core::Frame* frame, orv3d_error* err);
VZ_EXPORT int orv3d_frame_get_data_type(orv3d::core::Frame* frame, int plane, orv3d_error* err);
VZ_EXPORT int orv3d_frame_get_vpa(orv3d::core::Frame* frame, int plane, char** base,
                                  const VpaEntry** vpa, orv3d_error* err);
VZ_EXPORT int orv3d_frame_check_validity(const void* frame, orv3d_error* err);

// Reference counting.
VZ_EXPORT int orv3d_frame_share(orv3d::core::Frame* frame, orv3d_error* err);
VZ_EXPORT int orv3d_frame_release(orv3d::core::Frame* frame, orv3d_error* err);
VZ_EXPORT int orv3d_frame_refcount(orv3d::core::Frame* frame, orv3d_error* err);

// Pixel kernels: depth scaling into a new frame, and a nearest-neighbour zoomed view.
VZ_EXPORT int orv3d_frame_new_scale_depth(orv3d::core::Frame* frame, int datatype,
                                          const double* in_min, const double* in_max,
                                          const double* out_min, const double* out_max,
                                          orv3d::core::Frame** out, double* used_in_min,
                                          double* used_in_max, orv3d_error* err);
VZ_EXPORT int orv3d_frame_new_from_frame_with_zoom(orv3d::core::Frame* frame, float zoom,
                                                   orv3d::core::Frame** out, orv3d_error* err);

// Image files.
VZ_EXPORT int orv3d_frame_new_from_file(const char* path, orv3d::core::Frame** out,
                                        orv3d_error* err);
VZ_EXPORT int orv3d_frame_save_to_file(orv3d::core::Frame* frame, const char* path,
                                       orv3d_error* err);
VZ_EXPORT int orv3d_frame_to_bitmap_argb(orv3d::core::Frame* frame, uint32_t* destination,
                                         int32_t pitch, orv3d_error* err);

} // extern "C"

namespace orv3d {

// The offsets of a plane whose tables follow a straight line: column x at column_origin +
// x * column_step, row y at row_origin + y * row_step (each product wrapping like the table's
// own arithmetic).
struct PlaneSteps {
    int64_t column_origin = 0;
    int64_t column_step = 0;
    int64_t row_origin = 0;
    int64_t row_step = 0;
};

// For the library's own use and its companion libraries: true, with the steps, when `frame` is a
// frame and plane `plane` of it was built with regular tables (new frames, frames over foreign
// memory, copies, sub-frames, single-plane views and their transpositions), which holds for
// every x below the frame's width and y below its height. False for zoomed views, handles that
// are not frames and planes out of range: their tables have to be read entry by entry.
VZ_EXPORT bool RegularPlaneSteps(const core::Frame* frame, int plane, PlaneSteps* steps);

} // namespace orv3d
