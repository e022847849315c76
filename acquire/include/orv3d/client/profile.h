#pragma once
// orv3d::Profile: the owning handle of one profile of the 3D surface library, a view of float
// values it does not own (caller memory or a range-map row).
#include <cstdint>

#include "acquire/profile.h"
#include "orv3d/client/errors.h"

namespace orv3d {

class Profile {
public:
    using Handle = orv3d::core::Profile*;

    // A view of the caller's `length` values, which must outlive the profile.
    Profile(float* values, int32_t length) : length_(length), values_(values) {
        client::Record e;
        orv3d_profile_new_from_memory(values, length, &handle_, e.get());
        e.check();
    }
    // Adopts a handle a flat call returned: takes over the caller's reference.
    explicit Profile(Handle handle) : handle_(handle) {
        length_ = orv3d_profile_get_length(handle_, nullptr);
        client::Record e;
        orv3d_profile_get_values(handle_, &values_, e.get());
        e.check();
    }
    Profile(const Profile& other)
        : length_(other.length_), handle_(other.handle_), values_(other.values_) {
        client::Record e;
        orv3d_profile_share(handle_, e.get());
        e.check();
    }
    Profile& operator=(const Profile&) = delete;
    ~Profile() { orv3d_profile_release(handle_, nullptr); }

    Handle handle() const noexcept { return handle_; }
    int32_t length() const noexcept { return length_; }
    float* values() const noexcept { return values_; }

private:
    int32_t length_ = 0;
    Handle handle_ = nullptr;
    float* values_ = nullptr;
};

} // namespace orv3d
