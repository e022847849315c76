// Profiles over caller memory or over range-map rows.
#include <stdexcept>

#include "acquire/error.h"
#include "acquire/range_map.h"
#include "export_frame.h"
#include "profile_impl.h"
#include "range_map_impl.h"

namespace orv3d::core {

namespace {

// Measures the half-open range [begin, end). A null pointer, an empty range or a reversed one
// throws, so a constructed profile has a length of at least 1.
int32_t CheckedLength(const float* begin, const float* end) {
    if (begin == nullptr || end == nullptr || begin >= end)
        throw std::range_error("Tried to create a profile with length <= 0");
    const auto n = end - begin;
    // The pointer difference can be wider than 32 bits, so it is checked before the narrowing cast
    // below could change it.
    if (n > INT32_MAX)
        throw std::range_error("Tried to create a profile longer than 2147483647 values");
    return static_cast<int32_t>(n);
}

} // namespace

Profile::Profile(float* b, float* e) : begin(b), end(e), length(CheckedLength(b, e)) {}

// The length is checked in the initializer list, before the body takes a reference. A bad range
// therefore throws with the map's count unchanged.
Profile::Profile(float* b, float* e, RangeMap* map)
    : begin(b), end(e), length(CheckedLength(b, e)), owner(map) {
    // The reference keeps the map, and so the rows the pointers lead into, for the profile's
    // lifetime. With a null map nothing is held, and the memory must outlive the profile by the
    // caller's own care.
    if (owner != nullptr)
        owner->addReference();
}

// Gives back the one reference the constructor took; the values themselves are not freed here.
Profile::~Profile() {
    if (owner != nullptr)
        orv3d_range_map_release(owner, nullptr);
}

// Valid indices run from 0 to length - 1: with length 5, index 4 is the last and both 5 and -1
// throw.
float& Profile::at(int32_t index) {
    if (index < 0 || index >= length)
        throw std::out_of_range("Exceeded the profile length");
    return begin[index];
}

} // namespace orv3d::core

using orv3d::ClearErrorRecord;
using orv3d::IsProfile;
using orv3d::SetErrorRecord;
using orv3d::SetUnknownErrorRecord;
using orv3d::core::Profile;

namespace orv3d {

bool IsProfile(const void* handle) {
    return IsExactly<core::Profile>(handle);
}

} // namespace orv3d

namespace {

int NotAProfile(orv3d_error* err) {
    return SetErrorRecord(err, -11, "Not a Profile");
}

} // namespace

extern "C" {

// The values are not copied: the profile keeps pointers into the caller's array, which must stay
// alive as long as the profile does.
int orv3d_profile_new_from_memory(float* values, int32_t length, Profile** out, orv3d_error* err) {
    try {
        // Tested before values + length is formed, since that sum is meaningless for a null
        // pointer or a negative length.
        if (length <= 0 || values == nullptr)
            throw std::range_error("Tried to create a profile with length <= 0");
        orv3d::Ref<Profile> profile(new Profile(values, values + length));
        *out = profile.detach();
        return ClearErrorRecord(err);
    } catch (const std::bad_alloc& e) {
        return orv3d::ReportBadAlloc(err, e);
    } catch (...) {
        return SetUnknownErrorRecord(err);
    }
}

int orv3d_profile_check_validity(const void* profile, orv3d_error* err) {
    if (!IsProfile(profile))
        return NotAProfile(err);
    return ClearErrorRecord(err);
}

int orv3d_profile_get_length(Profile* profile, orv3d_error* err) {
    if (!IsProfile(profile))
        return NotAProfile(err);
    // The return value carries the length here, so the result of clearing the record is dropped.
    ClearErrorRecord(err);
    return profile->length;
}

// Hands out the profile's own start pointer, so writes through it change the underlying samples.
int orv3d_profile_get_values(Profile* profile, float** out, orv3d_error* err) {
    if (!IsProfile(profile))
        return NotAProfile(err);
    *out = profile->begin;
    return ClearErrorRecord(err);
}

int orv3d_profile_get_value(Profile* profile, int32_t index, float* out, orv3d_error* err) {
    if (!IsProfile(profile))
        return NotAProfile(err);
    try {
        *out = profile->at(index);
        return ClearErrorRecord(err);
    } catch (const std::out_of_range&) {
        return SetErrorRecord(err, -12, "Index out of range %i", index);
    } catch (...) {
        return SetUnknownErrorRecord(err);
    }
}

int orv3d_profile_set_value(Profile* profile, int32_t index, float value, orv3d_error* err) {
    if (!IsProfile(profile))
        return NotAProfile(err);
    try {
        // at() returns a reference, so this stores straight into the caller's memory or the map's
        // row.
        profile->at(index) = value;
        return ClearErrorRecord(err);
    } catch (const std::out_of_range&) {
        return SetErrorRecord(err, -12, "Index out of range %i", index);
    } catch (...) {
        return SetUnknownErrorRecord(err);
    }
}

int orv3d_profile_share(Profile* profile, orv3d_error* err) {
    if (!IsProfile(profile))
        return NotAProfile(err);
    ClearErrorRecord(err);
    return profile->addReference();
}

int orv3d_profile_release(Profile* profile, orv3d_error* err) {
    if (!IsProfile(profile))
        return NotAProfile(err);
    // Cleared first, because the profile may no longer exist once its reference is dropped.
    ClearErrorRecord(err);
    return profile->dropReference();
}

int orv3d_profile_refcount(Profile* profile, orv3d_error* err) {
    if (!IsProfile(profile))
        return NotAProfile(err);
    ClearErrorRecord(err);
    return profile->referenceCount();
}

} // extern "C"
