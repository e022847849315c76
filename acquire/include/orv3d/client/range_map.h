#pragma once
// orv3d::RangeMap: the owning handle of one range map of the 3D surface library.
#include <cstdint>
#include <utility>

#include "acquire/range_map.h"
#include "orv3d/client/errors.h"
#include "orv3d/client/frame.h"
#include "orv3d/client/profile.h"

namespace orv3d {

class RangeMap {
public:
    using Handle = orv3d::core::RangeMap*;

    // Reads a range map file; no metric record is asked for.
    explicit RangeMap(const char* path) {
        client::Record e;
        orv3d_range_map_new_from_file(path, &handle_, nullptr, e.get());
        e.check();
    }
    // An empty map of `max_profiles` rows of `profile_length` values.
    RangeMap(int32_t profile_length, int32_t max_profiles) {
        client::Record e;
        orv3d_range_map_new(profile_length, max_profiles, &handle_, e.get());
        e.check();
    }
    RangeMap(const RangeMap& other) : handle_(other.handle_) {
        client::Record e;
        orv3d_range_map_share(handle_, e.get());
        e.check();
    }
    // Shares the right-hand map first, then drops the old one; self-assignment is harmless.
    RangeMap& operator=(const RangeMap& other) {
        client::Record e;
        orv3d_range_map_share(other.handle_, e.get());
        e.check();
        orv3d_range_map_release(std::exchange(handle_, other.handle_), nullptr);
        return *this;
    }
    ~RangeMap() { orv3d_range_map_release(handle_, nullptr); }

    Handle handle() const noexcept { return handle_; }

    int32_t count_profiles() const { return call(orv3d_range_map_count_profiles); }
    int32_t get_profiles_length() const { return call(orv3d_range_map_get_profiles_length); }
    // A view of row `index`.
    Profile get_profile(int32_t index) const {
        orv3d::core::Profile* out = nullptr;
        client::Record e;
        orv3d_range_map_get_profile(handle_, index, &out, e.get());
        e.check();
        return Profile(out);
    }
    // The next free row, which the map counts as filled from now on.
    Profile get_new_profile() {
        orv3d::core::Profile* out = nullptr;
        client::Record e;
        orv3d_range_map_get_new_profile(handle_, &out, e.get());
        e.check();
        return Profile(out);
    }
    // The filled rows as a frame.
    Frame get_frame() const {
        orv3d::core::Frame* out = nullptr;
        client::Record e;
        orv3d_range_map_get_frame(handle_, &out, e.get());
        e.check();
        return Frame(out);
    }
    void save_to_file(const char* path) const {
        client::Record e;
        orv3d_range_map_save_to_file(handle_, path, e.get());
        e.check();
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
