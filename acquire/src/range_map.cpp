// Range maps: rows handed out as profiles, the filled rows as a frame, copies, and maps made
// from one plane of a frame.
#include <cstring>
#include <type_traits>

#include "acquire/error.h"
#include "acquire/range_map.h"
#include "export_frame.h"
#include "frame_impl.h"
#include "image_alloc.h"
#include "profile_impl.h"
#include "range_map_impl.h"

namespace orv3d::core {

// The map starts empty: `count` stays 0 whatever the capacity, and the rows hold whatever the
// allocator left in them until a caller fills them.
RangeMap::RangeMap(int32_t length, int32_t capacity)
    : max_profiles(capacity), profile_length(length) {
    const ImageBlock block = AllocateImage(length, capacity, 4);
    buffer = static_cast<float*>(block.data);
    // The pitch is kept in floats, not bytes: row() adds `index * row_stride` to a float pointer,
    // and orv3d_range_map_get_frame multiplies it by 4 where bytes are wanted. It can exceed
    // `profile_length`, so rows must be reached through row().
    row_stride = block.pitch;
}

// Profiles from profile() and frames from orv3d_range_map_get_frame each hold a share of the map,
// which keeps this buffer alive for as long as they point into it.
RangeMap::~RangeMap() {
    FreeImageBlock(buffer);
}

// The bound is `count`, not `max_profiles`, so an unfilled row cannot be fetched. With 3 rows
// filled out of 10, index 2 is accepted and index 3 throws.
Ref<Profile> RangeMap::profile(int32_t index) {
    if (index < 0 || index >= count)
        throw Error(-12, "Profile %i out of range (total %i)", index, count);
    float* begin = row(index);
    return Ref<Profile>(new Profile(begin, begin + profile_length, this));
}

Ref<Profile> RangeMap::newProfile() {
    if (count >= max_profiles)
        throw Error(-34, "Maximum of profiles reached");
    // The count has to rise before the call, because profile() refuses an index that is not below
    // `count`. The row is handed out as it is, without being cleared.
    ++count;
    return profile(count - 1);
}

namespace {

// Copies the plane into the map's rows, converting each element of type T to float.
template <class T>
void ConvertRows(const Frame& frame, const FramePlane& plane, RangeMap& map) {
    // `packed` holds when each column offset equals x * sizeof(T), for floats 0, 4, 8 and so on.
    // The scan stops at the first mismatch, and only the float case uses the answer.
    const int width = frame.width;
    bool packed = true;
    for (int x = 0; x < width && packed; ++x)
        packed = plane.vpa[x].column == static_cast<int64_t>(x) * static_cast<int64_t>(sizeof(T));
    for (int y = 0; y < frame.height; ++y) {
        // `map.count` is both the next row to write and the number of rows done, so it must go up
        // once for each line on every path. The map needs at least `frame.height` free rows.
        float* out = map.row(map.count);
        const char* line = plane.base + plane.vpa[y].row;
        if constexpr (std::is_same_v<T, float>) {
            // Bit patterns are kept exactly, NaN payloads included.
            if (packed) {
                std::memcpy(out, line, sizeof(float) * static_cast<size_t>(width));
                ++map.count;
                continue;
            }
        }
        for (int x = 0; x < width; ++x) {
            // The sample is copied out bytewise because its address need not be aligned for T.
            // Wide values are rounded to the nearest float: the integer 16777217 is stored as
            // 16777216.
            T v;
            std::memcpy(&v, line + plane.vpa[x].column, sizeof v);
            if constexpr (std::is_same_v<T, float>)
                std::memcpy(out + x, &v, sizeof v);
            else
                out[x] = static_cast<float>(v);
        }
        ++map.count;
    }
}

} // namespace

// The low eight bits of the data type give the sample's bit depth and two flags above them give
// signedness and float. These choose the ConvertRows instance, which reads samples at their
// storage width, and the result has `count` equal to the frame height.
Ref<RangeMap> RangeMapFromPlane(const Frame& frame, int index) {
    const FramePlane& plane = frame.planes[static_cast<size_t>(index)];
    const int32_t t = plane.datatype;
    // Rounds the depth up to whole bytes: 12 bits become (12 + 7) & ~7 = 16, so such samples are
    // read as 16-bit integers. A depth of 24 stays 24 and is refused below, as is 0.
    const int w = ((t & 0xFF) + 7) & ~7;
    const bool is_signed = (t & 0x100) != 0;
    const bool is_float = (t & 0x200) != 0;
    if (w != 8 && w != 16 && w != 32 && w != 64)
        throw Error(-15, "Cannot convert the frame type %i to a range map", t);
    // The map's own creation failures come as the record of orv3d_range_map_new.
    LocalErrorRecord record;
    RangeMap* created = nullptr;
    record.check(orv3d_range_map_new(frame.width, frame.height, &created, record.get()));
    // The Ref takes over the share that came with the new handle, so no extra reference is added
    // here.
    Ref<RangeMap> map(created);
    switch (w) {
    case 8:
        is_signed ? ConvertRows<int8_t>(frame, plane, *map)
                  : ConvertRows<uint8_t>(frame, plane, *map);
        break;
    case 16:
        is_signed ? ConvertRows<int16_t>(frame, plane, *map)
                  : ConvertRows<uint16_t>(frame, plane, *map);
        break;
    case 32:
        is_float    ? ConvertRows<float>(frame, plane, *map)
        : is_signed ? ConvertRows<int32_t>(frame, plane, *map)
                    : ConvertRows<uint32_t>(frame, plane, *map);
        break;
    // Only 64 can arrive here, since the width check above has refused everything else.
    default:
        is_float    ? ConvertRows<double>(frame, plane, *map)
        : is_signed ? ConvertRows<int64_t>(frame, plane, *map)
                    : ConvertRows<uint64_t>(frame, plane, *map);
        break;
    }
    return map;
}

} // namespace orv3d::core

