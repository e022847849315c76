// Lens-distortion models: undistorting one point, and rewriting a model for points relative to
// a region of interest.
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <unistd.h>

#include "acquire/error.h"
#include "acquire/lens_distortion.h"
#include "lens_lut.h"
#include "platform/debuglog.h"
#include "platform/regular_file.h"
#include "platform/settings.h"
#include "text_scan.h"

namespace orv3d {

// Reads four header lines, three sizes and then all x values followed by all y values. A failure
// part way leaves the table partly overwritten, so the contents may be used only after a true
// result.
bool LensLut::load(const std::filesystem::path& path, std::string& why) {
    // A table of a few megabytes; a FIFO or a folder in its place is refused at once.
    constexpr size_t kMostTableBytes = size_t{256} << 20;
    const std::optional<std::string> text = platform::read_regular_file(path, kMostTableBytes);
    if (!text) {
        why = "cannot open " + path.string() + ": " + platform::read_failure_reason(errno);
        return false;
    }
    TextScan scan(*text);
    for (int i = 0; i < 4; ++i)
        if (!scan.skipLine()) {
            why = "the header of " + path.string() + " is short";
            return false;
        }
    // The sizes are read only to move past them; the number of values expected comes from the
    // table's own fixed storage.
    for (int i = 0; i < 3; ++i) {
        int32_t ignored = 0;
        if (!scan.readInt32(ignored)) {
            why = "the three sizes of " + path.string() + " cannot be read";
            return false;
        }
    }
    const size_t entries = xy_.size() / 2;
    // The file stores two whole blocks while memory interleaves them: k = 0 fills x and k = 1
    // fills y. Cell 5 therefore takes xy_[10] from the first block and xy_[11] from the second.
    for (size_t k = 0; k < 2; ++k)
        for (size_t i = 0; i < entries; ++i) {
            float v = 0;
            if (!scan.readFloat(v)) {
                why = path.string() + " ends or holds something else after " +
                      std::to_string(k * entries + i) + " of " + std::to_string(2 * entries) +
                      " numbers";
                return false;
            }
            // The file counts pixels from 1.
            xy_[2 * i + k] = v != 0 ? v - 1 : 0.0f;
        }
    return true;
}

// The order is the priority: the user's folder comes before the program's own. If the link to the
// executable cannot be read, the second place is left out.
std::vector<std::filesystem::path> LensLutCandidates() {
    std::vector<std::filesystem::path> paths;
    paths.push_back(platform::SettingsStore::user_folder() / "lut.txt");
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec)
        paths.push_back(exe.parent_path() / "lut.txt");
    return paths;
}

