// The GigE 3D camera: its feature table per model, frames from frames3d with block IDs and time
// stamps, end marks and gaps on demand, and the camera head behind the serial port ring.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "gige3d/camera3d.h"
#include "gigevision/feature_table.h"
#include "gigevision/serial_ring.h"

namespace simulators::gige3d {

namespace {

namespace layout = orv3d::vzxpeakfinder::layout;

// The order is that of CameraOptions::pixel_format. The constructor goes from index to code and
// PixelFormatIndex back again, so both depend on it.
constexpr uint32_t kPixelFormats[] = {0x01080001, 0x01100003, 0x01100005};

// An unknown code counts as index 0, Mono8.
int32_t PixelFormatIndex(uint32_t code) {
    for (int32_t i = 0; i < 3; ++i)
        if (kPixelFormats[i] == code)
            return i;
    return 0;
}

// A format without a row count gives 0 rows here, so it adds nothing to the frame height.
int32_t Rows(int32_t model, int32_t format, int32_t peaks) {
    return std::max(0, layout::PeakRowCount(model, format, peaks));
}

} // namespace

struct Camera3D::Serial {
    // The ring is declared last and so destroyed first, while the camera and the mutex its
    // callbacks use still exist.
    simulators::ecam::ECamera camera;
    std::mutex mutex;
    std::unique_ptr<gigevision::SerialRing> ring;
};

Camera3D::Camera3D(CameraOptions options) : options_(std::move(options)) {
    if (options_.model_name.empty())
        options_.model_name = DefaultModelName(options_.model);
    fake_ = gigevision::StartFakeCamera(
        GenerateXml(options_),
        {options_.serial, options_.vendor, options_.model_name, options_.mac}, "127.0.0.1");
    // Without a running fake camera no register is written and serial_ stays empty; running()
    // tells the caller.
    if (!fake_->running())
        return;
    auto& f = *fake_;
    f.write_register(0x138, options_.frame_period_us);

    const int32_t m = options_.model;
    const int32_t rows = Rows(m, options_.data_format, options_.peaks);
    // A value out of range is moved to the nearest format: 5 becomes Mono12.
    write("PixelFormat", kPixelFormats[std::clamp(options_.pixel_format, 0, 2)]);
    // F6 and F7 name these features LineFinder, the earlier models PeakDetector. Each read of them
    // has to make the same choice, as the table is addressed by name.
    write(m >= layout::kF6 ? "LineFinder_Mode" : "PeakDetector_Mode",
          static_cast<uint32_t>(options_.mode));
    if (m == layout::kF4 || m == layout::kF5)
        write("PeakDetector_NrOfPeaks", static_cast<uint32_t>(options_.peaks));
    if (m >= layout::kF4)
        write(m >= layout::kF6 ? "LineFinder_DataFormat3D" : "PeakDetector_DataFormat3D",
              static_cast<uint32_t>(options_.data_format));
    if (m == layout::kF3)
        write("Window_H", static_cast<uint32_t>(options_.image_lines));
    if (m >= layout::kF4) {
        write("Peak0_3DH", static_cast<uint32_t>(options_.image_lines));
        write("Peak1_3DH", static_cast<uint32_t>(options_.image_lines));
    }
    write("FrameCombine_NrOfFrames", 1);
    gigevision::PutDouble(f, FeatureAddress("ExposureTime"), 10000.0);
    if (m == layout::kF2) {
        // The peak data of F2 takes five columns: 8 image lines give 8 columns in mode 0, 13 in
        // mode 1 and 5 in mode 2. setting() takes the five off again to find the image lines.
        const int32_t columns = options_.mode == 0   ? options_.image_lines
                                : options_.mode == 1 ? options_.image_lines + 5
                                                     : 5;
        f.set_frame_size(static_cast<uint32_t>(columns), static_cast<uint32_t>(options_.points));
    } else {
        const int32_t height = options_.mode == 0   ? options_.image_lines
                               : options_.mode == 1 ? options_.image_lines + rows
                                                    : rows;
        f.set_frame_size(static_cast<uint32_t>(options_.points), static_cast<uint32_t>(height));
    }

    // serial_ has to be set before the ring exists, because the ring's callbacks reach the camera
    // and the mutex through it.
    serial_ = std::make_unique<Serial>();
    serial_->ring = std::make_unique<gigevision::SerialRing>(
        f, kSerialPortBase, kSerialRingBytes,
        [this](const std::vector<uint8_t>& bytes) {
            std::lock_guard lock(serial_->mutex);
            // Passes the camera's own current rate, so bytes from this port are not lost to a
            // wrong baud rate.
            serial_->camera.receive(bytes.data(), bytes.size(), serial_->camera.baud());
        },
        [this](std::vector<uint8_t>& out) {
            std::lock_guard lock(serial_->mutex);
            uint8_t bytes[64];
            while (size_t n = serial_->camera.transmit(bytes, sizeof bytes))
                out.insert(out.end(), bytes, bytes + n);
        });
    // Comes last, so that fill finds the registers and the frame size already set.
    f.set_fill([this](platform::gige::testing::FakeFrame& frame) { fill(frame); });
}

Camera3D::~Camera3D() {
    // Takes the callback away first, because it uses this object's members. The ring goes next,
    // while serial_ still points to the camera its callbacks use.
    if (fake_)
        fake_->set_fill({});
    if (serial_)
        serial_->ring.reset();
}

bool Camera3D::running() const {
    return fake_ != nullptr && fake_->running();
}

uint32_t Camera3D::read(const std::string& feature) const {
    const uint32_t address = FeatureAddress(feature);
    // FeatureAddress gives 0 for a name the table lacks; without this check the access would go to
    // register 0.
    if (address == 0)
        throw std::invalid_argument("gige3d: no feature " + feature);
    return fake_->read_register(address);
}

void Camera3D::write(const std::string& feature, uint32_t value) {
    const uint32_t address = FeatureAddress(feature);
    if (address == 0)
        throw std::invalid_argument("gige3d: no feature " + feature);
    fake_->write_register(address, value);
}

int32_t Camera3D::frames_per_buffer() const {
    const uint32_t mode =
        read(options_.model >= layout::kF6 ? "LineFinder_Mode" : "PeakDetector_Mode");
    // Combining counts in 3D-only mode alone. The result is at least 1, even with a register of 0,
    // so fill can divide by it.
    if (mode == 2 && read("FrameCombine_Enable") != 0)
        return static_cast<int32_t>(std::max<uint32_t>(1, read("FrameCombine_NrOfFrames")));
    return 1;
}

// Reads the registers on each call, so a feature the driver writes takes effect with the next
// frame filled.
frames3d::Setting Camera3D::setting() const {
    const int32_t m = options_.model;
    frames3d::Setting s;
    s.model = m;
    s.mode = static_cast<int32_t>(read(m >= layout::kF6 ? "LineFinder_Mode" : "PeakDetector_Mode"));
    const int32_t format = PixelFormatIndex(read("PixelFormat"));
    // The 3D camera interface reads "DataResolution" (the pixel format's index) and F2 counts its
    // resolutions the other way round.
    s.resolution = m == layout::kF2 ? 2 - format : format;
    // Mono10 and Mono12 both travel as 16-bit samples.
    s.datatype = format == 0 ? 8 : 16;
    if (m >= layout::kF4)
        s.data_format = static_cast<int32_t>(
            read(m >= layout::kF6 ? "LineFinder_DataFormat3D" : "PeakDetector_DataFormat3D"));
    if (m == layout::kF4 || m == layout::kF5)
        s.peaks = static_cast<int32_t>(read("PeakDetector_NrOfPeaks"));
    s.status_line = static_cast<int32_t>(read("EnStatusLine"));
    s.max_width = m <= layout::kF3 ? 1024 : 2048;
    const auto width = static_cast<int32_t>(fake_->read_register(0x100));
    const auto height = static_cast<int32_t>(fake_->read_register(0x104));
    if (m == layout::kF2) {
        s.points = height;
        s.image_lines = s.mode == 0 ? width : std::max(0, width - 5);
    } else {
        const int32_t rows = Rows(m, s.data_format, s.peaks);
        s.points = width;
        // Takes the peak rows off the frame height, the reverse of the sum in the constructor: a
        // height of 18 with 10 rows leaves 8 image lines.
        s.image_lines = s.mode == 0 ? height : std::max(0, height - rows);
    }
    return s;
}

// Frame 2 of block 3 has the seed 3 * 64 + 2 = 194, so frames of neighbouring blocks do not share
// a seed while k stays below 64. The points depend on the registers as they are now: ask before
// changing a setting that the frame was made with.
std::vector<frames3d::Point> Camera3D::points(uint64_t block, int32_t k) const {
    return frames3d::MakePoints(setting(),
                                static_cast<uint32_t>(block * 64 + static_cast<uint64_t>(k)));
}

// A new call replaces a mark still pending; the two do not add up.
void Camera3D::mark_end(int32_t frame, int32_t buffers) {
    std::lock_guard lock(mutex_);
    marker_frame_ = frame;
    marker_buffers_ = buffers;
}

void Camera3D::add_timestamp_gap(uint64_t ticks) {
    std::lock_guard lock(mutex_);
    timestamp_extra_ += ticks;
}

void Camera3D::skip_blocks(uint32_t count) {
    std::lock_guard lock(mutex_);
    // The offset stays for all later blocks, so skips add up.
    block_offset_ += count;
}

uint64_t Camera3D::buffers_sent() const {
    std::lock_guard lock(mutex_);
    return buffers_;
}

void Camera3D::fill(platform::gige::testing::FakeFrame& frame) {
    if (frame.data == nullptr || frame.size == 0)
        return;
    // Parts of the buffer that no frame covers stay dark instead of keeping old data.
    std::memset(frame.data, 0, frame.size);
    uint64_t sequence = 0;
    {
        // Block IDs are 16 bits wide and skip 0; the sequence counts on across their wrap.
        std::lock_guard lock(mutex_);
        // Counts from zero for the modulo and back, so the ID stays within 1 to 65535: ID 65535
        // with an offset of 1 becomes 1.
        frame.frame_id = (frame.frame_id - 1 + block_offset_) % 0xFFFF + 1;
        // An ID below the last one means the count has wrapped. After the first wrap, ID 1 gives
        // the sequence number 65535 + 1 = 65536.
        if (last_block_ != 0 && frame.frame_id < last_block_)
            ++wraps_;
        last_block_ = frame.frame_id;
        sequence = wraps_ * 0xFFFF + frame.frame_id;
    }
    // Runs without the lock, so the controls need not wait while the frames are made.
    frames3d::Setting s = setting();
    const int32_t per_buffer = frames_per_buffer();
    const size_t bytes_per_pixel = s.datatype == 16 ? 2 : 1;
    const size_t row_bytes = frame.width * bytes_per_pixel;
    const size_t frame_rows = frame.height / static_cast<uint32_t>(per_buffer);
    const size_t frame_bytes = row_bytes * frame_rows;
    // The height covers all combined frames, so setting() finds image rows that are not there:
    // three frames of 4 rows give 12 - 4 = 8.
    if (s.model != layout::kF2 && s.mode == 2)
        s.image_lines = 0;
    for (int32_t k = 0; k < per_buffer; ++k) {
        const size_t offset = static_cast<size_t>(k) * frame_bytes;
        if (offset >= frame.size)
            break;
        try {
            const auto made = frames3d::MakeFrame(s, points(sequence, k));
            // The smallest of three sizes keeps the copy inside the frame made, this frame's share
            // of the buffer and the buffer itself.
            std::memcpy(frame.data + offset, made.data.data(),
                        std::min({made.data.size(), frame_bytes, frame.size - offset}));
        } catch (const std::exception&) {
            // Settings frames3d has no frame for: the frame stays dark.
        }
    }
    std::lock_guard lock(mutex_);
    // Marks go in after all frames are copied, or the copy would overwrite them. A buffer without
    // the marked frame does not use up the count.
    if (marker_buffers_ > 0 && marker_frame_ >= 0 && marker_frame_ < per_buffer) {
        --marker_buffers_;
        const int32_t r = Rows(s.model, s.data_format, s.peaks);
        // Formats of 2, 3 or 4 rows have all of them marked; other counts, such as the 10 rows of
        // two peaks, get five.
        const int32_t marked = (r == 2 || r == 3 || r == 4) ? r : 5;
        // A marker takes four bytes, so narrower rows get none.
        for (int32_t row = 0; row < marked && row_bytes >= 4; ++row) {
            const size_t at = static_cast<size_t>(marker_frame_) * frame_bytes +
                              static_cast<size_t>(row) * row_bytes;
            if (at + 4 > frame.size)
                break;
            const uint8_t marker[4] = {0xBB, 0x44, 0x00, 0x00};
            std::memcpy(frame.data + at, marker, 4);
        }
    }
    // Skipped blocks move the sequence on and so leave a gap in time too. Sequence number 3 with a
    // step of 1000 and 500 extra ticks gives 3500.
    frame.timestamp = sequence * options_.timestamp_step + timestamp_extra_;
    ++buffers_;
}

void Camera3D::with_serial(const std::function<void(simulators::ecam::ECamera&)>& fn) {
    // The lock is held while fn runs: fn must not call with_serial again, and the ring's callbacks
    // wait until it returns.
    std::lock_guard lock(serial_->mutex);
    fn(serial_->camera);
}

} // namespace simulators::gige3d
