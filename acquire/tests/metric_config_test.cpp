// The metric calibration record: constructors, value lists of every version, and its file.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "acquire/error.h"
#include "metric_config.h"
#include "platform/numbers.h"
#include "temp_dir.h"
#include "test_support.h"

namespace {

using orv3d::core::kNoLimit;
using orv3d::core::Matrix4x4;
using orv3d::core::MetricConfig;

// Binary mode stores the bytes as given, so the CR and LF that the signature cases depend on reach
// the file unchanged. An existing file is emptied first.
void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Runs `make` and returns the code and text of the orv3d::Error it throws.
template <class F>
std::pair<int, std::string> Thrown(F make) {
    try {
        make();
    } catch (const orv3d::Error& e) {
        return {e.code(), e.what()};
    }
    // Code 0 with an empty text means that nothing was thrown, which lets the case tables list
    // success beside failures. Exceptions of another type pass through and fail the test.
    return {0, ""};
}

// A value list of version v with `model`, n parameters 1..n, lens format f (v >= 3).
std::vector<float> List(int v, int model, int n, int f = 1) {
    // The 7 is step[0]; from version 4 on, 8 and 9 follow as step[1] and step[2].
    std::vector<float> l{static_cast<float>(v), 7};
    if (v >= 4)
        l.insert(l.end(), {8, 9});
    for (int i = 0; i < 21; ++i)
        l.push_back(static_cast<float>(i + 10)); // projection, back projection
    if (v >= 3)
        l.push_back(2.5f); // factor
    // Only version 5 carries the region offset, between the factor and the limits.
    if (v == 5)
        l.insert(l.end(), {-3, 4});
    for (int i = 0; i < 8; ++i)
        l.push_back(static_cast<float>(100 + i));
    // Version 1 ends after the limits: 1 + 1 + 21 + 8 = 31 values, with no lens at all.
    if (v == 1)
        return l;
    if (v >= 3)
        l.push_back(static_cast<float>(f));
    l.push_back(static_cast<float>(model));
    l.push_back(static_cast<float>(n));
    for (int i = 0; i < n; ++i)
        l.push_back(static_cast<float>(i + 1));
    if (v >= 3 && f == 2)
        l.insert(l.end(), {0.5f, 0.25f, 0.125f});
    return l;
}

} // namespace

