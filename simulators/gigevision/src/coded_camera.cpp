// The coding camera: its feature table and description, the width interface that follows the
// coding and binning, the moving ramp, and frames coded on board or sent plain.
#include "gigevision/coded_camera.h"

#include "gigevision/feature_table.h"
#include "kr7evaluator/modulator.h"
#include "vzKroval/kroval_lines.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace simulators::gigevision {

namespace {

// Simulates a camera that can code its images before sending them. The constructor settles the
// model name, starts the fake camera on the XML built from Table, loads the start registers and
// installs fill. After that the camera's registers are the shared state: read and write reach them
// by feature name, and fill looks up the coding switch, window and binning again for each frame.
// The line size is worked out twice, in C++ for the start width and as a formula in the XML for
// the host, so the two must change together.
constexpr uint32_t kMono8 = 0x01080001, kMono10 = 0x01100003, kBayerRG8 = 0x01080009;
// The table, the WidthInterface formula and the register reads below share these addresses, so the
// description and the simulated behaviour stay on the same registers.
constexpr uint32_t kEnableRegister = 0x3000, kWindowRegister = 0x3004, kBinningRegister = 0x3008;

// Rows are filled by position: name, kind, address, access, min, max, inc, entries, length. Start
// and stop share 0x124 and differ in their command value, 1 or 0. The coding decides which name
// the enable switch gets; its register stays the same, so the other code needs no such choice.
std::vector<Feature> Table(const CodedCameraOptions& o) {
    const bool kroval = o.coding == Coding::Kroval;
    return {
        {"DeviceVendorName", Kind::String, 0x48, "RO", 0, 0, 0, nullptr, 32},
        {"DeviceModelName", Kind::String, 0x68, "RO", 0, 0, 0, nullptr, 32},
        {"DeviceVersion", Kind::String, 0x88, "RO", 0, 0, 0, nullptr, 32},
        {"DeviceID", Kind::String, 0xd8, "RO", 0, 0, 0, nullptr, 16},
        {"DeviceUserID", Kind::String, 0xe8, "RW", 0, 0, 0, nullptr, 16},
        CurrentIpAddress(),
        {"SensorWidth", Kind::Integer, 0x11c, "RO", 0, 4096, 1},
        {"SensorHeight", Kind::Integer, 0x118, "RO", 0, 4096, 1},
        {"Width", Kind::Integer, 0x100, "RW", 1, 8192, 1},
        {"Height", Kind::Integer, 0x104, "RW", 1, 4096, 1},
        {"OffsetX", Kind::Integer, 0x130, "RW", 0, 4095, 1},
        {"OffsetY", Kind::Integer, 0x134, "RW", 0, 4095, 1},
        {"PixelFormat", Kind::Enum, 0x128, "RW", 0, 0, 0,
         "Mono8=0x01080001,Mono10=0x01100003,BayerRG8=0x01080009"},
        {"AcquisitionMode", Kind::Enum, 0x12c, "RW", 0, 0, 0,
         "Continuous=1,SingleFrame=2,MultiFrame=3"},
        {"AcquisitionStart", Kind::Command, 0x124, "RW", 1},
        {"AcquisitionStop", Kind::Command, 0x124, "RW", 0},
        {"AcquisitionFramePeriod", Kind::Integer, 0x138, "RW", 100, 10000000, 1},
        {"TLParamsLocked", Kind::Integer, 0x2000, "RW", 0, 1, 1},
        {"GevHeartbeatTimeout", Kind::Integer, 0x0938, "RW", 500, 600000, 1},
        {kroval ? "Kroval_Enable" : "Tessoval_Enable", Kind::Boolean, kEnableRegister, "RW"},
        {"Window_W", Kind::Integer, kWindowRegister, "RW", 32, 4096, 32},
        {"BinningHorizontal", Kind::Integer, kBinningRegister, "RW", 1, 4, 1},
    };
}

// The firmware's "WidthInterface": coded line bytes (Kroval), a quarter of the line (Tessoval),
// else the line's pixels.
std::string WidthInterface(Coding coding) {
    // The formula takes the switch from its register node, whose name must come from RegisterName
    // to match the one WriteXml writes, and the other inputs from feature nodes by name.
    std::string x = "\t<IntSwissKnife Name=\"WidthInterface\" NameSpace=\"Custom\">\n"
                    "\t\t<ToolTip>Bytes of one image line on the interface</ToolTip>\n"
                    "\t\t<pVariable Name=\"ON\">" +
                    RegisterName(kEnableRegister) +
                    "</pVariable>\n"
                    "\t\t<pVariable Name=\"WIN\">Window_W</pVariable>\n"
                    "\t\t<pVariable Name=\"BIN\">BinningHorizontal</pVariable>\n"
                    "\t\t<pVariable Name=\"PF\">PixelFormat</pVariable>\n";
    // Example for 2048 pixels: 32 groups + 2 header bytes + 1024 give 1058, already even; with
    // BayerRG8 the header is 3, so 1059 is rounded up to 1060.
    if (coding == Coding::Kroval) {
        // Groups of 64 pixels, a 2-byte header (3 for two-channel lines), half a byte a pixel,
        // rounded up to an even count.
        x += "\t\t<Formula>(ON = 1) ? (((WIN / BIN + 63) / 64 + ((PF = 0x01080009) ? 3 : 2) + "
             "WIN / BIN / 2) + (((WIN / BIN + 63) / 64 + ((PF = 0x01080009) ? 3 : 2) + "
             "WIN / BIN / 2) % 2)) : (WIN / BIN)</Formula>\n";
    } else {
        // The + 3 rounds up, so 2048 pixels give 512 and 2050 would give 513. The constructor uses
        // the same rounding.
        x += "\t\t<Formula>(ON = 1) ? ((WIN / BIN + 3) / 4) : (WIN / BIN)</Formula>\n";
    }
    x += "\t</IntSwissKnife>\n";
    return x;
}

// Bits 16 to 23 of the pixel format hold the bits a pixel takes: 0x08 for Mono8, 0x10 for Mono10,
// so 256 x 16 pixels of Mono10 make 8192 bytes. The formula's shift and mask are written as
// entities because WriteXml copies these nodes unescaped.
std::string PayloadSize() {
    return "\t<IntSwissKnife Name=\"PayloadSize\" NameSpace=\"Standard\">\n"
           "\t\t<pVariable Name=\"WIDTH\">Width</pVariable>\n"
           "\t\t<pVariable Name=\"HEIGHT\">Height</pVariable>\n"
           "\t\t<pVariable Name=\"PIXELFORMAT\">PixelFormat</pVariable>\n"
           "\t\t<Formula>WIDTH * HEIGHT * ((PIXELFORMAT &gt;&gt; 16) &amp; 0xFF) / 8</Formula>\n"
           "\t</IntSwissKnife>\n";
}

std::string DefaultModel(Coding coding) {
    return coding == Coding::Kroval ? "VZ-KR7-2048M" : "VZ-TS4-2048M";
}

} // namespace

