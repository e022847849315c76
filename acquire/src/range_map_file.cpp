// Range map files: "ARM\n", a four-byte version field, metadata by version, then the values as a
// 32-bit float TIFF image (profiles as rows in version 4, as columns in versions 0 to 3).
#include <FreeImage.h>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "acquire/error.h"
#include "acquire/range_map.h"
#include "export_frame.h"
#include "frame_files.h"
#include "frame_impl.h"
#include "image_load.h"
#include "image_screen.h"
#include "metric_config.h"
#include "platform/atomic_file.h"
#include "platform/regular_file.h"
#include "profile_impl.h"
#include "range_map_impl.h"
#include "text_scan.h"

namespace {

using orv3d::ClearErrorRecord;
using orv3d::Ref;
using orv3d::SetErrorRecord;
using orv3d::core::Frame;
using orv3d::core::MetricConfig;
using orv3d::core::RangeMap;

constexpr char kSignature[4] = {'A', 'R', 'M', '\n'};
constexpr size_t kMetricTextBytes = 441;

struct BitmapDeleter {
    void operator()(FIBITMAP* bitmap) const noexcept { FreeImage_Unload(bitmap); }
};
using UniqueBitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

struct MemoryDeleter {
    void operator()(FIMEMORY* memory) const noexcept { FreeImage_CloseMemory(memory); }
};
using UniqueMemory = std::unique_ptr<FIMEMORY, MemoryDeleter>;

// The version field: a text that ends at the first NUL, read as a formatted stream reads an int.
bool ParseVersion(const char (&field)[4], int32_t& version) {
    size_t n = 0;
    while (n < 4 && field[n] != 0)
        ++n;
    orv3d::TextScan scan(std::string_view(field, n));
    return scan.readInt32(version);
}

// The metric text of a version-2 file: step[0], the projection and the back projection.
std::unique_ptr<MetricConfig> ParseMetricText(const char* bytes) {
    size_t n = 0;
    while (n < kMetricTextBytes && bytes[n] != 0)
        ++n;
    orv3d::TextScan scan(std::string_view(bytes, n));
    auto metric = std::make_unique<MetricConfig>();
    float values[22];
    for (float& v : values)
        if (!scan.readFloat(v))
            return nullptr;
    metric->step[0] = values[0];
    metric->step[1] = metric->step[2] = 0;
    std::memcpy(&metric->projection[0][0], values + 1, sizeof(float) * 12);
    std::memcpy(&metric->back_projection[0][0], values + 13, sizeof(float) * 9);
    return metric;
}

// The image of versions 0 to 3 turned into the version-4 orientation: D(row y, column x) =
// S(row x, column y), rows counted from the top; values move as bit patterns.
UniqueBitmap TurnToRows(FIBITMAP* s) {
    const unsigned w = FreeImage_GetWidth(s);
    const unsigned h = FreeImage_GetHeight(s);
    UniqueBitmap d(FreeImage_AllocateT(FIT_FLOAT, static_cast<int>(h), static_cast<int>(w), 32));
    if (d == nullptr)
        return d;
    // In scanline order (scanline 0 at the bottom): D scanline y, pixel x is S scanline
    // h - 1 - x, pixel w - 1 - y.
    for (unsigned y = 0; y < w; ++y) {
        auto* line =
            reinterpret_cast<uint32_t*>(FreeImage_GetScanLine(d.get(), static_cast<int>(y)));
        for (unsigned x = 0; x < h; ++x) {
            const auto* from = reinterpret_cast<const uint32_t*>(
                FreeImage_GetScanLine(s, static_cast<int>(h - 1 - x)));
            line[x] = from[w - 1 - y];
        }
    }
    return d;
}

int ReadRangeMap(const char* path, RangeMap** out, MetricConfig** metric, orv3d_error* err) {
    // The whole file, and only from a regular file: a folder, a FIFO or a device in its place is
    // refused at once. Beyond its image (at most 2^32 - 1 bytes, all the image-file library's
    // memory streams hold) a file carries a short header.
    constexpr size_t kMostFileBytes = size_t{UINT32_MAX} + (size_t{1} << 20);
    std::optional<std::string> content = platform::read_regular_file(path, kMostFileBytes);
    if (!content) {
        if (errno == EFBIG)
            throw std::bad_array_new_length();
        return SetErrorRecord(err, -5, "Cannot open the file \"%s\"", path);
    }
    const std::string_view file(*content);
    if (file.size() < 4)
        return SetErrorRecord(err, -5, "Cannot read the signature in the file \"%s\"", path);
    if (std::memcmp(file.data(), kSignature, 4) != 0)
        return SetErrorRecord(err, -5, "Wrong signature in the file \"%s\"", path);
    int32_t version = 0;
    char field[4] = {};
    if (file.size() >= 8)
        std::memcpy(field, file.data() + 4, 4);
    if (file.size() < 8 || !ParseVersion(field, version))
        return SetErrorRecord(err, -5, "Cannot read the version in the file \"%s\"", path);
    if (version > 4)
        return SetErrorRecord(err, -5, "Unsupported version %i in the file \"%s\"", version, path);

    // Where the image starts; a version 0 or 1 file may end inside the bytes skipped.
    int64_t image_start = 8;
    switch (version) {
    case 0:
        image_start += 481;
        break;
    case 1:
        image_start += 961;
        break;
    case 2: {
        if (file.size() < 8 + kMetricTextBytes)
            return SetErrorRecord(err, -5, "Cannot read the metric config in the file \"%s\"",
                                  path);
        char text[kMetricTextBytes];
        std::memcpy(text, file.data() + 8, kMetricTextBytes);
        std::unique_ptr<MetricConfig> record = ParseMetricText(text);
        if (record == nullptr)
            return SetErrorRecord(err, -5, "Cannot understand the metric config in the file \"%s\"",
                                  path);
        // Handed over at once: the caller owns it also when a later step fails.
        if (metric != nullptr)
            *metric = record.release();
        image_start += kMetricTextBytes;
        break;
    }
    case 3: {
        // A line that runs to the end of the file leaves no image.
        const size_t line_end = file.find('\n', 8);
        image_start = line_end == std::string_view::npos ? -1 : static_cast<int64_t>(line_end + 1);
        break;
    }
    default:
        break;
    }
    const int64_t size = image_start < 0 ? 0 : static_cast<int64_t>(file.size()) - image_start;
    if (size == 0)
        return SetErrorRecord(err, -5, "Cannot read the range map size in the file \"%s\"", path);
    // A file that ends inside its metadata has a negative image size: nothing is allocated.
    if (size < 0)
        throw std::bad_array_new_length();
    // The image-file library's memory streams hold at most 2^32 - 1 bytes.
    if (size > int64_t{UINT32_MAX})
        throw std::bad_array_new_length();
    BYTE* const bytes_data = reinterpret_cast<BYTE*>(content->data() + image_start);
    const size_t bytes_size = static_cast<size_t>(size);

    orv3d::EnsureImageLibrary();
    UniqueBitmap image;
    {
        UniqueMemory memory(FreeImage_OpenMemory(bytes_data, static_cast<DWORD>(size)));
        if (memory == nullptr)
            return SetErrorRecord(err, -2, "Cannot allocate the image from the file \"%s\"", path);
        // Always TIFF: the format is not guessed from the bytes.
        // Only a single-float image can be a map; nothing else reaches the library's reader.
        if (orv3d::TiffHeaderIsSound(bytes_data, bytes_size, orv3d::TiffShape::SingleFloat))
            image.reset(orv3d::LoadImageMemory(FIF_TIFF, memory.get(), bytes_data, bytes_size, 0));
    }
    std::string().swap(*content);
    if (image == nullptr || FreeImage_GetImageType(image.get()) != FIT_FLOAT)
        return SetErrorRecord(err, -5, "Wrong image format in the file \"%s\"", path);
    if (version <= 3) {
        image = TurnToRows(image.get());
        if (image == nullptr)
            return SetErrorRecord(err, -2, "Cannot allocate the loading the file \"%s\"", path);
    }
    Frame* viewing = nullptr;
    const int rc = orv3d::FrameFromBitmap(orv3d::OwnBitmap(image.release()), &viewing, err);
    if (rc < 0)
        return rc;
    Ref<Frame> frame(viewing);
    *out = nullptr;
    return orv3d_range_map_new_from_frame(frame.get(), 0, out, err);
}

// The map's filled rows as a Deflate-compressed float TIFF in memory, behind the 8 header bytes.
// Returns false when an image or stream cannot be had.
bool EncodeRangeMap(RangeMap& map, std::string& bytes) {
    if (map.count <= 0)
        return false;
    UniqueBitmap image(FreeImage_AllocateT(FIT_FLOAT, map.profile_length, map.count, 32));
    if (image == nullptr)
        return false;
    // Row i from the top is scanline count - 1 - i.
    for (int32_t i = 0; i < map.count; ++i)
        std::memcpy(FreeImage_GetScanLine(image.get(), map.count - 1 - i), map.row(i),
                    sizeof(float) * static_cast<size_t>(map.profile_length));
    UniqueMemory memory(FreeImage_OpenMemory());
    if (memory == nullptr ||
        !FreeImage_SaveToMemory(FIF_TIFF, image.get(), memory.get(), TIFF_DEFLATE))
        return false;
    BYTE* data = nullptr;
    DWORD size = 0;
    if (!FreeImage_AcquireMemory(memory.get(), &data, &size))
        return false;
    bytes.reserve(8 + size);
    bytes.assign("ARM\n004\n", 8);
    bytes.append(reinterpret_cast<const char*>(data), size);
    return true;
}

} // namespace

