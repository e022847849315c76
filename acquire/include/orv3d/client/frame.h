#pragma once
// orv3d::Frame: the owning handle of one frame of the 3D surface library. A copy shares the
// frame (one more reference), destruction releases one reference, every failure is thrown.
#include <cstdint>
#include <utility>

#include "acquire/frame.h"
#include "orv3d/client/errors.h"

namespace orv3d {

class Frame {
public:
    using Handle = orv3d::core::Frame*;

    // Adopts a handle a flat call returned: takes over the caller's reference. The handle is
    // stored first and then checked; when the check throws, it is not released.
    explicit Frame(Handle handle) : handle_(handle) {
        client::Record e;
        orv3d_frame_check_validity(handle_, e.get());
        e.check();
    }
    // A new frame of `planes` planes of one data type.
    Frame(int32_t width, int32_t height, int32_t planes, orv3d_datatype datatype) {
        client::Record e;
        orv3d_frame_new_with_datatype(width, height, planes, datatype, &handle_, e.get());
        e.check();
    }
    // Reads an image file.
    explicit Frame(const char* path) {
        client::Record e;
        orv3d_frame_new_from_file(path, &handle_, e.get());
        e.check();
    }
    // A view of the inclusive rectangle {x0, y0, x1, y1} of `parent` (the library clamps it).
    Frame(const Frame& parent, const int32_t (&area)[4]) {
        int32_t copy[4] = {area[0], area[1], area[2], area[3]};
        client::Record e;
        orv3d_frame_new_subframe(parent.handle_, copy, &handle_, e.get());
        e.check();
    }
    Frame(const Frame& other) : handle_(other.handle_) {
        client::Record e;
        orv3d_frame_share(handle_, e.get());
        e.check();
    }
    // Shares the right-hand frame first (the left side stays as it was when that throws), then
    // drops the old one; so self-assignment is harmless.
    Frame& operator=(const Frame& other) {
        client::Record e;
        orv3d_frame_share(other.handle_, e.get());
        e.check();
        orv3d_frame_release(std::exchange(handle_, other.handle_), nullptr);
        return *this;
    }
    ~Frame() { orv3d_frame_release(handle_, nullptr); }

    Handle handle() const noexcept { return handle_; }

    // A deep copy.
    Frame copy() const {
        Handle out = nullptr;
        client::Record e;
        orv3d_frame_new_copy_from_frame(handle_, &out, e.get());
        e.check();
        return Frame(out);
    }
    int32_t get_width() const { return call(orv3d_frame_get_width); }
    int32_t get_height() const { return call(orv3d_frame_get_height); }
    int32_t get_dimension() const { return call(orv3d_frame_get_dimension); }
    orv3d_datatype get_data_type(int32_t plane) const {
        client::Record e;
        const int r = orv3d_frame_get_data_type(handle_, plane, e.get());
        e.check();
        return r;
    }
    // The plane's base address and its table of column and row offsets.
    void get_vpa(int32_t plane, char** base, const VpaEntry** vpa) const {
        client::Record e;
        orv3d_frame_get_vpa(handle_, plane, base, vpa, e.get());
        e.check();
    }
    // The library picks the format from the file name.
    void save_to_file(const char* path) const {
        client::Record e;
        orv3d_frame_save_to_file(handle_, path, e.get());
        e.check();
    }
    // A new frame of `datatype` with the input range mapped onto the type's full range.
    Frame scale_depth(orv3d_datatype datatype, double in_min, double in_max) const {
        Handle out = nullptr;
        client::Record e;
        orv3d_frame_new_scale_depth(handle_, datatype, &in_min, &in_max, nullptr, nullptr, &out,
                                    nullptr, nullptr, e.get());
        e.check();
        return Frame(out);
    }
    // ... onto the output range given.
    Frame scale_depth(orv3d_datatype datatype, double in_min, double in_max, double out_min,
                      double out_max) const {
        Handle out = nullptr;
        client::Record e;
        orv3d_frame_new_scale_depth(handle_, datatype, &in_min, &in_max, &out_min, &out_max, &out,
                                    nullptr, nullptr, e.get());
        e.check();
        return Frame(out);
    }

private:
    int32_t call(int (*fn)(Handle, orv3d_error*)) const {
        client::Record e;
        const int r = fn(handle_, e.get());
        e.check();
        return r;
    }

    Handle handle_ = nullptr;
};

} // namespace orv3d
