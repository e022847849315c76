// Spot maps and their files. The file holds three int32 (profile length, row count, spots per
// position) and the rows' doubles, little-endian; every byte 0x0A of that is stored as the pair
// 0x0D 0x0A and read back from it, as the files have always been written.
#include <bit>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "acquire/error.h"
#include "export_frame.h"
#include "platform/atomic_file.h"
#include "platform/regular_file.h"
#include "spot_map_impl.h"

namespace orv3d::core {

namespace {

// A size past what a spot map can hold: reported as memory that cannot be had.
class SizeRefused : public std::bad_alloc {
public:
    // Only the pointer is kept, so the text must outlive the exception; the one throw here passes
    // a string literal. Deriving from std::bad_alloc sends this refusal into the same handlers as
    // a real allocation failure.
    explicit SizeRefused(const char* text) : text_(text) {}
    const char* what() const noexcept override { return text_; }

private:
    const char* text_;
};

// Doubles in one row: profile_length * num_spots. The product with max_profiles is computed only
// to prove that the whole map stays within int32, so 65536 values per row and 32768 rows
// (2147483648 values) is refused. Zero sizes pass and give an empty map.
int32_t RowLength(int32_t profile_length, int32_t max_profiles, int32_t num_spots) {
    if (profile_length < 0 || max_profiles < 0 || num_spots < 0)
        throw std::invalid_argument("negative spot map size");
    int32_t row = 0;
    int32_t all = 0;
    if (__builtin_mul_overflow(profile_length, num_spots, &row) ||
        __builtin_mul_overflow(row, max_profiles, &all))
        throw SizeRefused("the spot map holds more than 2147483647 values");
    return row;
}

// Header and rows are moved with plain memcpy in both directions and no byte swapping, so a
// platform with another layout has to fail at compile time.
static_assert(sizeof(double) == 8 && std::endian::native == std::endian::little,
              "the file holds little-endian IEEE doubles, copied as they lie in memory");

} // namespace

// row_length is initialised before values because the class declares it first. That order matters:
// RowLength rejects negative or overflowing sizes before the vector multiplies them as size_t and
// allocates.
SpotMap::SpotMap(int32_t length, int32_t capacity, int32_t spots)
    : profile_length(length), max_profiles(capacity), num_spots(spots),
      row_length(RowLength(length, capacity, spots)),
      values(static_cast<size_t>(row_length) * static_cast<size_t>(capacity), 0.0) {}

std::string EncodeSpotMap(const SpotMap& map) {
    // The filled count goes into the header, not max_profiles, so unused rows are dropped. A map
    // with room for 100 rows and 3 filled is saved as a 3-row map.
    const int32_t header[3] = {map.profile_length, map.count, map.num_spots};
    const size_t data =
        sizeof(double) * static_cast<size_t>(map.row_length) * static_cast<size_t>(map.count);
    std::string raw(sizeof header + data, '\0');
    std::memcpy(raw.data(), header, sizeof header);
    // An empty vector may return a null data(), which memcpy must not be given even for zero
    // bytes.
    if (data > 0)
        std::memcpy(raw.data() + sizeof header, map.values.data(), data);
    std::string stored;
    // Only a first guess at the room for inserted 0x0D bytes; the string still grows if more line
    // feeds turn up.
    stored.reserve(raw.size() + raw.size() / 64);
    for (const char c : raw) {
        if (c == '\n')
            stored += '\r';
        stored += c;
    }
    return stored;
}

Ref<SpotMap> DecodeSpotMap(std::string_view stored) {
    std::string raw;
    raw.reserve(stored.size());
    for (size_t i = 0; i < stored.size(); ++i) {
        // Only a 0x0D directly before a 0x0A is dropped; any other is data. Raw 0D 0A is stored as
        // 0D 0D 0A: the first 0D is kept because another 0D follows it, the second is skipped, and
        // 0D 0A comes back.
        if (stored[i] == '\r' && i + 1 < stored.size() && stored[i + 1] == '\n')
            continue; // the pair stands for the line feed that follows
        raw += stored[i];
    }
    int32_t header[3];
    if (raw.size() < sizeof header)
        throw std::runtime_error("the spot map file is shorter than its header");
    std::memcpy(header, raw.data(), sizeof header);
    // The sizes are checked against what the file holds before anything is allocated.
    const int32_t row = RowLength(header[0], header[1], header[2]);
    // RowLength has already bounded row * header[1] to 2147483647, so the byte count cannot wrap
    // in 64 bits. Length 100, 3 rows and 2 spots give a row of 200 values and 8 * 200 * 3 = 4800
    // bytes after the header.
    const uint64_t bytes = sizeof(double) * uint64_t(uint32_t(row)) * uint64_t(uint32_t(header[1]));
    // The subtraction cannot wrap, since the header's size was checked above. Bytes beyond the
    // announced rows are ignored.
    if (raw.size() - sizeof header < bytes)
        throw std::runtime_error("the spot map file is shorter than its header announces");
    Ref<SpotMap> map(new SpotMap(header[0], header[1], header[2]));
    if (bytes > 0)
        std::memcpy(map->values.data(), raw.data() + sizeof header, static_cast<size_t>(bytes));
    // The constructor leaves count at 0, so the rows just copied become visible only here. Count
    // then equals max_profiles: a loaded map is full, and orv3d_spot_map_get_new_profile refuses
    // to add to it.
    map->count = header[1];
    return map;
}

} // namespace orv3d::core

using orv3d::ClearErrorRecord;
using orv3d::CopyErrorToRecord;
using orv3d::IsSpotMap;
using orv3d::Ref;
using orv3d::SetErrorRecord;
using orv3d::SetUnknownErrorRecord;
using orv3d::core::SpotMap;