// Falls back to the default model name itself, so a caller can get the description from bare
// options without building a camera.
std::string CodedCameraXml(const CodedCameraOptions& o) {
    Description d;
    d.model_name = o.model_name.empty() ? DefaultModel(o.coding) : o.model_name;
    d.tooltip = "Simulated GigE Vision camera with on-board image coding";
    d.features = Table(o);
    // The description may hold a plain < and & because the writer escapes it when it emits the
    // node.
    for (Feature& f : d.features)
        if (std::strcmp(f.name, "Kroval_Enable") == 0)
            f.description = "Codes each line before sending (<1 ms & lossless)";
    // These names become feature links in the category, so each needs a node of that name in
    // d.nodes below.
    d.more_features = {"WidthInterface", "PayloadSize"};
    d.more_features.insert(d.more_features.end(), kStreamChannelFeatures.begin(),
                           kStreamChannelFeatures.end());
    // The stream channel nodes are unselected: this table has no GevStreamChannelSelector for them
    // to refer to.
    d.nodes = WidthInterface(o.coding) + PayloadSize() + StreamChannelNodes(false);
    return WriteXml(d);
}

CodedCamera::CodedCamera(CodedCameraOptions options) : options_(std::move(options)) {
    // Settled before the start, so that the XML and the model name register show the same name.
    if (options_.model_name.empty())
        options_.model_name = DefaultModel(options_.coding);
    fake_ = StartFakeCamera(CodedCameraXml(options_),
                            {options_.serial, options_.vendor, options_.model_name, options_.mac},
                            options_.address);
    // A camera that did not start gets no registers and no fill callback; running() tells the
    // caller.
    if (!fake_->running())
        return;
    auto& f = *fake_;
    f.write_register(0x138, options_.frame_period_us);
    f.write_register(0x128, kMono8);
    f.write_register(0x12c, 1);
    f.write_register(kWindowRegister, options_.window_w);
    // Binning is a divisor in line_pixels and in the XML formula, so 0 is stored as 1.
    f.write_register(kBinningRegister, std::max(1u, options_.binning));
    f.write_register(kEnableRegister, options_.enabled ? 1 : 0);
    // Reads the window and binning registers back, so it has to come after the writes above.
    const uint32_t pixels = line_pixels();
    // The frame width is what one line takes on the interface: the pixels when plain, the coded
    // bytes for Kroval, a quarter for Tessoval. With 2048 pixels that is 2048, the result of
    // ModulatedLineBytes, or 512. Mono is the right line kind here because the pixel format was
    // just set to Mono8. The calculation is not repeated when registers change later;
    // WidthInterface gives the host the matching value.
    uint32_t width = pixels;
    if (options_.enabled)
        width = options_.coding == Coding::Kroval
                    ? static_cast<uint32_t>(kroval::ModulatedLineBytes(static_cast<int32_t>(pixels),
                                                                       kroval::LineKind::Mono))
                    : (pixels + 3) / 4;
    f.set_frame_size(width, options_.height);
    // The callback holds this object's address, which is why the destructor takes it out again.
    f.set_fill([this](platform::gige::testing::FakeFrame& frame) { fill(frame); });
}

