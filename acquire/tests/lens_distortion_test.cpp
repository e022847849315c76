// Lens distortion: every model against worked values, the region-of-interest rewrite, and the
// lookup table of model 5 with its file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "acquire/lens_distortion.h"
#include "lens_lut.h"
#include "temp_dir.h"
#include "test_support.h"

namespace {

using acquire_test::StaleRecord;

struct Point {
    float x, y;
};

Point Undistort(const LensRecord& m, float x, float y) {
    const float in[2] = {x, y};
    float out[2] = {-1, -1};
    orv3d_error e = StaleRecord();
    EXPECT_EQ(orv3d_lens_distortion_undistort(&m, in, out, &e), 0) << e.message;
    EXPECT_EQ(e.code, 0);
    return {out[0], out[1]};
}

LensRecord Model(int model, std::initializer_list<float> params) {
    LensRecord m{};
    m.model = model;
    int i = 0;
    for (float p : params)
        m.params[i++] = p;
    return m;
}

// Writes a table file of the given size whose entry (row r, column c) is (c + 1 + r / 1000,
// r + 1 + c / 1000) before the file's count-from-1 shift, with entry (5, 7) empty.
void WriteLut(const std::string& path, size_t numbers) {
    std::ofstream f(path);
    f << "header one\nheader two\nheader three\nheader four\n752 480 2\n";
    const size_t per = size_t{orv3d::LensLut::kRows} * orv3d::LensLut::kColumns;
    for (size_t k = 0; k < numbers; ++k) {
        const size_t i = k % per;
        const int r = static_cast<int>(i / orv3d::LensLut::kColumns);
        const int c = static_cast<int>(i % orv3d::LensLut::kColumns);
        const bool x = k < per;
        if (r == 5 && c == 7 && x)
            f << "0 ";
        else
            f << (x ? c + 1 + r / 1000.0 : r + 1 + c / 1000.0) << (c == 751 ? "\n" : " ");
    }
}

constexpr size_t kAllNumbers = 2 * size_t{480} * 752;

} // namespace

TEST(LensDistortion, ClosedFormModels) {
    const Point p0 = Undistort(Model(0, {}), 12.5f, -3);
    EXPECT_EQ(p0.x, 12.5f);
    EXPECT_EQ(p0.y, -3);
    const Point flat = Undistort(Model(1, {100, 50, 0}), 12.5f, -3);
    EXPECT_EQ(flat.x, 12.5f);
    EXPECT_EQ(flat.y, -3);
    // dx = 10, dy = -20, f = 1 + 0.001 * 500 = 1.5.
    const Point r = Undistort(Model(1, {100, 50, 0.001f}), 110, 30);
    EXPECT_FLOAT_EQ(r.x, 115);
    EXPECT_FLOAT_EQ(r.y, 20);
    // Model 3 with p4 = p6 and p5 = 1 is model 1.
    const Point s = Undistort(Model(3, {100, 50, 0.001f, 2, 1, 2}), 110, 30);
    EXPECT_FLOAT_EQ(s.x, 115);
    EXPECT_FLOAT_EQ(s.y, 20);
    // Model 2 at (2, 3): x^3 + x^2y + ... + 1 with all ones gives 8+12+18+27+4+6+9+2+3+1 = 90.
    LensRecord cubic{};
    cubic.model = 2;
    for (int i = 0; i < 10; ++i)
        cubic.params[i] = 1;
    cubic.params[10 + 7] = 1; // y' = x
    const Point c = Undistort(cubic, 2, 3);
    EXPECT_EQ(c.x, 90);
    EXPECT_EQ(c.y, 2);
    // Model 4's term order: p1 x^3, p2 y^3, p3 x^2y, p4 xy^2, p5 x^2, p6 y^2, p7 xy.
    LensRecord m4{};
    m4.model = 4;
    m4.params[1] = 1;      // y^3 = 27
    m4.params[6] = 2;      // 2xy = 12
    m4.params[10 + 2] = 1; // x^2 y = 12
    const Point d = Undistort(m4, 2, 3);
    EXPECT_EQ(d.x, 39);
    EXPECT_EQ(d.y, 12);
}