using orv3d::ClearErrorRecord;
using orv3d::CopyErrorToRecord;
using orv3d::IsRangeMap;
using orv3d::Ref;
using orv3d::SetErrorRecord;
using orv3d::SetUnknownErrorRecord;
using orv3d::core::Frame;
using orv3d::core::Profile;
using orv3d::core::RangeMap;

namespace orv3d {

bool IsRangeMap(const void* handle) {
    return IsExactly<core::RangeMap>(handle);
}

} // namespace orv3d

namespace {

int NotARangeMap(orv3d_error* err) {
    return SetErrorRecord(err, -13, "Not a RangeMap");
}

// The release callback of a frame that views a map: drops the frame's share of the map.
void ReleaseMapShare(void* /*data*/, void* context) {
    // `context` is the map that orv3d_range_map_get_frame passed along with this callback. The
    // share dropped here is the one that function added.
    if (IsRangeMap(context))
        static_cast<RangeMap*>(context)->dropReference();
}

} // namespace

extern "C" {

int orv3d_range_map_new(int32_t profile_length, int32_t max_profiles, RangeMap** out,
                        orv3d_error* err) {
    try {
        // The Ref owns the map until detach() passes its share to the caller. `*out` is written
        // only on success.
        Ref<RangeMap> map(new RangeMap(profile_length, max_profiles));
        *out = map.detach();
        return ClearErrorRecord(err);
    } catch (const std::bad_alloc& e) {
        return orv3d::ReportBadAlloc(err, e);
    } catch (...) {
        return SetUnknownErrorRecord(err);
    }
}

int orv3d_range_map_duplicate(RangeMap* map, RangeMap** out, orv3d_error* err) {
    if (!IsRangeMap(map))
        return NotARangeMap(err);
    try {
        // The copy gets its own buffer, so later writes to either map do not show in the other.
        // Profiles and frames of the source keep pointing at the source.
        Ref<RangeMap> copy(new RangeMap(map->profile_length, map->max_profiles));
        // Whole rows are copied up to the capacity, padding and unfilled rows included. One block
        // copy is enough only because equal length and capacity give both buffers the same pitch.
        std::memcpy(copy->buffer, map->buffer,
                    sizeof(float) * static_cast<size_t>(map->row_stride) *
                        static_cast<size_t>(map->max_profiles));
        // The constructor leaves the count at 0, so without this line the copied rows could not be
        // fetched.
        copy->count = map->count;
        *out = copy.detach();
        return ClearErrorRecord(err);
    } catch (const std::bad_alloc& e) {
        return orv3d::ReportBadAlloc(err, e);
    } catch (...) {
        return SetUnknownErrorRecord(err);
    }
}

// A bad frame or plane index returns before `*out` is touched; from then on a failure leaves it
// null. The samples are converted into a new buffer, so the map does not depend on the frame
// afterwards.
int orv3d_range_map_new_from_frame(Frame* frame, int32_t plane, RangeMap** out, orv3d_error* err) {
    if (!orv3d::IsFrame(frame))
        return SetErrorRecord(err, -3, "Not a Frame");
    if (plane < 0 || plane >= frame->dimension())
        return SetErrorRecord(err, -4, "Plane %i out of bounds (0, %i)", plane,
                              frame->dimension() - 1);
    *out = nullptr;
    try {
        Ref<RangeMap> map = orv3d::core::RangeMapFromPlane(*frame, plane);
        *out = map.detach();
        return ClearErrorRecord(err);
    } catch (const orv3d::Error& e) {
        return CopyErrorToRecord(e, err);
    } catch (...) {
        return SetUnknownErrorRecord(err);
    }
}

// The returned profile holds its own share of the map, so the caller may release the map handle
// first and go on using the profile.
int orv3d_range_map_get_new_profile(RangeMap* map, Profile** out, orv3d_error* err) {
    if (!IsRangeMap(map))
        return NotARangeMap(err);
    try {
        *out = map->newProfile().detach();
        return ClearErrorRecord(err);
    } catch (const orv3d::Error& e) {
        return CopyErrorToRecord(e, err);
    } catch (...) {
        return SetUnknownErrorRecord(err);
    }
}

int orv3d_range_map_get_profile(RangeMap* map, int32_t index, Profile** out, orv3d_error* err) {
    if (!IsRangeMap(map))
        return NotARangeMap(err);
    try {
        *out = map->profile(index).detach();
        return ClearErrorRecord(err);
    } catch (const orv3d::Error& e) {
        return CopyErrorToRecord(e, err);
    } catch (...) {
        return SetUnknownErrorRecord(err);
    }
}

// The frame views the map's buffer without copying. Its height is the count at this moment, so
// rows added later by newProfile() are not part of it, while changes to the rows it covers show
// through.
int orv3d_range_map_get_frame(RangeMap* map, Frame** out, orv3d_error* err) {
    if (!IsRangeMap(map))
        return NotARangeMap(err);
    try {
        orv3d::LocalErrorRecord record;
        Frame* frame = nullptr;
        record.check(orv3d_frame_new_from_pointer(
            map->buffer, map->profile_length, map->count, 1, ORV3D_DATATYPE_FLOAT32, 4,
            map->row_stride * 4, 0, nullptr, ReleaseMapShare, map, &frame, record.get()));
        // The share is added only after check() has passed, so a failed creation leaves the
        // reference count as it was. Without it the frame's release callback would drop a share
        // that belongs to someone else.
        map->addReference();
        *out = frame;
        return ClearErrorRecord(err);
    } catch (const orv3d::Error& e) {
        return CopyErrorToRecord(e, err);
    } catch (...) {
        return SetUnknownErrorRecord(err);
    }
}

// The count and the error code use the same return value: errors are negative, and 0 means an
// empty map.
int orv3d_range_map_count_profiles(RangeMap* map, orv3d_error* err) {
    if (!IsRangeMap(map))
        return NotARangeMap(err);
    ClearErrorRecord(err);
    return map->count;
}

int orv3d_range_map_max_profiles(RangeMap* map, orv3d_error* err) {
    if (!IsRangeMap(map))
        return NotARangeMap(err);
    ClearErrorRecord(err);
    return map->max_profiles;
}

int orv3d_range_map_get_profiles_length(RangeMap* map, orv3d_error* err) {
    if (!IsRangeMap(map))
        return NotARangeMap(err);
    ClearErrorRecord(err);
    return map->profile_length;
}

int orv3d_range_map_refcount(RangeMap* map, orv3d_error* err) {
    if (!IsRangeMap(map))
        return NotARangeMap(err);
    ClearErrorRecord(err);
    return map->referenceCount();
}

int orv3d_range_map_share(RangeMap* map, orv3d_error* err) {
    if (!IsRangeMap(map))
        return NotARangeMap(err);
    ClearErrorRecord(err);
    return map->addReference();
}

// If this was the last share, the map and its buffer are gone on return, so the handle must not be
// used again. The error record is cleared first and the map is not touched after the drop.
int orv3d_range_map_release(RangeMap* map, orv3d_error* err) {
    if (!IsRangeMap(map))
        return NotARangeMap(err);
    ClearErrorRecord(err);
    return map->dropReference();
}

int orv3d_range_map_check_validity(const void* map, orv3d_error* err) {
    if (!IsRangeMap(map))
        return NotARangeMap(err);
    return ClearErrorRecord(err);
}

} // extern "C"
