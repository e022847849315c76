// The image operators through the runtime stand-in, each beside its reference on the same input,
// with the ratio of their speeds printed at the end:
//   vz_kr_demod on 2048 x 1088 Kroval lines beside vzKroval_DeModulateImage (goal >= 0.9);
//   detect_laser_line on frames of one profile, 2048 columns, beside a bare loop that combines
//   the same two rows of each frame (goal >= 0.5).
#include "VelzoraPackage/VelzoraPackagec.h"
#include "demo_support.h"
#include "vzKroval/vzKroval.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// Times each operator and its reference on the same input and compares the two times. The inputs
// are built on first use and kept in function-local statics, so generating them stays outside the
// timed loops. main runs the registered benchmarks through RatioReporter, which stores each time
// under the benchmark's full name, and then asks it for the ratios by those names. A change to a
// registration's name, argument or timing mode therefore has to be repeated in main.
constexpr int32_t kWidth = 2048;
constexpr int32_t kHeight = 1088;
// With one profile the positions lie in rows 4 and 5 of the 8; the bare loop below computes its
// row from this constant.
constexpr int32_t kFrameRows = 8;

// Coded lines as plain bytes for the reference and as an image object for the operator. The image
// is lineBytes wide, not kWidth, because it holds coded bytes.
struct CodedImage {
    std::vector<uint8_t> lines;
    int32_t lineBytes = 0;
    Hobject object = 0;
    CodedImage() {
        uint8_t* coded = velzora_demo_kroval_lines(kWidth, kHeight, 0, &lineBytes);
        lines.assign(coded, coded + static_cast<size_t>(lineBytes) * kHeight);
        velzora_demo_free(coded);
        HdbGenImage(&object, H_IMAGE_BYTE, lineBytes, kHeight, lines.data());
    }
};

const CodedImage& coded() {
    static const CodedImage image;
    return image;
}

void BM_DeModulateImage(benchmark::State& state) {
    const CodedImage& c = coded();
    std::vector<uint8_t> out(static_cast<size_t>(kWidth) * kHeight);
    for (auto _ : state) {
        vzKroval_DeModulateImage(out.data(), c.lines.data(), kWidth, kHeight, c.lineBytes);
        // Makes the compiler treat the output as used, so the decoding cannot be optimized away.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Counts decoded pixels, 2048 * 1088 = 2228224 per iteration, not coded bytes, so both
    // benchmarks report the same measure.
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight);
}

void BM_VzKrDemod(benchmark::State& state) {
    const CodedImage& c = coded();
    for (auto _ : state) {
        Hobject out = 0;
        if (vz_kr_demod(c.object, &out) != H_TRUE) {
            // A run marked this way is left out of the stored times, so no ratio is printed for
            // it.
            state.SkipWithError("vz_kr_demod failed");
            break;
        }
        // Each call makes a new output object; freeing it belongs to the operator's measured time,
        // while the reference reuses one buffer.
        HdbClear(out);
    }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight);
}

// Frames of one profile each: the position in rows kFrameRows - 4 and kFrameRows - 3.
struct LaserFrames {
    std::vector<std::vector<uint8_t>> frames;
    // The handle is copied plainly when a LaserFrames is moved into the map, so a destructor that
    // clears it would take it from the map's entry too.
    Hobject objects = 0;
    explicit LaserFrames(int32_t count) {
        std::vector<uint16_t> positions(kWidth);
        for (int32_t f = 0; f < count; ++f) {
            // Whole positions run from 20 to 1016 and shift by one column from frame to frame. The
            // largest value, 1016 * 64 + 63 = 65087, still fits 16 bits.
            for (int32_t x = 0; x < kWidth; ++x)
                positions[x] = static_cast<uint16_t>(((x + f) % 997 + 20) * 64 + x % 64);
            uint8_t* frame =
                velzora_demo_laser_frame(kWidth, kFrameRows, 1, "F4", positions.data());
            frames.emplace_back(frame, frame + static_cast<size_t>(kWidth) * kFrameRows);
            velzora_demo_free(frame);
            Hobject one = 0, both = 0;
            HdbGenImage(&one, H_IMAGE_BYTE, kWidth, kFrameRows, frames.back().data());
            // Concatenation yields a new object, so the single image and the previous list are
            // cleared each round; the first round joins onto handle 0.
            HdbConcat(objects, one, &both);
            HdbClear(one);
            HdbClear(objects);
            objects = both;
        }
    }
};