namespace {

// The process-wide table, read on the first use of model 5 and never again once it loaded.
class SharedLut {
public:
    // Double-checked locking: once the table is loaded, callers take no lock. The acquire load
    // pairs with the release store below, so a thread that sees true also sees the filled table. A
    // failed load leaves the flag false, so the next call tries again.
    const LensLut* get() {
        if (loaded_.load(std::memory_order_acquire))
            return table_.get();
        std::lock_guard<std::mutex> lock(mutex_);
        // Another thread may have finished the load while this one waited; the mutex already gives
        // the ordering, so a relaxed read is enough.
        if (loaded_.load(std::memory_order_relaxed))
            return table_.get();
        if (table_ == nullptr)
            table_ = std::make_unique<LensLut>();
        std::string why = "no lut.txt in any of the folders searched";
        for (const std::filesystem::path& path : LensLutCandidates()) {
            std::error_code ec;
            if (!std::filesystem::exists(path, ec))
                continue;
            if (table_->load(path, why)) {
                loaded_.store(true, std::memory_order_release);
                return table_.get();
            }
            // The first file that exists decides: if it is broken, the later folders are not
            // tried.
            break;
        }
        platform::debug_printf("lens distortion: %s\n", why.c_str());
        return nullptr;
    }

private:
    std::mutex mutex_;
    std::atomic<bool> loaded_{false};
    std::unique_ptr<LensLut> table_;
};

// A function-local static is built on first use and only once, even when several threads arrive
// together.
SharedLut& Lut() {
    static SharedLut lut;
    return lut;
}

// The cubic of model 2 with parameters p[0 .. 9], single precision.
float Cubic2(const float* p, float x, float y) {
    // The coefficients go with x³, x²y, xy², y³, then x², xy, y², x, y and 1. Cubic4 orders its
    // terms differently, so the parameter sets of models 2 and 4 are not interchangeable.
    return p[0] * x * x * x + p[1] * x * x * y + p[2] * x * y * y + p[3] * y * y * y +
           p[4] * x * x + p[5] * x * y + p[6] * y * y + p[7] * x + p[8] * y + p[9];
}

// The cubic of model 4 with parameters p[0 .. 9], double precision.
double Cubic4(const float* p, double x, double y) {
    return p[0] * x * x * x + p[1] * y * y * y + p[2] * x * x * y + p[3] * x * y * y +
           p[4] * x * x + p[5] * y * y + p[6] * x * y + p[7] * x + p[8] * y + p[9];
}

// Model 4's cubic re-expanded about (a, b): the new one at (u, v) is the old one at (u+a, v+b).
void Shift4(float* p, double a, double b) {
    // All old values are copied first because each new coefficient depends on several of them. The
    // four cubic terms do not change under a shift and are left alone. For x³ alone with a = 2,
    // (u+2)³ gives 6 for u², 12 for u and 8 for the constant.
    const double p1 = p[0], p2 = p[1], p3 = p[2], p4 = p[3], p5 = p[4], p6 = p[5], p7 = p[6],
                 p8 = p[7], p9 = p[8], p10 = p[9];
    p[4] = static_cast<float>(p5 + 3 * a * p1 + b * p3);
    p[5] = static_cast<float>(p6 + 3 * b * p2 + a * p4);
    p[6] = static_cast<float>(p7 + 2 * a * p3 + 2 * b * p4);
    p[7] =
        static_cast<float>(p8 + 3 * a * a * p1 + 2 * a * b * p3 + b * b * p4 + 2 * a * p5 + b * p7);
    p[8] =
        static_cast<float>(p9 + 3 * b * b * p2 + a * a * p3 + 2 * a * b * p4 + 2 * b * p6 + a * p7);
    p[9] =
        static_cast<float>(p10 + a * a * a * p1 + b * b * b * p2 + a * a * b * p3 + a * b * b * p4 +
                           a * a * p5 + b * b * p6 + a * b * p7 + a * p8 + b * p9);
}

int UndistortLut(float x, float y, float out[2], orv3d_error* err) {
    const LensLut* lut = Lut().get();
    if (lut == nullptr)
        return SetErrorRecord(err, -1, "Could not load lut.txt");
    // Points outside the table (the row below included) have no value, like empty entries.
    if (!(x >= 0 && x < LensLut::kColumns && y >= 0 && y < LensLut::kRows - 1)) {
        out[0] = out[1] = 0;
        return ClearErrorRecord(err);
    }
    const int cx = static_cast<int>(std::floor(x));
    const int cy = static_cast<int>(std::floor(y));
    const float x0 = lut->x(cy, cx), x1 = lut->x(cy + 1, cx);
    // An x of 0 marks an empty cell; if either of the two rows is empty, the result is (0, 0) with
    // success, not an error.
    if (x0 == 0 || x1 == 0) {
        out[0] = out[1] = 0;
        return ClearErrorRecord(err);
    }
    // Interpolation runs between two rows of one column, and the fraction of x is dropped. For
    // (10.7, 20.25), column 10 of rows 20 and 21 is used with weight 0.25, so x values 100 and 104
    // give 101.
    const double t = static_cast<double>(y) - cy;
    const double y0 = lut->y(cy, cx), y1 = lut->y(cy + 1, cx);
    out[0] = static_cast<float>(x0 + (static_cast<double>(x1) - x0) * t);
    out[1] = static_cast<float>(y0 + (y1 - y0) * t);
    return ClearErrorRecord(err);
}

} // namespace

} // namespace orv3d