CodedCamera::~CodedCamera() {
    // Replaces the callback with an empty one, so that the fake camera is not left with a pointer
    // to an object being destroyed.
    if (fake_)
        fake_->set_fill({});
}

bool CodedCamera::running() const {
    return fake_ != nullptr && fake_->running();
}

// Finds the register through the same table that makes the description. Strings and the extra
// nodes such as PayloadSize have no value register there, so asking for them throws.
uint32_t CodedCamera::read(const std::string& feature) const {
    const uint32_t address = AddressOf(Table(options_), feature);
    if (address == 0)
        throw std::invalid_argument("gigevision: no feature " + feature);
    return fake_->read_register(address);
}

// Passes the value on without applying the table's min and max. For commands the value decides,
// not the name: AcquisitionStart and AcquisitionStop both lead to 0x124, where 1 starts and 0
// stops.
void CodedCamera::write(const std::string& feature, uint32_t value) {
    const uint32_t address = AddressOf(Table(options_), feature);
    if (address == 0)
        throw std::invalid_argument("gigevision: no feature " + feature);
    fake_->write_register(address, value);
}

// Pixels in a line before coding: a window of 2048 with binning 2 gives 1024, and a remainder is
// dropped. A host may write 0 to the binning register, so it counts as 1 here too.
uint32_t CodedCamera::line_pixels() const {
    const uint32_t binning = std::max(1u, fake_->read_register(kBinningRegister));
    return fake_->read_register(kWindowRegister) / binning;
}

bool CodedCamera::coding_enabled() const {
    return fake_->read_register(kEnableRegister) != 0;
}

