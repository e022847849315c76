#pragma once
// Where the 3D cameras put their peak data in a frame and how it is packed: one table that the
// peak finder's decoders, the synthetic frame generator and the tests all read.
//
// A peak line is one frame row (F2: one frame column) of peak data; line +k is the k-th peak
// line after the first. At profile point i each peak line holds one plane sample, 8 or 16 bits
// wide; a byte of peak data fills the top 8 of the sample's significant bits.
#include <cstdint>

namespace orv3d::vzxpeakfinder::layout {

enum Model : int32_t { kF2 = 0, kF3 = 1, kF4 = 2, kF5 = 3, kF6 = 4, kF7 = 5, kModelCount = 6 };

// The model codes as they occur in the camera's "CameraName", in model order.
inline constexpr const char* kModelCodes[kModelCount] = {"F2", "F3", "F4", "F5", "F6", "F7"};

// How one value is packed into the samples of its peak line (or its pair of lines).
enum class Form : uint8_t {
    Absent,     // the layout has no such value
    Sample,     // the sample as stored: a 16-bit sample unshifted, a byte zero-extended
    Word,       // lines hi and lo: the data byte of hi, then the data byte of lo
    Byte,       // the data byte of the sample
    HighNibble, // the top four bits of the data byte
    LowSixBits, // the low six bits of the data byte
    RawByte,    // the byte at the sample's address, whatever the plane's width
    RawWord,    // lines hi and lo: the raw byte of hi, then the raw byte of lo
};

struct Field {
    Form form = Form::Absent;
    int8_t line = 0;    // +k of the value (of its high byte for the two-line forms)
    int8_t line_lo = 0; // +k of the low byte of the two-line forms
    // The line carries another value of the layout; the routine reads it as it stands (the
    // line scan of F6 and F7 reads line +0 whatever the format).
    bool shared = false;
};

inline constexpr int32_t kAnyFormat = INT32_MIN;

// One layout: the lines of a model under one 3D data format.
struct Layout {
    int32_t model;
    int32_t data_format; // kAnyFormat: every format the model's earlier rows do not name
    Field line_scan;
    Field position;
    Field quality;
    Field width;
    float width_scale; // the width value is multiplied by it
};

namespace detail {
inline constexpr Field kNone{};
constexpr Field Word(int hi, int lo) {
    return {Form::Word, static_cast<int8_t>(hi), static_cast<int8_t>(lo), false};
}
constexpr Field At(Form form, int line, bool shared = false) {
    return {form, static_cast<int8_t>(line), 0, shared};
}
} // namespace detail

// Rows of a model are looked up in order; the first whose format matches wins.
inline constexpr Layout kLayouts[] = {
    // model, format, line scan, position, quality, width, width scale
    {kF2,
     kAnyFormat,
     detail::kNone,
     detail::Word(0, 1),
     {Form::RawWord, 3, 4, false},
     detail::At(Form::RawByte, 2),
     0.25f},
    {kF3, 0, detail::kNone, detail::Word(0, 1), detail::At(Form::HighNibble, 3),
     detail::At(Form::LowSixBits, 2), 1.0f},
    {kF3, kAnyFormat, detail::kNone, detail::Word(0, 1), detail::At(Form::Byte, 2),
     detail::At(Form::HighNibble, 3), 1.0f},
    {kF4, 0, detail::At(Form::Sample, 0), detail::Word(1, 2), detail::At(Form::HighNibble, 4),
     detail::At(Form::LowSixBits, 3), 1.0f},
    {kF4, kAnyFormat, detail::At(Form::Sample, 0), detail::Word(1, 2), detail::At(Form::Byte, 3),
     detail::At(Form::HighNibble, 4), 1.0f},
    {kF5, 0, detail::At(Form::Sample, 0), detail::Word(1, 2), detail::At(Form::HighNibble, 4),
     detail::At(Form::LowSixBits, 3), 1.0f},
    {kF5, kAnyFormat, detail::At(Form::Sample, 0), detail::Word(1, 2), detail::At(Form::Byte, 3),
     detail::At(Form::HighNibble, 4), 1.0f},
    {kF6, 3, detail::At(Form::Sample, 0, true), detail::Word(0, 1), detail::At(Form::HighNibble, 3),
     detail::At(Form::LowSixBits, 2), 1.0f},
    {kF6, 4, detail::At(Form::Sample, 0, true), detail::Word(0, 1), detail::At(Form::Byte, 2),
     detail::At(Form::HighNibble, 3), 1.0f},
    {kF6, kAnyFormat, detail::At(Form::Sample, 0, true), detail::Word(0, 1), detail::kNone,
     detail::kNone, 1.0f},
    {kF7, 0, detail::At(Form::Sample, 0), detail::Word(1, 2), detail::At(Form::HighNibble, 4),
     detail::At(Form::LowSixBits, 3), 1.0f},
    {kF7, 1, detail::At(Form::Sample, 0), detail::Word(1, 2), detail::At(Form::Byte, 3),
     detail::At(Form::HighNibble, 4), 1.0f},
    {kF7, 2, detail::At(Form::Sample, 0, true), detail::Word(0, 1), detail::kNone, detail::kNone,
     1.0f},
    {kF7, 3, detail::At(Form::Sample, 0, true), detail::Word(0, 1), detail::At(Form::HighNibble, 3),
     detail::At(Form::LowSixBits, 2), 1.0f},
    {kF7, 4, detail::At(Form::Sample, 0, true), detail::Word(0, 1), detail::At(Form::Byte, 2),
     detail::At(Form::HighNibble, 3), 1.0f},
    {kF7, 5, detail::At(Form::Sample, 0), detail::Word(1, 2), detail::kNone, detail::kNone, 1.0f},
    {kF7, kAnyFormat, detail::At(Form::Sample, 0, true), detail::Word(0, 1), detail::kNone,
     detail::kNone, 1.0f},
};

// The layout of a model under a data format; null for a model outside 0..5.
constexpr const Layout* FindLayout(int32_t model, int32_t data_format) {
    for (const Layout& l : kLayouts)
        if (l.model == model && (l.data_format == data_format || l.data_format == kAnyFormat))
            return &l;
    return nullptr;
}

// What a model's frames share, whatever the format.
struct ModelTraits {
    bool columns;               // the peak lines are frame columns (F2)
    float position_scale_wide;  // position = word x scale on a 16-bit plane
    float position_scale_byte;  // ... and on a byte plane
    int32_t mode1_margin;       // mode 1: "Frame too small" when D - margin < C; -1: PeakRowCount
    int32_t mode2_minimum;      // mode 2: "Frame too small" when D < minimum; -1: PeakRowCount
    bool needs_peak_data;       // mode 0 is refused before the frame is touched
    const char* mode_error;     // the text for a mode other than 1 and 2
    int32_t second_peak_offset; // lines between the first and the second peak (F4/F5), else 0
};

inline constexpr ModelTraits kModelTraits[kModelCount] = {
    {true, 1.0f / 64, 1.0f / 64, 4, 4, false, "Error reading camera mode", 0},
    {false, 1.0f / 64, 1.0f / 64, 4, 4, false, "Error in camera mode", 0},
    {false, 1.0f / 64, 1.0f / 64, 5, 4, true, "Mode not supported", 5},
    {false, 1.0f / 64, 1.0f / 16, 5, 4, true, "Mode not supported", 5},
    {false, 1.0f / 16, 1.0f / 16, -1, -1, true, "Mode not supported", 0},
    {false, 1.0f / 16, 1.0f / 16, -1, -1, true, "Mode not supported", 0},
};

// How many frame rows the peak data of one frame occupies; -1 when the model or format has no
// row count (F2, whose peak data lies in columns, and F6/F7 formats outside 0..5).
constexpr int32_t PeakRowCount(int32_t model, int32_t data_format, int32_t peaks) {
    switch (model) {
    case kF3:
        return 4;
    case kF4:
    case kF5:
        return peaks == 1 ? 5 : 10;
    case kF6:
    case kF7:
        switch (data_format) {
        case 0:
        case 1:
            return 5;
        case 2:
            return 2;
        case 3:
        case 4:
            return 4;
        case 5:
            return 3;
        default:
            return -1;
        }
    default:
        return -1;
    }
}

} // namespace orv3d::vzxpeakfinder::layout
