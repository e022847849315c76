// The board cameras: one entry per grabber family with its manufacturer text and board controls,
// the model from the environment, and frames drawn along a moving laser line.
#include "simulators/board_cameras.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "platform/bitflow_sim.h"
#include "platform/corvlib5_sim.h"
#include "platform/multicam_sim.h"
#include "platform/sapera_sim.h"
#include "platform/selecting_variables.h"
#include "platform/serlink_simulator.h"
#include "vzxpeakfinder/peak_layout.h"

namespace simulators::cam3d {

namespace {

namespace layout = orv3d::vzxpeakfinder::layout;
namespace grabbers = platform::grabbers;

// The window all types start with: about 1024 x 512 pixels.
constexpr int32_t kWindowWidth = 1024;
constexpr int32_t kWindowHeight = 512;
// F2's profile runs down the frame and its peak data lies in columns right of the image: 8 of
// them on the grabber, so that the grabbed frame is 1024 wide.
constexpr int32_t kF2PeakColumns = 8;
// Frames per period of the wave the laser line follows.
constexpr double kWavePeriodFrames = 100.0;

} // namespace

const std::vector<BoardFamily>& BoardFamilies() {
    static const std::vector<BoardFamily> families = {
        {"cam3d_euresys", "EURESYS S.A.", multicam::sim::Control, multicam::sim::SetImageSize},
        {"cam3d_sapera", "Teledyne DALSA", sapera::sim::Control, nullptr},
        {"cam3d_bitflow", "BitFlow, Inc.", bitflow::sim::Control, nullptr},
        {"cam3d_halvrt5", "Halvemark Imaging", corvlib5::sim::Control, nullptr},
    };
    return families;
}

int32_t ModelFromEnvironment() {
    // The variable's values are the model codes in their order: F2 = 0 .. F7 = 5.
    const platform::Selection s = platform::read_selecting_variable("VZ_CAM3D_MODEL");
    if (!s.problem.empty()) {
        static std::once_flag told;
        std::call_once(told,
                       [&] { std::fprintf(stderr, "%s; simulating an F4\n", s.problem.c_str()); });
    }
    return s.value ? static_cast<int32_t>(*s.value) : layout::kF4;
}

frames3d::Setting BoardSetting(int32_t model) {
    frames3d::Setting s;
    s.model = model;
    s.mode = 1;
    s.peaks = 1;
    s.datatype = 8;
    switch (model) {
    case layout::kF2:
        s.max_width = 1024;
        s.points = kWindowHeight;
        s.image_lines = kWindowWidth - kF2PeakColumns;
        break;
    case layout::kF3:
        s.max_width = 1024;
        s.points = kWindowWidth;
        s.image_lines = kWindowHeight;
        break;
    default:
        s.max_width = 2048;
        s.points = kWindowWidth;
        s.image_lines = kWindowHeight - std::max(0, layout::PeakRowCount(model, 0, 1));
    }
    return s;
}

std::vector<frames3d::Point> BoardPoints(const frames3d::Setting& setting, uint64_t number) {
    std::vector<frames3d::Point> points =
        frames3d::MakePoints(setting, static_cast<uint32_t>(number + 1));
    const double n = static_cast<double>(points.size());
    const double phase = 2.0 * M_PI * static_cast<double>(number % 1000000) / kWavePeriodFrames;
    // Position words per image row, as the peak finder scales them back.
    frames3d::Peak unit;
    unit.position = 1;
    const double perRow =
        1.0 / std::max(1e-6, static_cast<double>(frames3d::ExpectedPosition(setting, unit)));
    const double rows = std::max(1, setting.image_lines);
    for (size_t i = 0; i < points.size(); ++i) {
        const double x = 2.0 * M_PI * static_cast<double>(i) / std::max(1.0, n);
        // A line across the middle half of the image's rows.
        const double row = rows * (0.5 + 0.25 * std::sin(x + phase));
        const double position = std::clamp(row * perRow, 0.0, 65535.0);
        points[i].peak[0].position = static_cast<uint16_t>(position);
        // A second reflection a little below the first.
        points[i].peak[1].position =
            static_cast<uint16_t>(std::min(65535.0, position + rows * 0.1 * perRow));
    }
    return points;
}

void GrabbedFrameSize(int32_t model, const FrameRegisters& r, int32_t* width, int32_t* height) {
    *width = r.width;
    *height = r.height;
    if (r.mode == 1 && model == layout::kF2)
        *width += kF2PeakColumns;
    if (r.mode == 1 && model == layout::kF3)
        *height += layout::PeakRowCount(layout::kF3, 0, 1);
}

void CameraFrameSource::fill(const grabbers::FrameTarget& t, uint64_t) {
    const uint64_t number = made_.fetch_add(1);
    const int64_t row_bytes =
        static_cast<int64_t>(t.width) * t.bytes_per_sample * t.samples_per_pixel;
    for (int y = 0; y < t.height; ++y)
        std::memset(t.data + y * t.pitch, 0, static_cast<size_t>(row_bytes));
    frames3d::Setting s = SettingOf(base_, registers_->get());
    s.datatype = t.bytes_per_sample >= 2 ? 16 : 8;
    s.line_at_peak_row = true;
    frames3d::Frame f;
    try {
        f = frames3d::MakeFrame(s, BoardPoints(s, number));
    } catch (const std::exception&) {
        return; // the buffer stays black, as a camera with a window it cannot deliver
    }
    const int bytes = std::min<int>(t.bytes_per_sample, s.datatype == 16 ? 2 : 1);
    const int64_t pixel_step = static_cast<int64_t>(t.bytes_per_sample) * t.samples_per_pixel;
    for (int y = 0; y < t.height && y < f.height; ++y)
        for (int x = 0; x < t.width && x < f.width; ++x)
            std::memcpy(t.data + y * t.pitch + x * pixel_step,
                        f.data.data() + y * f.row_step + x * f.column_step,
                        static_cast<size_t>(bytes));
}

void register_board_cameras() {
    const int32_t model = ModelFromEnvironment();
    for (const BoardFamily& family : BoardFamilies()) {
        platform::serlink::register_simulator(family.name, [family, model] {
            const frames3d::Setting setting = BoardSetting(model);
            auto camera = std::make_unique<Camera3D>(setting, family.manufacturer);
            grabbers::SimBoardControl& board = family.control();
            if (family.camera_file_size != nullptr) {
                int32_t width = 0, height = 0;
                GrabbedFrameSize(model, camera->frame_registers()->get(), &width, &height);
                family.camera_file_size(width, height);
            }
            board.setFrameSource(
                std::make_shared<CameraFrameSource>(setting, camera->frame_registers()));
            board.setRate(kBoardFramesPerSecond);
            return camera;
        });
    }
}

} // namespace simulators::cam3d