TEST(LensDistortion, SameArrayInAndOutAndFailures) {
    const LensRecord m = Model(1, {100, 50, 0.001f});
    float point[2] = {110, 30};
    ASSERT_EQ(orv3d_lens_distortion_undistort(&m, point, point, nullptr), 0);
    EXPECT_FLOAT_EQ(point[0], 115);
    EXPECT_FLOAT_EQ(point[1], 20);

    orv3d_error e = StaleRecord();
    const LensRecord bad = Model(9, {});
    float out[2] = {7, 7};
    EXPECT_EQ(orv3d_lens_distortion_undistort(&bad, point, out, &e), -1);
    EXPECT_STREQ(e.message, "Unknown lens distortion type 9");
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(orv3d_lens_distortion_undistort(nullptr, point, out, &e), -1);
    EXPECT_STREQ(e.message, "Null pointer in model parameter");
    EXPECT_EQ(orv3d_lens_distortion_add_roi_offset(nullptr, 1, 2, &e), -1);
    EXPECT_STREQ(e.message, "Null pointer in model parameter");
    LensRecord lut = Model(5, {1, 2});
    EXPECT_EQ(orv3d_lens_distortion_add_roi_offset(&lut, 1, 2, &e), -1);
    EXPECT_STREQ(e.message, "Unsupported lens distortion type: 5");
    EXPECT_EQ(lut.params[0], 1);
}

TEST(LensDistortion, RoiOffsetShiftsEveryModel) {
    // Zero offsets change nothing.
    for (int model = 0; model <= 4; ++model) {
        LensRecord m{};
        m.model = model;
        for (int i = 0; i < 20; ++i)
            m.params[i] = 0.5f + static_cast<float>(i) * 0.01f;
        if (model == 2)
            for (int i : {0, 1, 2, 3, 4, 5, 6, 10, 11, 12, 13, 14, 15, 16})
                m.params[i] = 0;
        const LensRecord before = m;
        ASSERT_EQ(orv3d_lens_distortion_add_roi_offset(&m, 0, 0, nullptr), 0);
        EXPECT_EQ(std::memcmp(&m, &before, sizeof m), 0) << model;
    }
    const LensRecord radial = Model(1, {100, 50, 0.001f});
    LensRecord shifted = radial;
    ASSERT_EQ(orv3d_lens_distortion_add_roi_offset(&shifted, 40, 20, nullptr), 0);
    EXPECT_EQ(shifted.params[0], 60);
    EXPECT_EQ(shifted.params[1], 30);
    const Point full = Undistort(radial, 110, 30);
    const Point roi = Undistort(shifted, 70, 10);
    EXPECT_FLOAT_EQ(roi.x + 40, full.x);
    EXPECT_FLOAT_EQ(roi.y + 20, full.y);

    // Model 4 maps (u, v) as the unshifted model mapped (u + a, v + b).
    LensRecord m4{};
    m4.model = 4;
    const float p[20] = {1e-7f,  -2e-7f, 3e-7f, 4e-7f,  1e-4f, -2e-4f, 3e-4f,  1.01f, 0.02f, 5,
                         -1e-7f, 2e-7f,  1e-7f, -3e-7f, 2e-4f, 1e-4f,  -1e-4f, 0.01f, 0.99f, -3};
    std::memcpy(m4.params, p, sizeof p);
    LensRecord s4 = m4;
    ASSERT_EQ(orv3d_lens_distortion_add_roi_offset(&s4, 100, 60, nullptr), 0);
    for (auto [u, v] : {std::pair{0.0f, 0.0f}, std::pair{50.0f, 25.0f}, std::pair{300.0f, 7.0f}}) {
        const Point a = Undistort(m4, u + 100, v + 60);
        const Point b = Undistort(s4, u, v);
        EXPECT_NEAR(a.x, b.x, 1e-3f * std::abs(a.x) + 1e-3f);
        EXPECT_NEAR(a.y, b.y, 1e-3f * std::abs(a.y) + 1e-3f);
    }
    // Model 2 with only linear terms behaves the same way.
    LensRecord m2 = Model(2, {});
    m2.params[7] = 1.01f;
    m2.params[8] = 0.02f;
    m2.params[9] = 5;
    m2.params[17] = 0.01f;
    m2.params[18] = 0.99f;
    m2.params[19] = -3;
    LensRecord s2 = m2;
    ASSERT_EQ(orv3d_lens_distortion_add_roi_offset(&s2, 100, 60, nullptr), 0);
    const Point a = Undistort(m2, 150, 85);
    const Point b = Undistort(s2, 50, 25);
    EXPECT_NEAR(a.x, b.x, 1e-3f);
    EXPECT_NEAR(a.y, b.y, 1e-3f);
}