extern "C" {

int orv3d_range_map_new_from_file(const char* path, RangeMap** out, MetricConfig** metric,
                                  orv3d_error* err) {
    if (metric != nullptr)
        *metric = nullptr;
    try {
        const int rc = ReadRangeMap(path, out, metric, err);
        return rc < 0 ? rc : ClearErrorRecord(err);
    } catch (const std::bad_alloc& e) {
        return orv3d::ReportBadAlloc(err, e);
    } catch (...) {
        return orv3d::SetUnknownErrorRecord(err);
    }
}

int orv3d_range_map_save_to_file(RangeMap* map, const char* path, orv3d_error* err) {
    if (!orv3d::IsRangeMap(map))
        return SetErrorRecord(err, -13, "Not a RangeMap");
    try {
        orv3d::EnsureImageLibrary();
        std::string bytes;
        if (!EncodeRangeMap(*map, bytes))
            return SetErrorRecord(err, -2, "Cannot allocate enough memory");
        try {
            platform::write_file_atomically(path, bytes);
        } catch (const platform::AtomicWriteError& e) {
            // The old file stays as it was; say whether the new one could not be created or put
            // in place, or its bytes could not be written.
            if (e.target_not_created())
                return SetErrorRecord(err, -5, "Cannot open and create file \"%s\"", path);
            return SetErrorRecord(err, -5, "Cannot write the image data to the file \"%s\"", path);
        }
        return ClearErrorRecord(err);
    } catch (const std::bad_alloc&) {
        return SetErrorRecord(err, -2, "Cannot allocate enough memory");
    } catch (...) {
        return orv3d::SetUnknownErrorRecord(err);
    }
}

int orv3d_metric_config_release(MetricConfig* metric, orv3d_error* err) {
    if (!orv3d::IsExactly<MetricConfig>(metric))
        return SetErrorRecord(err, -1, "Not a MetricConfig");
    ClearErrorRecord(err);
    return metric->dropReference();
}

} // extern "C"
