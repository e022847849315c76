// Range map files against a plain FreeImage float TIFF of the same values in the same run:
// save and load of a 2048 x 1000 map, in bytes of values per second.
#include <FreeImage.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "acquire/range_map.h"

namespace {

constexpr int kLength = 2048;
constexpr int kProfiles = 1000;
// The leading int64_t makes the product 64-bit: 4 * 2048 * 1000 = 8,192,000 bytes of floats. The
// rates count these raw values, whatever size the file takes on disk.
constexpr int64_t kBytes = int64_t{4} * kLength * kProfiles;

std::string TempPath(const char* name) {
    // The process id in the name keeps two runs at the same time from overwriting each other's
    // files.
    return (std::filesystem::temp_directory_path() /
            ("acquire-bench-" + std::to_string(::getpid()) + "-" + name))
        .string();
}

// A measured surface: a smooth shape with fine noise, as a scan gives it.
float Height(int row, int column) {
    // Repeatable noise from integer arithmetic, so the map and the bitmap get identical values.
    // The remainder is 0 to 999, which gives 0 to 0.0999: row 1, column 1 sums to 112648, leaves
    // 648 and adds 0.0648.
    const float noise = static_cast<float>((row * 7919 + column * 104729) % 1000) * 1e-4f;
    return 200.0f + 30.0f * std::sin(static_cast<float>(column) * 0.01f) +
           10.0f * std::cos(static_cast<float>(row) * 0.02f) + noise;
}

orv3d::core::RangeMap* MakeMap() {
    orv3d::core::RangeMap* map = nullptr;
    orv3d_range_map_new(kLength, kProfiles, &map, nullptr);
    for (int r = 0; r < kProfiles; ++r) {
        orv3d::core::Profile* p = nullptr;
        orv3d_range_map_get_new_profile(map, &p, nullptr);
        float* v = nullptr;
        // The profile is a view over one row of the map, so writing through v fills the map
        // itself. Releasing the profile afterwards gives back only the view's reference.
        orv3d_profile_get_values(p, &v, nullptr);
        for (int c = 0; c < kLength; ++c)
            v[c] = Height(r, c);
        orv3d_profile_release(p, nullptr);
    }
    return map;
}

FIBITMAP* MakeBitmap() {
    FIBITMAP* dib = FreeImage_AllocateT(FIT_FLOAT, kLength, kProfiles, 32);
    for (int r = 0; r < kProfiles; ++r) {
        auto* line = reinterpret_cast<float*>(FreeImage_GetScanLine(dib, kProfiles - 1 - r));
        for (int c = 0; c < kLength; ++c)
            line[c] = Height(r, c);
    }
    return dib;
}

void RangeMapSave(benchmark::State& state) {
    orv3d::core::RangeMap* map = MakeMap();
    const std::string path = TempPath("save.arm");
    for (auto _ : state)
        if (orv3d_range_map_save_to_file(map, path.c_str(), nullptr) != 0)
            state.SkipWithError("save failed");
    state.SetBytesProcessed(state.iterations() * kBytes);
    std::filesystem::remove(path);
    orv3d_range_map_release(map, nullptr);
}

void RangeMapLoad(benchmark::State& state) {
    orv3d::core::RangeMap* map = MakeMap();
    const std::string path = TempPath("load.arm");
    orv3d_range_map_save_to_file(map, path.c_str(), nullptr);
    // Released before timing starts; the loop builds its maps from the file alone.
    orv3d_range_map_release(map, nullptr);
    for (auto _ : state) {
        orv3d::core::RangeMap* loaded = nullptr;
        if (orv3d_range_map_new_from_file(path.c_str(), &loaded, nullptr, nullptr) != 0)
            state.SkipWithError("load failed");
        // Freeing is part of the timed work, as it is in the TIFF load, and keeps one loaded map
        // alive at a time.
        orv3d_range_map_release(loaded, nullptr);
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
    std::filesystem::remove(path);
}

void PlainTiffSave(benchmark::State& state) {
    FIBITMAP* dib = MakeBitmap();
    const std::string path = TempPath("save.tif");
    // Deflate is lossless, so the values survive exactly and the compression time counts in the
    // result.
    for (auto _ : state)
        if (!FreeImage_Save(FIF_TIFF, dib, path.c_str(), TIFF_DEFLATE))
            state.SkipWithError("save failed");
    state.SetBytesProcessed(state.iterations() * kBytes);
    std::filesystem::remove(path);
    FreeImage_Unload(dib);
}

void PlainTiffLoad(benchmark::State& state) {
    FIBITMAP* dib = MakeBitmap();
    const std::string path = TempPath("load.tif");
    FreeImage_Save(FIF_TIFF, dib, path.c_str(), TIFF_DEFLATE);
    FreeImage_Unload(dib);
    for (auto _ : state) {
        FIBITMAP* loaded = FreeImage_Load(FIF_TIFF, path.c_str(), 0);
        if (loaded == nullptr)
            state.SkipWithError("load failed");
        FreeImage_Unload(loaded);
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
    std::filesystem::remove(path);
}

} // namespace

// Registered in pairs, so the report lists each range map result directly above its TIFF
// reference.
BENCHMARK(RangeMapSave)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainTiffSave)->Unit(benchmark::kMillisecond);
BENCHMARK(RangeMapLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainTiffLoad)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