TEST(LensLut, TableFileIsReadAndShortFilesFail) {
    acquire_test::TempDir dir;
    const std::string path = dir / "lut.txt";
    WriteLut(path, kAllNumbers);
    orv3d::LensLut lut;
    std::string why;
    ASSERT_TRUE(lut.load(path, why)) << why;
    EXPECT_FLOAT_EQ(lut.x(20, 10), 10 + 0.020f);
    EXPECT_FLOAT_EQ(lut.y(20, 10), 20 + 0.010f);
    EXPECT_EQ(lut.x(5, 7), 0);

    WriteLut(path, kAllNumbers - 1);
    orv3d::LensLut partial;
    EXPECT_FALSE(partial.load(path, why));
    EXPECT_NE(why.find("721919 of 721920"), std::string::npos) << why;
    EXPECT_FLOAT_EQ(partial.x(0, 1), 1); // what was read stays
    EXPECT_FALSE(partial.load(dir / "missing.txt", why));
}

TEST(LensLut, LookedForInTheUserFolderThenBesideTheProgram) {
    const auto paths = orv3d::LensLutCandidates();
    ASSERT_EQ(paths.size(), 2u);
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && *xdg != 0) {
        EXPECT_EQ(paths[0], std::filesystem::path(xdg) / "vz" / "lut.txt");
    }
    EXPECT_EQ(paths[1].filename(), "lut.txt");
    EXPECT_TRUE(std::filesystem::exists(paths[1].parent_path() / "acquire_data_tests"));
}

TEST(LensDistortion, LookupTableModelLoadsOnFirstUse) {
    static bool ran = false; // the table loads once per process: a repeated run has it already
    if (ran)
        GTEST_SKIP() << "the lookup table is already loaded in this process";
    ran = true;
    // The per-user folder of this process points at a fresh folder, so the table file can be
    // put in place between calls.
    acquire_test::TempDir home;
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old != nullptr ? old : "";
    ::setenv("XDG_CONFIG_HOME", home.path.c_str(), 1);
    std::filesystem::create_directories(home.path / "vz");
    const LensRecord m = Model(5, {});
    const float in[2] = {10.7f, 20.25f};
    float out[2] = {-5, -5};
    orv3d_error e = StaleRecord();
    // Missing, then too short: refused each time, and tried again on the next call.
    EXPECT_EQ(orv3d_lens_distortion_undistort(&m, in, out, &e), -1);
    EXPECT_STREQ(e.message, "Could not load lut.txt");
    WriteLut(home / "vz/lut.txt", 1000);
    EXPECT_EQ(orv3d_lens_distortion_undistort(&m, in, out, &e), -1);
    EXPECT_STREQ(e.message, "Could not load lut.txt");
    EXPECT_EQ(out[0], -5);
    WriteLut(home / "vz/lut.txt", kAllNumbers);
    ASSERT_EQ(orv3d_lens_distortion_undistort(&m, in, out, &e), 0) << e.message;
    ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    // Column 10, rows 20 and 21, t = 0.25: x from 10.020 to 10.021, y from 20.010 to 21.010.
    EXPECT_NEAR(out[0], 10.02025f, 1e-4f);
    EXPECT_NEAR(out[1], 20.26f, 1e-4f);
    // Loaded once for the process: removing the file changes nothing.
    std::filesystem::remove(home / "vz/lut.txt");
    const float empty[2] = {7.5f, 4.5f}; // the row below (5, 7) is empty
    ASSERT_EQ(orv3d_lens_distortion_undistort(&m, empty, out, &e), 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
    const float outside[2] = {752, 3};
    ASSERT_EQ(orv3d_lens_distortion_undistort(&m, outside, out, &e), 0);
    EXPECT_EQ(out[0], 0);
    const float last_row[2] = {3, 479.5f};
    ASSERT_EQ(orv3d_lens_distortion_undistort(&m, last_row, out, &e), 0);
    EXPECT_EQ(out[0], 0);
}
