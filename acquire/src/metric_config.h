#pragma once
// The metric calibration of a 3D camera and its file (a text file that starts with "MET").
#include <cstdint>
#include <string>
#include <vector>

#include "acquire/lens_distortion.h"
#include "acquire/range_map.h"
#include "acquire/refcount.h"

namespace orv3d::core {

// A 4x4 matrix stored row by row whose element access checks the indices.
class Matrix4x4 {
public:
    Matrix4x4(); // the unit matrix
    explicit Matrix4x4(const float (&values)[16]);
    // Throws std::out_of_range "row is invalid" / "col is invalid".
    float& at(int row, int col);
    float at(int row, int col) const;

private:
    float m_[16];
};

// The "none set" value of every limit: the largest float.
constexpr float kNoLimit = 3.40282347e38f;

class MetricConfig final : public RefCount {
public:
    MetricConfig();
    MetricConfig(float a, float b, float c);
    MetricConfig(float a, float b, float c, const LensRecord* lens, float factor);
    // A value list as MetricToValues writes it. Throws -5 for count <= 0 and -35 for lists the
    // version cannot be read from.
    MetricConfig(const float* values, int32_t count);
    // Reads a metric calibration file. Throws orv3d::Error.
    explicit MetricConfig(const std::string& path);
    // projection = M x other.projection, step turned by M's upper-left 3x3 block.
    MetricConfig(const MetricConfig& other, const Matrix4x4& m);

    void AddRoiOffset(int32_t dx, int32_t dy);
    void ResetLimits();
    std::vector<float> MetricToValues() const;
    // Replaces the file only once the new one is complete. Throws orv3d::Error.
    void SaveMetricFile(const std::string& path) const;

    float projection[4][3];
    float back_projection[3][3];
    float step[3];
    float limits[8];
    float factor = 1.0f;
    LensRecord lens{};
    float roi_offset[2] = {0, 0};

private:
    void InitMetric(float a, float b, float c);
    void ApplyMetricValues(const float* values, size_t count);
};

void ResetLens(LensRecord& lens);

} // namespace orv3d::core
