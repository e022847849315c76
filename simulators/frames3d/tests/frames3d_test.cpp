// The generator's frames against the layout table: sizes per model and mode, where the values
// land, and the properties that describe the frame.
#include "frames3d/frames3d.h"

#include <gtest/gtest.h>

#include <map>

namespace {

namespace f3d = simulators::frames3d;
namespace layout = orv3d::vzxpeakfinder::layout;

// If a name occurs twice, the last property wins.
std::map<std::string, f3d::Property> ByName(const std::vector<f3d::Property>& properties) {
    std::map<std::string, f3d::Property> m;
    for (const auto& p : properties)
        m[p.name] = p;
    return m;
}

TEST(Frames3dTest, FrameSizeFollowsModelModeAndPeakRows) {
    struct Case {
        int32_t model, mode, data_format, peaks, width, height;
    };
    // 10 points, 6 image lines, byte plane.
    const Case cases[] = {
        {layout::kF2, 1, 0, 1, 6 + 5, 10},  {layout::kF2, 2, 0, 1, 5, 10},
        {layout::kF3, 1, 0, 1, 10, 6 + 4},  {layout::kF3, 2, 0, 1, 10, 4},
        {layout::kF4, 1, 0, 2, 10, 6 + 10}, {layout::kF5, 1, 1, 1, 10, 6 + 5},
        {layout::kF6, 1, 2, 1, 10, 6 + 2},  {layout::kF7, 1, 5, 1, 10, 6 + 3},
        {layout::kF7, 1, 9, 1, 10, 6 + 2},  {layout::kF7, 0, 0, 1, 10, 6},
    };
    for (const Case& c : cases) {
        // A fresh setting for each case, so that nothing carries over from the one before.
        f3d::Setting s;
        s.model = c.model;
        s.mode = c.mode;
        s.data_format = c.data_format;
        s.peaks = c.peaks;
        s.points = 10;
        s.image_lines = 6;
        const f3d::Frame f = f3d::MakeFrame(s, f3d::MakePoints(s, 1));
        EXPECT_EQ(f.width, c.width) << "model " << c.model << " mode " << c.mode;
        EXPECT_EQ(f.height, c.height) << "model " << c.model << " mode " << c.mode;
        // The default plane has one byte per sample, so the size in bytes equals the number of
        // pixels.
        EXPECT_EQ(f.data.size(), static_cast<size_t>(f.width * f.height));
    }
}

TEST(Frames3dTest, PositionBytesLieInTheTopBitsOfTheResolution) {
    f3d::Setting s;
    s.model = layout::kF3;
    // One point makes each row a single sample, which lets the lambda below find a sample from its
    // row number alone.
    s.points = 1;
    s.image_lines = 2;
    s.datatype = 16;
    s.resolution = 2; // 12 bits
    std::vector<f3d::Point> points(1);
    points[0].peak[0].position = 0xABCD;
    const f3d::Frame f = f3d::MakeFrame(s, points);
    // Joins the two bytes low byte first, the order in which a little-endian host writes them.
    const auto sample = [&](int row) {
        return static_cast<uint16_t>(f.data[row * f.row_step] |
                                     (f.data[row * f.row_step + 1] << 8));
    };
    // Two image rows come first, so peak line +0 is row 2. The byte 0xAB moves up by 12 - 8 = 4
    // bits.
    EXPECT_EQ(sample(2), 0x0AB0); // position hi at +0
    EXPECT_EQ(sample(3), 0x0CD0); // position lo at +1

    s.stray_bits = true;
    const f3d::Frame noisy = f3d::MakeFrame(s, points);
    // The stray bits turn 0x0AB0 into 0xFABF, which is compared here byte by byte with the low
    // byte first.
    EXPECT_EQ(noisy.data[2 * noisy.row_step], 0xBF);     // low four bits set
    EXPECT_EQ(noisy.data[2 * noisy.row_step + 1], 0xFA); // bits above 12 set
}

TEST(Frames3dTest, PropertiesDescribeTheWindowTheCameraSends) {
    f3d::Setting s;
    s.model = layout::kF4;
    s.mode = 1;
    s.peaks = 2;
    s.points = 100;
    s.image_lines = 100;
    auto p = ByName(f3d::CameraProperties(s));
    EXPECT_NE(p["CameraName"].text.find("F4"), std::string::npos);
    // 100 image rows plus five rows for each of the two peaks.
    EXPECT_EQ(p["Window.H"].value, 110);
    EXPECT_EQ(p["Window.W"].value, 100);
    EXPECT_EQ(p["PeakDetector.NrOfPeaks"].value, 2);

    s.model = layout::kF2;
    s.resolution = 2;
    // Builds the map anew, so that no F4 property is left in it for the check on the missing
    // format.
    p = ByName(f3d::CameraProperties(s));
    EXPECT_EQ(p["DataResolution"].value, 0); // F2 counts its resolutions the other way round
    // Uses count because operator[] would add an empty property under that name and hide that it
    // is missing.
    EXPECT_EQ(p.count("PeakDetector.DataFormat3D"), 0u);
}

} // namespace