// The picture depends on nothing but size and block ID, so a receiver can compute the expected
// image for a block and compare. It repeats after 64 blocks, as 4 * 64 = 256.
std::vector<uint8_t> CodedCamera::Ramp(uint32_t width, uint32_t height, uint64_t block) {
    std::vector<uint8_t> image(static_cast<size_t>(width) * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // A triangle wave: rises and falls by two grey levels a pixel, moving 4 pixels a
            // frame.
            const uint32_t p = static_cast<uint32_t>((x + y + 4 * block) % 256);
            // Position 127 gives 254, 128 gives 254 again and 255 gives 0, so the wave has no jump
            // and the result fits a byte.
            image[static_cast<size_t>(y) * width + x] =
                static_cast<uint8_t>(p < 128 ? 2 * p : 2 * (255 - p));
        }
    return image;
}

void CodedCamera::fill(platform::gige::testing::FakeFrame& frame) {
    // The height is a divisor below, so an empty frame has to leave here.
    if (frame.data == nullptr || frame.size == 0 || frame.height == 0)
        return;
    // Bytes that no coded data reaches, at the end of a row or of the frame, then read as zero
    // instead of leftovers.
    std::memset(frame.data, 0, frame.size);
    const size_t stride = frame.size / frame.height; // bytes of one image row
    const uint32_t rows = frame.height;
    // The switch is read for each frame, so a change by the host takes effect with the next one
    // filled.
    if (!coding_enabled()) {
        const auto ramp = Ramp(frame.width, rows, frame.frame_id);
        const bool wide = frame.pixel_format == kMono10;
        for (uint32_t y = 0; y < rows; ++y)
            for (uint32_t x = 0; x < frame.width; ++x) {
                const uint8_t v = ramp[static_cast<size_t>(y) * frame.width + x];
                if (wide) {
                    const size_t at = y * stride + 2 * static_cast<size_t>(x);
                    if (at + 1 < frame.size) {
                        // Scales 8 bits to 10 and stores the low byte first: 254 becomes 1016, or
                        // 0x03F8, sent as F8 03.
                        const uint16_t v10 = static_cast<uint16_t>(v << 2);
                        frame.data[at] = static_cast<uint8_t>(v10);
                        frame.data[at + 1] = static_cast<uint8_t>(v10 >> 8);
                    }
                } else if (y * stride + x < frame.size) {
                    frame.data[y * stride + x] = v;
                }
            }
        ++sent_;
        return;
    }
    // The line length comes from the window and binning registers, since frame.width counts
    // interface bytes while coding is on.
    const uint32_t pixels = line_pixels();
    const auto ramp = Ramp(pixels, rows, frame.frame_id);
    std::vector<uint8_t> coded;
    if (options_.coding == Coding::Kroval) {
        // BayerRG8 lines are coded as two channels and have a longer header, so the line kind must
        // be known before the buffer is sized.
        const bool color = frame.pixel_format == kBayerRG8;
        const auto kind = color ? kroval::LineKind::Color : kroval::LineKind::Mono;
        const auto line =
            static_cast<size_t>(kroval::ModulatedLineBytes(static_cast<int32_t>(pixels), kind));
        coded.assign(line * rows, 0);
        if (color)
            for (uint32_t y = 0; y < rows; ++y)
                kr7::ModulateLineColor(ramp.data() + static_cast<size_t>(y) * pixels,
                                       coded.data() + y * line, static_cast<int32_t>(pixels));
        else
            kr7::ModulateImage(ramp.data(), coded.data(), static_cast<int32_t>(pixels),
                               static_cast<int32_t>(rows), static_cast<int32_t>(line));
        // Each image row carries one coded line, cut where the row is narrower.
        for (uint32_t y = 0; y < rows; ++y)
            std::memcpy(frame.data + y * stride, coded.data() + y * line, std::min(line, stride));
    } else if (options_.coder && options_.coder(ramp, pixels, rows, coded, frame.size)) {
        // The codestream is one block from the start of the frame, without row boundaries. Without
        // a coder, or when it returns false, the frame stays zero and is still counted.
        std::memcpy(frame.data, coded.data(), std::min(coded.size(), frame.size));
    }
    ++sent_;
}

} // namespace simulators::gigevision
