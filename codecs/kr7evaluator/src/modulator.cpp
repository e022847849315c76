// The encoder: a step table chosen per group of 16 same-channel pixels by its largest neighbour
// difference, each pixel coded as the nearest step from its predictor, mono and colour lines.
#include "kr7evaluator/modulator.h"

#include "vzKroval/kroval_lines.h"

#include <algorithm>
#include <cstdlib>

namespace kr7 {

namespace {

using kroval::kStepTable;
using kroval::kTableThreshold;

// Table for a group of 16 same-channel pixels starting at `first`, `spacing` apart: the largest
// neighbour difference inside the group, and from the channel's previous pixel unless the group
// starts the line. Only pixels inside the line are read.
int choose_table(const uint8_t* line, int32_t width, int32_t first, int32_t spacing) {
    int largest = 0;
    int32_t from = first >= spacing ? first - spacing : first;
    const int32_t last = first + 15 * spacing;
    for (int32_t k = from + spacing; k <= last && k < width; k += spacing) {
        largest = std::max(
            largest, std::abs(static_cast<int>(line[k]) - static_cast<int>(line[k - spacing])));
    }
    if (largest > kTableThreshold[2]) {
        return 3;
    }
    if (largest > kTableThreshold[1]) {
        return 2;
    }
    return largest > kTableThreshold[0] ? 1 : 0;
}

// Index of the step entry nearest to the distance a: the first entry with the smallest
// distance, searched from a best distance of 255 (so entry 0 when every distance is 255 or more).
constexpr int nearest_entry_by_search(const int32_t (&steps)[16], int a) {
    int best = 255;
    int index = 0;
    for (int k = 0; k < 8; ++k) {
        const int distance = steps[k] > a ? steps[k] - a : a - steps[k];
        if (distance < best) {
            best = distance;
            index = k;
        }
    }
    return index;
}

// Code and signed step for every difference d = pixel - predictor of each table, so that coding
// a pixel is one lookup. Beyond +-512 every distance is 255 or more, so entry 0 is taken there
// exactly as at +-512.
struct StepChoice {
    int16_t step;
    uint8_t code;
};

constexpr int kMaxDifference = 512;

struct StepChoices {
    StepChoice by_difference[4][2 * kMaxDifference + 1];
};

constexpr StepChoices make_step_choices() {
    StepChoices choices{};
    for (int t = 0; t < 4; ++t) {
        for (int d = -kMaxDifference; d <= kMaxDifference; ++d) {
            const int index = nearest_entry_by_search(kStepTable.entry[t], d < 0 ? -d : d);
            const int step = kStepTable.entry[t][index];
            choices.by_difference[t][d + kMaxDifference] =
                d < 0 ? StepChoice{static_cast<int16_t>(-step), static_cast<uint8_t>(index | 8)}
                      : StepChoice{static_cast<int16_t>(step), static_cast<uint8_t>(index)};
        }
    }
    return choices;
}

constexpr StepChoices kStepChoices = make_step_choices();

static_assert(kStepTable.entry[3][7] + 255 <= kMaxDifference);

// Nearest step of the table towards the pixel; moves the predictor exactly as the decoder will.
inline uint8_t code_pixel(int16_t& predictor, uint8_t value, int table) {
    const int d = std::clamp(static_cast<int>(value) - predictor, -kMaxDifference, kMaxDifference);
    const StepChoice choice = kStepChoices.by_difference[table][d + kMaxDifference];
    predictor = static_cast<int16_t>(predictor + choice.step);
    return choice.code;
}

uint8_t selector_byte(const int (&slots)[4], int filled) {
    unsigned byte = 0;
    for (int s = 0; s < filled; ++s) {
        byte |= static_cast<unsigned>(slots[s]) << (2 * s);
    }
    return static_cast<uint8_t>(byte);
}

// Writes the code bytes of one line; bytes past the modulated line length are dropped. Only an
// odd width reaches that far, with the code of its last pixel, which lies beyond the 32-pixel
// blocks that any decoder restores.
class LineWriter {
public:
    LineWriter(uint8_t* line, int32_t limit) : line_(line), limit_(limit) {}
    void put(int32_t pos, uint8_t byte) {
        if (pos < limit_) {
            line_[pos] = byte;
        }
    }
    void merge_high(int32_t pos, uint8_t nibble) {
        if (pos < limit_) {
            line_[pos] = static_cast<uint8_t>(line_[pos] | (nibble << 4));
        }
    }

private:
    uint8_t* line_;
    int32_t limit_;
};

void modulate_mono_line(const uint8_t* src, uint8_t* dst, int32_t width) {
    LineWriter out(dst, kroval::ModulatedLineBytes(width, kroval::LineKind::Mono));
    out.put(0, static_cast<uint8_t>(width / 32));
    const uint8_t start = width > 0 ? src[0] : 0;
    out.put(1, start);
    int16_t predictor = start;
    int32_t pos = 2;
    int32_t selector_pos = 0;
    int slots[4] = {};
    int filled = 0;
    for (int32_t i = 0; i < width; ++i) {
        if (i % 64 == 0) {
            selector_pos = pos++;
            filled = 0;
        }
        if (i % 16 == 0) {
            slots[filled++] = choose_table(src, width, i, 1);
        }
        const uint8_t code = code_pixel(predictor, src[i], slots[filled - 1]);
        if (i % 2 == 0) {
            out.put(pos, code);
        } else {
            out.merge_high(pos++, code);
        }
        if (i % 64 == 63 || i == width - 1) {
            out.put(selector_pos, selector_byte(slots, filled));
        }
    }
}

} // namespace

int32_t ModulateImage(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                      int32_t dstStride) {
    for (int32_t r = 0; r < height; ++r) {
        modulate_mono_line(src + static_cast<ptrdiff_t>(r) * width,
                           dst + static_cast<ptrdiff_t>(r) * dstStride, width);
    }
    return 0;
}

int32_t ModulateLineColor(const uint8_t* srcLine, uint8_t* dstLine, int32_t width) {
    LineWriter out(dstLine, kroval::ModulatedLineBytes(width, kroval::LineKind::Color));
    out.put(0, static_cast<uint8_t>(width / 32));
    // A line of one pixel has no channel 1: its predictor starts at 0.
    int16_t predictor[2] = {width > 0 ? srcLine[0] : uint8_t{0},
                            width > 1 ? srcLine[1] : uint8_t{0}};
    out.put(1, static_cast<uint8_t>(predictor[0]));
    out.put(2, static_cast<uint8_t>(predictor[1]));
    int32_t pos = 3;
    int32_t selector_pos = 0;
    int slots[4] = {};
    int filled = 0;
    for (int32_t j = 0; j < width; j += 2) {
        if (j % 64 == 0) {
            selector_pos = pos++;
            filled = 0;
        }
        if (j % 32 == 0) {
            slots[filled++] = choose_table(srcLine, width, j, 2);
            slots[filled++] = choose_table(srcLine, width, j + 1, 2);
        }
        uint8_t byte = code_pixel(predictor[0], srcLine[j], slots[filled - 2]);
        // The last pixel of an odd width has no partner: its high nibble stays 0.
        if (j + 1 < width) {
            byte = static_cast<uint8_t>(
                byte | (code_pixel(predictor[1], srcLine[j + 1], slots[filled - 1]) << 4));
        }
        out.put(pos++, byte);
        if (j % 64 == 62 || j + 2 >= width) {
            out.put(selector_pos, selector_byte(slots, filled));
        }
    }
    return 0;
}

} // namespace kr7