using orv3d::ClearErrorRecord;
using orv3d::SetErrorRecord;

extern "C" {

int orv3d_lens_distortion_undistort(const LensRecord* model, const float in[2], float out[2],
                                    orv3d_error* err) {
    if (model == nullptr)
        return SetErrorRecord(err, -1, "Null pointer in model parameter");
    try {
        // The input is copied before any output is written, so in and out may be the same array.
        const float x = in[0];
        const float y = in[1];
        const float* p = model->params;
        switch (model->model) {
        case 0:
            out[0] = x;
            out[1] = y;
            break;
        // Radial model about the centre (p[0], p[1]). With centre (100, 100) and p[2] = 0.0001,
        // the point (110, 100) has squared radius 100, so f is 1.01 and x becomes 110.1. The
        // centre itself does not move.
        case 1: {
            const float dx = x - p[0], dy = y - p[1];
            const float f = 1 + p[2] * (dx * dx + dy * dy);
            out[0] = p[0] + f * dx;
            out[1] = p[1] + f * dy;
            break;
        }
        case 2: {
            const float ox = orv3d::Cubic2(p, x, y);
            const float oy = orv3d::Cubic2(p + 10, x, y);
            out[0] = ox;
            out[1] = oy;
            break;
        }
        // The same radial formula, applied after scaling the offsets by p[3] / p[5] and p[4], then
        // scaled back. All three serve as divisors, so none may be zero.
        case 3: {
            const float u = (x - p[0]) * p[3] / p[5], v = (y - p[1]) * p[4];
            const float f = 1 + p[2] * (u * u + v * v);
            out[0] = p[0] + f * u * p[5] / p[3];
            out[1] = p[1] + f * v / p[4];
            break;
        }
        case 4: {
            const float ox = static_cast<float>(orv3d::Cubic4(p, x, y));
            const float oy = static_cast<float>(orv3d::Cubic4(p + 10, x, y));
            out[0] = ox;
            out[1] = oy;
            break;
        }
        // The table lookup sets the record itself, including its own failure when no table can be
        // loaded.
        case 5:
            return orv3d::UndistortLut(x, y, out, err);
        default:
            return SetErrorRecord(err, -1, "Unknown lens distortion type %i", model->model);
        }
        return ClearErrorRecord(err);
    } catch (const std::bad_alloc& e) {
        return SetErrorRecord(err, -2, "Cannot allocate enough memory: %s", e.what());
    } catch (...) {
        return orv3d::SetUnknownErrorRecord(err);
    }
}

// Changes the model in place, so calling it twice applies two offsets. An unsupported type is
// refused with the parameters untouched.
int orv3d_lens_distortion_add_roi_offset(LensRecord* model, int32_t x_offset, int32_t y_offset,
                                         orv3d_error* err) {
    if (model == nullptr)
        return SetErrorRecord(err, -1, "Null pointer in model parameter");
    const float a = static_cast<float>(x_offset);
    const float b = static_cast<float>(y_offset);
    float* p = model->params;
    switch (model->model) {
    case 0:
        break;
    // Only the centre moves. With a centre x of 320 and an offset of 100 it becomes 220, so region
    // point 120 has the same distance of -100 as full-image point 220. Results come out relative
    // to the region too.
    case 1:
    case 3:
        p[0] -= a;
        p[1] -= b;
        break;
    case 2: {
        const float px = orv3d::Cubic2(p, a, b);
        const float py = orv3d::Cubic2(p + 10, a, b);
        p[9] = px;
        p[19] = py;
        break;
    }
    // Both cubics, for x and y, are re-expanded. Unlike models 1 and 3, the results stay in the
    // original output coordinates, since only the input is shifted.
    case 4:
        orv3d::Shift4(p, a, b);
        orv3d::Shift4(p + 10, a, b);
        break;
    // Model 5 also ends here: its values come from the shared table, not from parameters that
    // could be shifted.
    default:
        return SetErrorRecord(err, -1, "Unsupported lens distortion type: %i", model->model);
    }
    return ClearErrorRecord(err);
}

} // extern "C"