TEST(MetricConfig, DefaultsAndInit) {
    const MetricConfig d;
    // Row 0 is zero and the identity sits in rows 1 to 3, which is why the scales below turn up at
    // projection[1][0] and projection[2][1].
    const float projection[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    EXPECT_EQ(std::memcmp(d.projection, projection, sizeof projection), 0);
    const float unit[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    EXPECT_EQ(std::memcmp(d.back_projection, unit, sizeof unit), 0);
    EXPECT_EQ(d.step[0], 1);
    EXPECT_EQ(d.step[1], 0);
    for (float l : d.limits)
        EXPECT_EQ(l, kNoLimit);
    // Comparing the bits pins the limit to the largest finite float exactly; memcpy reads them
    // without breaking the aliasing rules.
    uint32_t bits = 0;
    std::memcpy(&bits, &kNoLimit, 4);
    EXPECT_EQ(bits, 0x7F7FFFFFu);
    EXPECT_EQ(d.factor, 1);
    EXPECT_EQ(d.lens.model, 0);
    EXPECT_EQ(d.roi_offset[0], 0);
    EXPECT_EQ(d.referenceCount(), 1);

    // The arguments are the step and two scales. The back projection holds the reciprocals of the
    // scales, 1/4 = 0.25 and 1/8 = 0.125, which are exact in binary, so plain equality works.
    const MetricConfig m(2, 4, 8);
    EXPECT_EQ(m.back_projection[0][0], 0.25f);
    EXPECT_EQ(m.back_projection[1][1], 0.125f);
    EXPECT_EQ(m.back_projection[2][2], 1);
    EXPECT_EQ(m.projection[1][0], 4);
    EXPECT_EQ(m.projection[2][1], 8);
    EXPECT_EQ(m.step[0], 2);

    LensRecord lens{1, {5, 6, 7}, {1, 2, 3}};
    const MetricConfig withLens(1, 1, 1, &lens, 3.5f);
    EXPECT_EQ(withLens.lens.model, 1);
    EXPECT_EQ(withLens.lens.extra[2], 3);
    EXPECT_EQ(withLens.factor, 3.5f);

    // Offsets add up over calls: 10 + 10 = 20 and -4 - 4 = -8.
    MetricConfig r;
    r.AddRoiOffset(10, -4);
    r.AddRoiOffset(10, -4);
    EXPECT_EQ(r.roi_offset[0], 20);
    EXPECT_EQ(r.roi_offset[1], -8);
}

TEST(MetricConfig, TransformChecksIndicesAndMultiplies) {
    MetricConfig base(2, 3, 4);
    base.roi_offset[0] = 5;
    // The default matrix acts as the identity, so projection and step must come out byte for byte
    // the same, and the region offset is carried over from the base.
    const MetricConfig same(base, Matrix4x4());
    EXPECT_EQ(std::memcmp(same.projection, base.projection, sizeof base.projection), 0);
    EXPECT_EQ(std::memcmp(same.step, base.step, sizeof base.step), 0);
    EXPECT_EQ(same.roi_offset[0], 5);

    // A swap of rows 0 and 1 moves projection row 1 up and turns the step into y.
    const float swap[16] = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Row 1 of the base projection is (3, 0, 0) and becomes row 0, while the zero row moves down
    // to row 1. The step (2, 0, 0) becomes (0, 2, 0).
    const MetricConfig turned(base, Matrix4x4(swap));
    EXPECT_EQ(turned.projection[0][0], 3);
    EXPECT_EQ(turned.projection[1][0], 0);
    EXPECT_EQ(turned.step[1], 2);
    EXPECT_EQ(turned.step[0], 0);

    Matrix4x4 m;
    // The inner catch checks the message and rethrows, because EXPECT_THROW checks just the type
    // and needs the exception to leave the block. Index 4 is one past the last row.
    EXPECT_THROW(
        {
            try {
                m.at(4, 0);
            } catch (const std::out_of_range& e) {
                EXPECT_STREQ(e.what(), "row is invalid");
                throw;
            }
        },
        std::out_of_range);
    EXPECT_THROW(
        {
            try {
                m.at(0, -1);
            } catch (const std::out_of_range& e) {
                EXPECT_STREQ(e.what(), "col is invalid");
                throw;
            }
        },
        std::out_of_range);
}

TEST(MetricConfig, ValueListsOfEveryVersion) {
    struct Case {
        std::vector<float> list;
        // The shortest complete length; one value less must be refused.
        size_t needed;
    };
    // Version 2 adds model and count to the 31 values of version 1, giving 33; version 3 adds
    // factor and format, 35; lens format 2 adds three extras, 38. Version 4 has two more step
    // values, 40, and version 5 two offsets, 42. The lens parameters come on top.
    const Case cases[] = {
        {List(1, 0, 0), 31},        {List(2, 2, 5), 33 + 5},    {List(3, 1, 3, 1), 35 + 3},
        {List(3, 1, 3, 2), 38 + 3}, {List(4, 1, 3, 2), 40 + 3}, {List(5, 4, 20, 2), 42 + 20},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.list.size(), c.needed);
        const MetricConfig full(c.list.data(), static_cast<int32_t>(c.list.size()));
        EXPECT_EQ(full.step[0], 7);
        EXPECT_EQ(full.limits[7], 107);
        const auto [code, text] =
            Thrown([&] { MetricConfig(c.list.data(), static_cast<int32_t>(c.needed - 1)); });
        EXPECT_EQ(code, -35) << c.list[0];
        EXPECT_EQ(text, "Too few values in the metric config");
    }
    const std::vector<float> v2 = List(2, 2, 5);
    const MetricConfig m2(v2.data(), static_cast<int32_t>(v2.size()));
    EXPECT_EQ(m2.lens.model, 2);
    EXPECT_EQ(m2.lens.params[4], 5);
    EXPECT_EQ(m2.lens.params[5], 0);
    EXPECT_EQ(m2.lens.params[19], 0);
    EXPECT_EQ(m2.factor, 1);

    std::vector<float> v3 = List(3, 1, 3, 1);
    v3.push_back(99); // ignored
    const MetricConfig m3(v3.data(), static_cast<int32_t>(v3.size()));
    EXPECT_EQ(m3.lens.params[2], 3);
    EXPECT_EQ(m3.lens.extra[0], 0);
    EXPECT_EQ(m3.factor, 2.5f);
    const std::vector<float> v3f = List(3, 1, 3, 2);
    const MetricConfig m3f(v3f.data(), static_cast<int32_t>(v3f.size()));
    EXPECT_EQ(m3f.lens.extra[0], 0.5f);
    EXPECT_EQ(m3f.lens.extra[2], 0.125f);

    const std::vector<float> v5 = List(5, 4, 20, 2);
    const MetricConfig m5(v5.data(), static_cast<int32_t>(v5.size()));
    EXPECT_EQ(m5.step[2], 9);
    EXPECT_EQ(m5.roi_offset[0], -3);
    EXPECT_EQ(m5.lens.params[19], 20);

    // One version too high, one between two valid ones and one too low. 2.5 must not be cut down
    // to version 2.
    for (float bad : {6.0f, 2.5f, 0.0f}) {
        std::vector<float> l = List(1, 0, 0);
        l[0] = bad;
        const auto [code, text] = Thrown([&] { MetricConfig(l.data(), 31); });
        EXPECT_EQ(code, -35);
        char expected[64];
        std::snprintf(expected, sizeof expected, "Unknown metric config version %f",
                      static_cast<double>(bad));
        EXPECT_EQ(text, expected);
    }
    // The data is a valid list but the count is 0: this has its own code and text, apart from the
    // -35 of a list that ends early.
    const auto [code0, text0] = Thrown([&] { MetricConfig(v2.data(), 0); });
    EXPECT_EQ(code0, -5);
    EXPECT_EQ(text0, "Too few elements in the metric config");

    // More lens parameters than the record holds are refused, not written past it.
    std::vector<float> many = List(2, 2, 21);
    // The list is complete for its own count, so it is the 20 places of the record that make 21
    // parameters fail.
    const auto [code21, text21] =
        Thrown([&] { MetricConfig(many.data(), static_cast<int32_t>(many.size())); });
    EXPECT_EQ(code21, -35);
    EXPECT_EQ(text21, "Too many lens parameters in the metric config: 21");
}

TEST(MetricConfig, FileRoundTripKeepsEveryValue) {
    acquire_test::TempDir dir;
    const std::string path = dir / "metric.met";
    // Values such as 1/3 and 1e-7 have no exact binary form, so the saved text needs enough digits
    // to give back the same float.
    MetricConfig m(0.123456789f, 3.14159274f, 2.71828175f);
    m.lens.model = 2;
    for (int i = 0; i < 20; ++i)
        m.lens.params[i] = 1.0f / static_cast<float>(i + 3);
    m.lens.extra[1] = -0.1f;
    m.factor = 1e-7f;
    m.roi_offset[1] = 480;
    m.limits[2] = -12.5f;
    m.SaveMetricFile(path);
    const std::string text = ReadAll(path);
    EXPECT_EQ(text.substr(0, 10), "MET\r\n005\r\n");
    EXPECT_EQ(text.back(), ' ');
    // The "no limit" value is written so that it reads back as itself.
    EXPECT_NE(text.find(" 3.4028235e+38 "), std::string::npos) << text;

    const MetricConfig back(path);
    // The comparison is on bits, so a value that is off in its last place fails too.
    EXPECT_EQ(std::memcmp(back.projection, m.projection, sizeof m.projection), 0);
    EXPECT_EQ(std::memcmp(back.back_projection, m.back_projection, sizeof m.back_projection), 0);
    EXPECT_EQ(std::memcmp(back.step, m.step, sizeof m.step), 0);
    EXPECT_EQ(std::memcmp(back.limits, m.limits, sizeof m.limits), 0);
    EXPECT_EQ(std::memcmp(&back.lens, &m.lens, sizeof m.lens), 0);
    EXPECT_EQ(back.factor, m.factor);
    EXPECT_EQ(back.roi_offset[1], 480);
    // The loop binds to an array inside the temporary, which keeps the whole record alive until
    // the loop ends.
    for (float l : MetricConfig(path).limits)
        if (l != -12.5f) {
            EXPECT_EQ(l, kNoLimit);
        }
}

TEST(MetricConfig, DefaultRecordIsWrittenAsItsValueList) {
    acquire_test::TempDir dir;
    const std::string path = dir / "default.met";
    MetricConfig().SaveMetricFile(path);
    // The two header lines end in CR LF; the line of numbers has no line end.
    std::string expected = "MET\r\n005\r\n1 0 0 0 0 0 1 0 0 0 1 0 0 0 1 1 0 0 0 1 0 0 0 1 1 0 0 ";
    for (int i = 0; i < 8; ++i)
        expected += "3.4028235e+38 ";
    // Lens format 2, model 0, zero parameters and then the three extras.
    expected += "2 0 0 0 0 0 ";
    EXPECT_EQ(ReadAll(path), expected);

    MetricConfig unknown;
    unknown.lens.model = 3;
    const auto [code, text] = Thrown([&] { unknown.MetricToValues(); });
    EXPECT_EQ(code, -1);
    EXPECT_EQ(text, "Unknown Lens model 3");
    // Nothing is written for a record that has no value list.
    const auto [c2, t2] = Thrown([&] { unknown.SaveMetricFile(dir / "none.met"); });
    EXPECT_EQ(c2, -1);
    EXPECT_FALSE(std::filesystem::exists(dir / "none.met"));
    // Known contents, so that the failed save further down can be seen to leave them alone.
    WriteAll(path, "keep");
    const std::string folder = dir / "sub";
    std::filesystem::create_directory(folder);
    const auto [c3, t3] = Thrown([&] { MetricConfig().SaveMetricFile(folder); });
    EXPECT_EQ(c3, -5);
    EXPECT_EQ(t3, "Error creating the file " + folder);
    // A file that is created but cannot take its bytes is a failed save; the old one stays.
    {
        // The block ends the guard's lifetime before the file is read back. Sixteen bytes are far
        // less than the record's text needs, so the write cannot finish.
        const acquire_test::FileSizeLimit limit(16);
        const auto [c4, t4] = Thrown([&] { MetricConfig().SaveMetricFile(path); });
        EXPECT_EQ(c4, -5);
        EXPECT_EQ(t4, "Error saving the file " + path);
    }
    EXPECT_EQ(ReadAll(path), "keep");
}

TEST(MetricConfig, FileSignaturesAndTexts) {
    acquire_test::TempDir dir;
    std::string body;
    for (float v : List(1, 0, 0))
        body += platform::format_float(v) + " "; // a file as written under any locale
    struct Case {
        std::string bytes;
        int code;
        std::string text; // "%s" stands for the path
    };
    // The signature may end in LF or CR LF, and what follows the 31 values of version 1 is
    // ignored. A file that ends after CR cannot be read on, while CR with another character is a
    // wrong signature. Text without a number reports too few values, not the -5 of an empty list.
    const Case cases[] = {
        {"MET\n" + body, 0, ""},
        {"MET\r\n" + body + "\r\n", 0, ""},
        {"MET\r\n" + body + " trailing words 1 2 3", 0, ""},
        {"ME", -5, "Cannot read the signature in file %s"},
        {"MAT\n" + body, -5, "Wrong signature in the file %s"},
        {"MET\r", -5, "Cannot read the signature \\n in file %s"},
        {"MET\rx" + body, -5, "Wrong signature \\n in the file %s"},
        {"MET \n" + body, -5, "Wrong signature \\n in the file %s"},
        {"MET\nnothing", -35, "Too few values in the metric config"},
        {"MET\n1 2 3", -35, "Too few values in the metric config"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = dir / ("m" + std::to_string(n++));
        WriteAll(path, c.bytes);
        // The object needs a name: MetricConfig(path); as a statement would declare a variable
        // called path instead of reading the file.
        const auto [code, text] = Thrown([&] { MetricConfig m(path); });
        EXPECT_EQ(code, c.code) << n;
        std::string expected = c.text;
        if (const size_t at = expected.find("%s"); at != std::string::npos)
            expected.replace(at, 2, path);
        EXPECT_EQ(text, expected) << n;
    }
    const auto [code, text] = Thrown([&] { MetricConfig m(dir / "missing"); });
    EXPECT_EQ(code, -5);
    EXPECT_EQ(text, "Cannot open " + dir / "missing");
}

TEST(MetricConfig, FileOfSixDigitValuesWithCrLfReads) {
    // A default record as older writers stored it: CR LF line ends, six significant digits.
    acquire_test::TempDir dir;
    const std::string path = dir / "old.met";
    // Layout as in version 5: three steps, twelve projection values, nine back projection values,
    // the factor and two offsets.
    std::string bytes = "MET\r\n005\r\n0.1 0 0 0 0 0 3.14159 0 0 0 2.71828 0 0 0 1 "
                        "0.31831 0 0 0 0.367879 0 0 0 1 1 0 0 ";
    for (int i = 0; i < 8; ++i)
        bytes += "3.40282e+38 ";
    bytes += "2 1 3 1e-05 -2.5 0.000123457 0 0 0 ";
    WriteAll(path, bytes);
    const MetricConfig m(path);
    EXPECT_EQ(m.step[0], 0.1f);
    EXPECT_EQ(m.projection[1][0], 3.14159f);
    EXPECT_EQ(m.back_projection[1][1], 0.367879f);
    // Six digits give a float just below kNoLimit, so the expected value is the parsed number and
    // not the constant.
    EXPECT_EQ(m.limits[0], 3.40282e+38f);
    EXPECT_EQ(m.lens.model, 1);
    EXPECT_EQ(m.lens.params[0], 1e-05f);
    EXPECT_EQ(m.lens.params[2], 0.000123457f);
    EXPECT_EQ(m.lens.params[3], 0);
}