namespace orv3d {

// The entry points that take a handle ask this before they touch a field of the map.
bool IsSpotMap(const void* handle) {
    return IsExactly<core::SpotMap>(handle);
}

} // namespace orv3d

namespace {

int NotASpotMap(orv3d_error* err) {
    return SetErrorRecord(err, -52, "Not a SpotMap");
}

} // namespace

extern "C" {

int orv3d_spot_map_new(int32_t profile_length, int32_t max_profiles, int32_t num_spots,
                       SpotMap** out, orv3d_error* err) {
    try {
        // The constructor does all the size checks, and *out is written only once it has
        // succeeded, so a failure leaves the caller's pointer as it was.
        Ref<SpotMap> map(new SpotMap(profile_length, max_profiles, num_spots));
        *out = map.detach();
        return ClearErrorRecord(err);
    } catch (const std::bad_alloc& e) {
        return orv3d::ReportBadAlloc(err, e);
    } catch (...) {
        return SetUnknownErrorRecord(err);
    }
}

int orv3d_spot_map_new_from_file(const char* path, SpotMap** out, orv3d_error* err) {
    try {
        // Only a regular file: a FIFO or a folder in its place is refused at once.
        const std::optional<std::string> stored = platform::read_regular_file(path);
        // No value means the file could not be read. An empty file that was read goes on to
        // DecodeSpotMap and fails there as shorter than its header.
        if (!stored)
            throw std::runtime_error("cannot open the spot map file");
        Ref<SpotMap> map = orv3d::core::DecodeSpotMap(*stored);
        *out = map.detach();
        return ClearErrorRecord(err);
    } catch (const std::bad_alloc& e) {
        return orv3d::ReportBadAlloc(err, e);
    } catch (...) {
        return SetUnknownErrorRecord(err);
    }
}

int orv3d_spot_map_save_to_file(SpotMap* map, const char* path, orv3d_error* err) {
    if (!IsSpotMap(map))
        return NotASpotMap(err);
    try {
        // The bytes are built completely before the write is called, so a failure while encoding
        // leaves the file at path untouched.
        platform::write_file_atomically(path, orv3d::core::EncodeSpotMap(*map));
        return ClearErrorRecord(err);
    } catch (const orv3d::Error& e) {
        return CopyErrorToRecord(e, err);
    } catch (...) {
        return SetUnknownErrorRecord(err);
    }
}

int orv3d_spot_map_get_new_profile(SpotMap* map, double** out, orv3d_error* err) {
    if (!IsSpotMap(map))
        return NotASpotMap(err);
    // With max_profiles 3, three calls hand out rows 0, 1 and 2, and the fourth ends here with
    // *out unchanged.
    if (map->count >= map->max_profiles)
        return SetErrorRecord(err, -12, "getNewProfile called at maxprofiles allocated: %i",
                              map->max_profiles);
    *out = map->row(map->count);
    // The row counts as filled from now on, before the caller has written to it; saved at this
    // point, it would hold its initial zeros. The pointer leads into the map's own storage and is
    // good only as long as the map lives.
    ++map->count;
    return ClearErrorRecord(err);
}

int orv3d_spot_map_get_profile(SpotMap* map, int32_t index, double** out, orv3d_error* err) {
    if (!IsSpotMap(map))
        return NotASpotMap(err);
    // The bound is count, not max_profiles, so rows that are allocated but not yet handed out
    // cannot be reached.
    if (index < 0 || index >= map->count)
        return SetErrorRecord(err, -12, "Profile index out of bounds: %i [valid: 0-%i]", index,
                              map->count - 1);
    *out = map->row(index);
    return ClearErrorRecord(err);
}

int orv3d_spot_map_count_profiles(SpotMap* map, orv3d_error* err) {
    if (!IsSpotMap(map))
        return NotASpotMap(err);
    // The return value carries the count, so the record is cleared in a separate step instead of
    // being returned; the other getters do the same.
    ClearErrorRecord(err);
    return map->count;
}

int orv3d_spot_map_max_profiles(SpotMap* map, orv3d_error* err) {
    if (!IsSpotMap(map))
        return NotASpotMap(err);
    ClearErrorRecord(err);
    return map->max_profiles;
}

int orv3d_spot_map_get_profiles_length(SpotMap* map, orv3d_error* err) {
    if (!IsSpotMap(map))
        return NotASpotMap(err);
    ClearErrorRecord(err);
    return map->profile_length;
}

int orv3d_spot_map_num_spots(SpotMap* map, orv3d_error* err) {
    if (!IsSpotMap(map))
        return NotASpotMap(err);
    ClearErrorRecord(err);
    return map->num_spots;
}

int orv3d_spot_map_refcount(SpotMap* map, orv3d_error* err) {
    if (!IsSpotMap(map))
        return NotASpotMap(err);
    ClearErrorRecord(err);
    return map->referenceCount();
}

int orv3d_spot_map_share(SpotMap* map, orv3d_error* err) {
    if (!IsSpotMap(map))
        return NotASpotMap(err);
    ClearErrorRecord(err);
    return map->addReference();
}

int orv3d_spot_map_release(SpotMap* map, orv3d_error* err) {
    if (!IsSpotMap(map))
        return NotASpotMap(err);
    // Nothing of the map is read after the reference is dropped, since it may have been the last
    // one.
    ClearErrorRecord(err);
    return map->dropReference();
}

// Takes any pointer, so a caller can test a handle before using it as a map.
int orv3d_spot_map_check_validity(const void* map, orv3d_error* err) {
    if (!IsSpotMap(map))
        return NotASpotMap(err);
    return ClearErrorRecord(err);
}

} // extern "C"
