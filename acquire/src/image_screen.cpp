// Header checks of image files ahead of the image-file library.
#include "image_screen.h"

#include <optional>

namespace orv3d {

namespace {

// Bounds-checked number reading in the file's byte order. It borrows the bytes, so they must
// outlive the reader.
class TiffReader {
public:
    TiffReader(const uint8_t* bytes, size_t size, bool little)
        : bytes_(bytes), size_(size), little_(little) {}

    // The position is compared with the size before subtracting, and at + n is never formed, so a
    // huge offset taken from the file cannot wrap round the check. The bytes 2A 00 read as 42 in
    // little-endian order, and 00 2A in big-endian order.
    std::optional<uint64_t> number(uint64_t at, int n) const {
        if (at > size_ || size_ - at < static_cast<uint64_t>(n))
            return std::nullopt;
        uint64_t v = 0;
        for (int i = 0; i < n; ++i) {
            const uint64_t byte = bytes_[at + i];
            v |= little_ ? byte << (8 * i) : byte << (8 * (n - 1 - i));
        }
        return v;
    }

private:
    const uint8_t* bytes_;
    size_t size_;
    bool little_;
};

// TIFF field type codes; tags stored with any other type are refused by ReadValues.
constexpr uint16_t kShort = 3;
constexpr uint16_t kLong = 4;

// The values of one SHORT or LONG tag, as far as `most` of them.
struct TagValues {
    uint64_t count = 0;
    uint64_t first = 0;
    bool all_equal = true;
};

// A directory entry is 12 bytes: tag at 0, type at 2, count at 4, and at 8 either the values or
// their offset. An empty result means an unexpected type, a zero count or a read past the end of
// the file.
std::optional<TagValues> ReadValues(const TiffReader& r, uint64_t entry) {
    const auto type = r.number(entry + 2, 2);
    const auto count = r.number(entry + 4, 4);
    if (!type || !count || (*type != kShort && *type != kLong) || *count == 0)
        return std::nullopt;
    const int width = *type == kShort ? 2 : 4;
    uint64_t at = entry + 8;
    // Up to four bytes of values sit in the entry itself. Three SHORT bit depths take 6 bytes, so
    // the field then holds the file offset of the values instead. The count is at most 32 bits
    // wide, so this 64-bit product cannot overflow.
    if (*count * width > 4) {
        const auto offset = r.number(entry + 8, 4);
        if (!offset)
            return std::nullopt;
        at = *offset;
    }
    TagValues values;
    values.count = *count;
    // Sample tags hold one value per sample: a handful at most.
    const uint64_t checked = *count < 16 ? *count : 16;
    for (uint64_t i = 0; i < checked; ++i) {
        const auto v = r.number(at + i * width, width);
        if (!v)
            return std::nullopt;
        if (i == 0)
            values.first = *v;
        else if (*v != values.first)
            values.all_equal = false;
    }
    return values;
}

bool SoundBitDepth(uint64_t bits) {
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 32 ||
           bits == 64;
}

// Targa: the identification text and the colour map lie inside the file, and the depths are
// those the format has.
bool TargaHeaderIsSound(const uint8_t* b, size_t size) {
    // The fixed Targa header is 18 bytes, and all fields below lie inside it.
    if (size < 18)
        return false;
    const unsigned id_length = b[0];
    const unsigned map_type = b[1];
    const unsigned image_type = b[2];
    const unsigned map_length = b[5] | b[6] << 8;
    const unsigned map_depth = b[7];
    const unsigned width = b[12] | b[13] << 8;
    const unsigned height = b[14] | b[15] << 8;
    const unsigned depth = b[16];
    if (map_type > 1 || width == 0 || height == 0)
        return false;
    // Types 1 and 9 are the plain and run-length coded palette images, whose pixels are useless
    // without a colour map.
    const bool mapped = image_type == 1 || image_type == 9;
    if (mapped && (map_type != 1 || map_length == 0))
        return false;
    if (map_type == 1 && map_depth != 15 && map_depth != 16 && map_depth != 24 && map_depth != 32)
        return false;
    if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32)
        return false;
    // Entry depths are rounded up to whole bytes, so 15 bits take 2. A map of 256 entries at 24
    // bits is 768 bytes.
    const uint64_t map_bytes = map_type == 1 ? uint64_t{map_length} * ((map_depth + 7) / 8) : 0;
    // The comparison is strict, so at least one byte must follow the header, text and map. With no
    // text and a 768-byte map, the file must be longer than 786 bytes.
    return 18 + id_length + map_bytes < size;
}

} // namespace

// Follows the header to the first directory, collects the five tags that fix the pixel layout, and
// judges them together at the end because tags may depend on one another. Later directories are
// not looked at.
bool TiffHeaderIsSound(const uint8_t* bytes, size_t size, TiffShape shape) {
    if (size < 8)
        return false;
    const bool little = bytes[0] == 'I' && bytes[1] == 'I';
    if (!little && !(bytes[0] == 'M' && bytes[1] == 'M'))
        return false;
    const TiffReader r(bytes, size, little);
    const auto magic = r.number(2, 2);
    const auto directory = r.number(4, 4);
    if (!magic || *magic != 42 || !directory)
        return false;
    const auto entries = r.number(*directory, 2);
    if (!entries || *entries == 0)
        return false;
    // Starting values are the TIFF defaults for absent tags: one sample of one bit, unsigned.
    // Width and height have no default, so their 0 makes a file without them fail the final check.
    uint64_t width = 0, height = 0, samples = 1, bits = 1, format = 1;
    bool bits_equal = true;
    // As the TIFF library does, the first of duplicate tags counts.
    bool seen[5] = {};
    for (uint64_t i = 0; i < *entries; ++i) {
        const uint64_t entry = *directory + 2 + 12 * i;
        const auto tag = r.number(entry, 2);
        if (!tag)
            return false;
        if (*tag != 256 && *tag != 257 && *tag != 258 && *tag != 277 && *tag != 339)
            continue;
        // Values are read before the duplicate test, so an unreadable duplicate still refuses the
        // file even though its value would be ignored.
        const auto values = ReadValues(r, entry);
        if (!values)
            return false;
        // Maps tags 256, 257 and 258 to slots 0 to 2, 277 to slot 3 and 339 to slot 4.
        const int slot = *tag == 277 ? 3 : *tag == 339 ? 4 : *tag - 256;
        if (seen[slot])
            continue;
        seen[slot] = true;
        switch (*tag) {
        case 256:
            width = values->first;
            break;
        case 257:
            height = values->first;
            break;
        case 258:
            bits = values->first;
            bits_equal = values->all_equal;
            break;
        case 277:
            samples = values->first;
            break;
        default:
            format = values->first;
            break;
        }
    }
    // Samples of differing depth are refused, because the checks only carry the first sample's
    // depth forward.
    if (width == 0 || height == 0 || samples == 0 || samples > 4 || !SoundBitDepth(bits) ||
        !bits_equal)
        return false;
    if (shape == TiffShape::SingleFloat)
        return samples == 1 && bits == 32 && format == 3;
    return true;
}

bool ImageHeaderIsSound(FREE_IMAGE_FORMAT fif, const uint8_t* bytes, size_t size) {
    switch (fif) {
    case FIF_TIFF:
        return TiffHeaderIsSound(bytes, size, TiffShape::Any);
    case FIF_TARGA:
        return TargaHeaderIsSound(bytes, size);
    default:
        return true;
    }
}

} // namespace orv3d
