#pragma once
// Component planes of 16-bit signed samples and the places of subband samples in them.
#include <cstdint>
#include <memory>

namespace Velzora::RVL {

class image_memory {
public:
    // Zero-filled planes of width x height; scheme 0 (one subband), 1 (16 subbands in 4x4
    // cells) or 2 (16 subbands side by side). Throws RvlError when the sizes do not fit it.
    // Without `zeroed` the samples are left as they come, for a caller that writes every one.
    image_memory(int components, int width, int height, int scheme, bool zeroed = true);
    // Throws the RvlError the constructor throws for these sizes, if any.
    static void checkSizes(int components, int width, int height, int scheme);

    int components() const { return components_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int scheme() const { return scheme_; }
    int subbands() const { return scheme_ == 0 ? 1 : 16; }
    int subbandWidth() const { return subbandWidth_; }
    int subbandHeight() const { return subbandHeight_; }

    // Samples of one component, row by row.
    std::int16_t* plane(int c) { return planes_[c].get(); }
    const std::int16_t* plane(int c) const { return planes_[c].get(); }
    std::int16_t& at(int c, int x, int y) {
        return planes_[c][static_cast<std::size_t>(y) * width_ + x];
    }
    std::int16_t at(int c, int x, int y) const {
        return planes_[c][static_cast<std::size_t>(y) * width_ + x];
    }

    // Sample position of subband sample (sx, sy) of subband b.
    void subbandPosition(int b, int sx, int sy, int& x, int& y) const;

private:
    int components_;
    int width_;
    int height_;
    int scheme_;
    int subbandWidth_;
    int subbandHeight_;
    std::unique_ptr<std::int16_t[]> planes_[4];
};

// Column and row offset of subband b inside a 4x4 cell (storing scheme 1).
inline int cellColumnOffset(int b) {
    return 2 * (b & 1) + ((b >> 3) & 1);
}
inline int cellRowOffset(int b) {
    return (b >> 1) & 3;
}

} // namespace Velzora::RVL
