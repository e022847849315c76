// Synthetic 3D frames: points along a seeded line, peak values packed into lines per the layout's
// fields, the optional 2D image, and the values a decoder is expected to return.
#include "frames3d/frames3d.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>

namespace simulators::frames3d {

namespace {

namespace layout = orv3d::vzxpeakfinder::layout;
using layout::Field;
using layout::Form;

// A resolution other than 1 or 2 counts as 8 bits, which makes the shift in PeakSample zero.
int32_t BitsOf(const Setting& s) {
    switch (s.resolution) {
    case 1:
        return 10;
    case 2:
        return 12;
    default:
        return 8;
    }
}

bool Wide(const Setting& s) {
    return s.datatype == 16;
}

// Samples of one value: the bytes it puts on the lines of its field.
struct LineValue {
    // Stays false when the field puts nothing on the line asked for, and PeakSample then tries the
    // next value.
    bool present = false;
    bool raw = false; // the value is the sample itself (raw bytes, line scan)
    uint32_t value = 0;
};

// What `field` puts on its line +k for `value`.
LineValue Encode(const Field& field, int32_t k, uint32_t value) {
    LineValue v;
    // A shared field has no sample of its own. Reporting it as not present lets the value that
    // really fills the line be found.
    if (field.form == Form::Absent || field.shared)
        return v;
    // Only the two word forms use line_lo. The word 0xABCD puts 0xAB on field.line and 0xCD on
    // field.line_lo.
    const bool two_lines = field.form == Form::Word || field.form == Form::RawWord;
    if (k == field.line) {
        v.present = true;
        switch (field.form) {
        case Form::Sample:
            v.raw = true;
            v.value = value;
            break;
        case Form::Word:
            v.value = (value >> 8) & 0xFF;
            break;
        case Form::Byte:
            v.value = value & 0xFF;
            break;
        case Form::HighNibble:
            // A quality of 0xA becomes 0xA5, so a decoder that forgets to drop the low nibble
            // gives a wrong value.
            v.value = ((value & 0xF) << 4) | 0x5; // the low nibble carries nothing
            break;
        case Form::LowSixBits:
            // A width of 0x15 becomes 0x95; a decoder has to mask the top bits to get 0x15 back.
            v.value = (value & 0x3F) | 0x80; // the top two bits carry nothing
            break;
        case Form::RawByte:
            v.raw = true;
            v.value = value & 0xFF;
            break;
        case Form::RawWord:
            v.raw = true;
            v.value = (value >> 8) & 0xFF;
            break;
        case Form::Absent:
            break;
        }
    } else if (two_lines && k == field.line_lo) {
        v.present = true;
        v.raw = field.form == Form::RawWord;
        v.value = value & 0xFF;
    }
    return v;
}

// The sample the camera puts on peak line +k (of one peak's set of lines) for `peak`.
uint32_t PeakSample(const Setting& s, const Peak& peak, int32_t k) {
    const layout::Layout& l = LayoutOf(s);
    // The order matters when two fields name the same line: the first one present wins, and the
    // line scan comes first.
    const LineValue candidates[] = {
        Encode(l.line_scan, k, peak.line_scan), Encode(l.position, k, peak.position),
        Encode(l.quality, k, peak.quality), Encode(l.width, k, peak.width)};
    for (const LineValue& v : candidates) {
        if (!v.present)
            continue;
        if (!Wide(s))
            return v.value & 0xFF;
        // Raw values are not moved to the top bits of the resolution and get no stray bits.
        if (v.raw)
            return v.value & 0xFFFF;
        const int32_t bits = BitsOf(s);
        // Coded bytes sit in the top eight of the significant bits. With 12 bits the shift is 4,
        // so 0xAB becomes 0x0AB0.
        const int32_t shift = bits - 8;
        uint32_t sample = v.value << shift;
        // Sets the bits below the data byte and those above the resolution. With 12 bits the masks
        // are 0x000F and 0xF000, which turn 0x0AB0 into 0xFABF.
        if (s.stray_bits)
            sample |= ((1u << shift) - 1) | (0xFFFFu & ~((1u << bits) - 1));
        return sample & 0xFFFF;
    }
    // A peak line that no field uses stays zero.
    return 0;
}

int32_t ImageLines(const Setting& s) {
    return s.mode == 2 ? 0 : s.image_lines;
}

bool Columns(const Setting& s) {
    return s.model == layout::kF2;
}

// Gives the distance between the two peaks' sets of lines, or all the lines when the model has no
// second set. It is 0 only if the frame has no peak lines, and then MakeFrame's loop, which
// divides by it, does not run.
int32_t LinesPerPeak(const Setting& s) {
    const int32_t second = layout::kModelTraits[s.model].second_peak_offset;
    return second > 0 ? second : PeakLineCount(s);
}

} // namespace

// Throws rather than returning null, so the callers here can use the layout without a check.
const layout::Layout& LayoutOf(const Setting& setting) {
    const layout::Layout* l = layout::FindLayout(setting.model, setting.data_format);
    if (l == nullptr)
        throw std::invalid_argument("frames3d: unknown camera model");
    return *l;
}

int32_t PeakLineCount(const Setting& s) {
    const layout::Layout& l = LayoutOf(s);
    if (s.mode == 0)
        return 0;
    if (s.model == layout::kF2)
        return 5;
    const int32_t rows = layout::PeakRowCount(s.model, s.data_format, s.peaks);
    if (rows > 0)
        return rows;
    // A format without a row count: as many rows as its values use.
    int32_t used = 0;
    // The count is the highest line index in use plus one, so a gap between the fields' lines
    // still counts as a row.
    for (const Field* f : {&l.line_scan, &l.position, &l.quality, &l.width})
        if (f->form != Form::Absent)
            used = std::max<int32_t>(used, std::max(f->line, f->line_lo) + 1);
    return used;
}

// The same setting and seed give the same points again, which lets a caller work out later what a
// frame held. Both peaks are drawn even if the setting uses one, so the peak count does not change
// the sequence. Adding or reordering draws changes the values for every seed.
std::vector<Point> MakePoints(const Setting& s, uint32_t seed) {
    const layout::Layout& l = LayoutOf(s);
    std::mt19937 random(seed);
    // The limit itself can be drawn, so callers pass the largest value and not the count.
    const auto draw = [&](uint32_t limit) {
        return static_cast<uint16_t>(std::uniform_int_distribution<uint32_t>(0, limit)(random));
    };
    const auto limit_of = [](const Field& f) -> uint32_t {
        switch (f.form) {
        case Form::Byte:
        case Form::RawByte:
            return 0xFF;
        case Form::HighNibble:
            return 0xF;
        case Form::LowSixBits:
            return 0x3F;
        case Form::Word:
        case Form::RawWord:
            return 0xFFFF;
        default:
            return 0;
        }
    };
    // A 16-bit plane carries the line scan at full resolution, up to 4095 with 12 bits; a byte
    // plane has room for 255.
    const uint32_t line_scan_limit = Wide(s) ? (1u << BitsOf(s)) - 1 : 0xFF;
    std::vector<Point> points(static_cast<size_t>(std::max(0, s.points)));
    for (Point& p : points)
        for (Peak& peak : p.peak) {
            peak.position = draw(0xFFFF);
            peak.quality = draw(limit_of(l.quality));
            peak.width = static_cast<uint8_t>(draw(limit_of(l.width)));
            // Where the line scan is absent or shared it has no sample of its own, so the point
            // holds 0 for it.
            peak.line_scan =
                l.line_scan.form == Form::Sample && !l.line_scan.shared ? draw(line_scan_limit) : 0;
        }
    return points;
}

Frame MakeFrame(const Setting& s, const std::vector<Point>& points) {
    if (s.datatype != 8 && s.datatype != 16)
        throw std::invalid_argument("frames3d: the plane is 8 or 16 bits wide");
    // The loop below indexes points by profile point, so the sizes must match exactly.
    if (points.size() != static_cast<size_t>(std::max(0, s.points)))
        throw std::invalid_argument("frames3d: one point per profile point");
    const int32_t image = ImageLines(s);
    const int32_t lines = PeakLineCount(s);
    const int32_t per_peak = LinesPerPeak(s);
    const int64_t bytes = Wide(s) ? 2 : 1;

    Frame f;
    f.datatype = s.datatype;
    // On F2 the frame lies on its side: 6 image lines, 5 peak lines and 10 points give 11 columns
    // by 10 rows, elsewhere the points are the columns.
    f.width = Columns(s) ? image + lines : s.points;
    f.height = Columns(s) ? s.points : image + lines;
    f.column_step = bytes;
    // Rows follow one another without padding.
    f.row_step = f.width * bytes;
    f.data.assign(static_cast<size_t>(f.row_step * f.height), 0);

    // Line y (column on F2) of profile point i.
    const auto put = [&](int32_t line, int32_t i, uint32_t sample) {
        const int32_t x = Columns(s) ? line : i;
        const int32_t y = Columns(s) ? i : line;
        uint8_t* p = f.data.data() + y * f.row_step + x * f.column_step;
        if (bytes == 2) {
            // Copies the sample in the host's byte order, with no demand on the alignment of the
            // byte buffer.
            const uint16_t v = static_cast<uint16_t>(sample);
            std::memcpy(p, &v, 2);
        } else {
            *p = static_cast<uint8_t>(sample);
        }
    };

    // Brings the image's 0 to 255 to the top bits of the resolution, as for the coded peak bytes:
    // with 12 bits, 255 becomes 4080.
    const int32_t shift = Wide(s) ? BitsOf(s) - 8 : 0;
    for (int32_t i = 0; i < s.points; ++i) {
        const Point& point = points[static_cast<size_t>(i)];
        // The 2D image: a laser line across the image at the height of the first peak.
        const double centre = s.line_at_peak_row
                                  ? ExpectedPosition(s, point.peak[0])
                                  : point.peak[0].position * static_cast<double>(image) / 65536.0;
        for (int32_t y = 0; y < image; ++y) {
            // Measured from the middle of the row. The intensity falls by 64 per row, so a
            // distance of 1 gives 191 and the line is dark from 4 rows on.
            const double distance = std::fabs(y + 0.5 - centre);
            const uint32_t intensity =
                static_cast<uint32_t>(std::max(0.0, 255.0 - 64.0 * distance));
            put(y, i, intensity << shift);
        }
        for (int32_t k = 0; k < lines; ++k) {
            const int32_t peak = std::min(k / per_peak, 1);
            put(image + k, i, PeakSample(s, point.peak[peak], k % per_peak));
        }
    }
    return f;
}

VzxPeakFinderConfig ConfigOf(const Setting& s) {
    VzxPeakFinderConfig c{};
    c.model = s.model;
    c.mode = s.mode;
    c.resolution = s.resolution;
    c.status_line = s.status_line;
    c.max_width = s.max_width;
    // Relies on the model constants rising from F2 to F7. F2, and F3 with another maximum width,
    // report format 0 whatever the setting says.
    const bool reads_format =
        s.model >= layout::kF4 || (s.model == layout::kF3 && s.max_width == 1024);
    c.data_format = reads_format ? s.data_format : 0;
    const int32_t image = ImageLines(s);
    // Width and height describe the 2D image alone; the peak lines are not counted.
    if (Columns(s)) {
        c.width = image;
        c.height = s.points;
    } else {
        c.width = s.points;
        c.height = image;
    }
    return c;
}

std::vector<Property> CameraProperties(const Setting& s) {
    const int32_t image = ImageLines(s);
    const int32_t lines = PeakLineCount(s);
    int32_t window_w = s.points;
    int32_t window_h = image;
    if (Columns(s)) {
        // On F2 the window counts the peak columns only when there is no image: with 8 image
        // columns, mode 1 gives 8 and mode 2 gives 5.
        window_w = image + (s.mode == 2 ? lines : 0);
        window_h = s.points;
    } else if (s.mode == 2) {
        window_h = lines;
    } else if (s.mode == 1 && s.model != layout::kF3) {
        // The window of F4..F7 counts the peak rows; a format without a row count does not.
        const int32_t rows = layout::PeakRowCount(s.model, s.data_format, s.peaks);
        // 100 image rows and 10 peak rows give 110. Without a row count in the table only the
        // image is counted, although the frame still carries its peak rows.
        window_h = image + std::max(0, rows);
    }
    // F2 numbers its resolutions the other way round.
    const int32_t resolution = s.model == layout::kF2 ? 2 - s.resolution : s.resolution;

    std::vector<Property> p = {
        {"CameraName", 7, 0, std::string("3D laser camera ") + layout::kModelCodes[s.model]},
        {"PeakDetector.Mode", 5, s.mode, {}},
        {"DataResolution", 5, resolution, {}},
        {"EnStatusLine", 4, s.status_line, {}},
        {"Window.W", 2, window_w, {}},
        {"Window.H", 2, window_h, {}},
        {"Window.W.Max", 2, s.max_width, {}},
    };
    if (s.model != layout::kF2)
        p.push_back({"PeakDetector.DataFormat3D", 5, s.data_format, {}});
    if (s.model == layout::kF4 || s.model == layout::kF5)
        p.push_back({"PeakDetector.NrOfPeaks", 2, s.peaks, {}});
    return p;
}

float ExpectedPosition(const Setting& s, const Peak& peak) {
    const layout::ModelTraits& t = layout::kModelTraits[s.model];
    // The scale belongs to the plane's width, so the same position word can give different rows on
    // byte and 16-bit planes.
    return static_cast<float>(peak.position) *
           (Wide(s) ? t.position_scale_wide : t.position_scale_byte);
}

float ExpectedQuality(const Setting& s, const Peak& peak) {
    return LayoutOf(s).quality.form == Form::Absent ? 0.0f : static_cast<float>(peak.quality);
}

float ExpectedWidth(const Setting& s, const Peak& peak) {
    const layout::Layout& l = LayoutOf(s);
    return l.width.form == Form::Absent ? 0.0f : static_cast<float>(peak.width) * l.width_scale;
}

uint16_t ExpectedLineScan(const Setting& s, const Peak& peak) {
    const layout::Layout& l = LayoutOf(s);
    if (l.line_scan.form == Form::Absent)
        return 0;
    // Reads back the sample MakeFrame writes, so a shared line gives the other value in its coded
    // form: a position high byte of 0xAB on a 12-bit plane comes out as 0x0AB0, plus any stray
    // bits.
    return static_cast<uint16_t>(PeakSample(s, peak, l.line_scan.line));
}

} // namespace simulators::frames3d
