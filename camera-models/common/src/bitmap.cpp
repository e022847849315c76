// Reading the BMP files of the stored and test images, bounded by the file's own size.
#include "models/bitmap.h"

#include "camera/status_codes.h"
#include "platform/regular_file.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace models {

namespace {

// A BMP file begins with a 14-byte file header and continues with an info header of at least 40
// bytes. The parser reads its fields at fixed positions counted from these two sizes.
constexpr size_t kFileHeader = 14;
constexpr size_t kInfoHeader = 40;
constexpr StatusCode kFileError = -798;

// Building the number byte by byte makes it independent of the host's byte order and of alignment.
// The top byte is widened to unsigned first, because shifting an int of 0x80 or more left by 24
// would run into its sign bit.
uint32_t le32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Every refusal gives the same code, so only the text tells the causes apart; a caller that does
// not want it passes null.
StatusCode refuse(std::string* problem, const char* why) {
    if (problem)
        *problem = why;
    return kFileError;
}

} // namespace

// Neither coordinate is checked here, so x and y must lie inside the image. An 8-bit pixel is
// returned as its stored byte, without a palette lookup.
uint8_t Bitmap::grey(int32_t x, int32_t y) const {
    const uint8_t* r = row(y);
    if (bits == 8)
        return r[x];
    const uint8_t* p = r + static_cast<size_t>(x) * static_cast<size_t>(bits / 8);
    // Pixels are stored blue, green, red, so p[2] is red. The weights add up to 1, and the added
    // 0.5 turns the truncating cast into rounding.
    return static_cast<uint8_t>(0.3 * p[2] + 0.59 * p[1] + 0.11 * p[0] + 0.5);
}

StatusCode parse_bitmap(const uint8_t* bytes, size_t size, const std::vector<int32_t>& accepted,
                        Bitmap* out, std::string* problem) {
    if (size < kFileHeader + kInfoHeader)
        return refuse(problem, "the file is shorter than its headers");
    const uint8_t* info = bytes + kFileHeader;
    const uint32_t offset = le32(bytes + 10);
    const auto width = static_cast<int32_t>(le32(info + 4));
    const auto height = static_cast<int32_t>(le32(info + 8));
    const int32_t bits = le16(info + 14);
    const uint32_t compression = le32(info + 16);
    const uint32_t image_size = le32(info + 20);
    if (std::find(accepted.begin(), accepted.end(), bits) == accepted.end())
        return refuse(problem, "the bit count is not taken");
    // Besides refusing top-down images, which carry a negative height, this keeps the division for
    // the stride away from zero.
    if (width <= 0 || height <= 0)
        return refuse(problem, "the width or height is not positive");
    if (compression != 0)
        return refuse(problem, "the image is compressed");
    if (image_size == 0)
        return refuse(problem, "the header gives no image size");
    // The offset is compared first so that the unsigned subtraction cannot wrap around.
    if (offset > size || image_size > size - offset)
        return refuse(problem, "the pixel data lies past the end of the file");
    // The row length comes from the stated image size and so includes padding: 16 bytes over 2
    // rows give 8, even when the width is 5 at 8 bits.
    const size_t stride = image_size / static_cast<uint32_t>(height);
    if (stride < static_cast<size_t>(width) * static_cast<size_t>(bits / 8))
        return refuse(problem, "the rows are shorter than the width");
    // The output is filled only after all checks have passed, so a refused file leaves it as it
    // was.
    out->width = width;
    out->height = height;
    out->bits = bits;
    out->stride = stride;
    out->data.assign(bytes + offset, bytes + offset + image_size);
    return 0;
}

StatusCode read_bitmap(const char* path, const std::vector<int32_t>& accepted, Bitmap* out,
                       std::string* problem) {
    const std::optional<std::string> text = path ? platform::read_regular_file(path) : std::nullopt;
    if (!text)
        return refuse(problem, "the file cannot be opened");
    return parse_bitmap(reinterpret_cast<const uint8_t*>(text->data()), text->size(), accepted, out,
                        problem);
}

} // namespace models