// One set per frame count, shared by the loop and the operator. References into a std::map stay
// valid when the other count is added.
const LaserFrames& laser_frames(int32_t count) {
    static std::map<int32_t, LaserFrames> made;
    auto it = made.find(count);
    if (it == made.end())
        it = made.emplace(count, LaserFrames(count)).first;
    return it->second;
}

void BM_CombineTwoRows(benchmark::State& state) {
    const LaserFrames& l = laser_frames(static_cast<int32_t>(state.range(0)));
    std::vector<float> out(l.frames.size() * kWidth);
    for (auto _ : state) {
        float* row = out.data();
        for (const std::vector<uint8_t>& frame : l.frames) {
            const uint8_t* high = frame.data() + (kFrameRows - 4) * kWidth;
            const uint8_t* low = high + kWidth;
            // High byte first, in steps of 1/64: the bytes 5 and 16 give 1296, and 1296 / 64 =
            // 20.25.
            for (int32_t x = 0; x < kWidth; ++x)
                row[x] = static_cast<float>(high[x] * 256 + low[x]) * (1.0f / 64.0f);
            row += kWidth;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(out.size()));
}

void BM_DetectLaserLine(benchmark::State& state) {
    const LaserFrames& l = laser_frames(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        Hobject out = 0, contours = 0;
        if (detect_laser_line(l.objects, &out, &contours, 1, "F4") != H_TRUE) {
            state.SkipWithError("detect_laser_line failed");
            break;
        }
        HdbClear(out);
        HdbClear(contours);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(l.frames.size()) * kWidth);
}

// UseRealTime adds "/real_time" to the name, which is why main looks these two up with that
// ending.
BENCHMARK(BM_DeModulateImage)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_VzKrDemod)->Unit(benchmark::kMicrosecond)->UseRealTime();
// 1024 frames: the goal's case; 1 frame: one call with its contours, for comparison.
BENCHMARK(BM_CombineTwoRows)->ArgName("frames")->Arg(1024)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DetectLaserLine)->ArgName("frames")->Arg(1024)->Arg(1)->Unit(benchmark::kMicrosecond);

// Keeps each run's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // The times are in the benchmark's own unit, so the two sides of a ratio must be registered
    // with the same one, here microseconds.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (!run.error_occurred)
                times_[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void ratio(const std::string& what, const std::string& reference, const std::string& measured,
               double goal) const {
        auto r = times_.find(reference), m = times_.find(measured);
        if (r == times_.end() || m == times_.end() || m->second <= 0)
            return;
        // Reference time over measured time: 2.0 against 2.5 gives 0.80, below a goal of 0.9. A
        // filtered or failed benchmark has no entry, and its line is skipped.
        const double ratio = r->second / m->second;
        std::printf("%-58s %.2f of the reference's speed (goal %.2f)%s\n", what.c_str(), ratio,
                    goal, ratio >= goal ? "" : "  BELOW GOAL");
    }

private:
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char** argv) {
    // The final 0 keeps a value already set in the environment.
    setenv("VZ_HALCON_PACKAGES", "VelzoraPackage", 0);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.ratio("vz_kr_demod beside vzKroval_DeModulateImage, 2048 x 1088",
                   "BM_DeModulateImage/real_time", "BM_VzKrDemod/real_time", 0.9);
    reporter.ratio("detect_laser_line beside the two-row loop, 1024 frames",
                   "BM_CombineTwoRows/frames:1024", "BM_DetectLaserLine/frames:1024", 0.5);
    // A goal of 0.0 can't be missed, so this line only informs.
    reporter.ratio("detect_laser_line beside the two-row loop, 1 frame",
                   "BM_CombineTwoRows/frames:1", "BM_DetectLaserLine/frames:1", 0.0);
    benchmark::Shutdown();
    // The exit code does not depend on the goals; a miss shows only in the printed text.
    return 0;
}
