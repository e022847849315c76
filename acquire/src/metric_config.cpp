// The metric calibration record, its value list and its file.
#include "metric_config.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "acquire/error.h"
#include "platform/atomic_file.h"
#include "platform/numbers.h"
#include "platform/regular_file.h"
#include "text_scan.h"

namespace orv3d::core {

Matrix4x4::Matrix4x4() : m_{} {
    for (int i = 0; i < 4; ++i)
        m_[i * 5] = 1.0f;
}

Matrix4x4::Matrix4x4(const float (&values)[16]) {
    std::memcpy(m_, values, sizeof m_);
}

float& Matrix4x4::at(int row, int col) {
    if (row < 0 || row > 3)
        throw std::out_of_range("row is invalid");
    if (col < 0 || col > 3)
        throw std::out_of_range("col is invalid");
    return m_[row * 4 + col];
}

float Matrix4x4::at(int row, int col) const {
    return const_cast<Matrix4x4*>(this)->at(row, col);
}

void ResetLens(LensRecord& lens) {
    lens.model = 0;
    lens.extra[0] = lens.extra[1] = lens.extra[2] = 0;
}

void MetricConfig::InitMetric(float a, float b, float c) {
    std::memset(projection, 0, sizeof projection);
    projection[1][0] = b;
    projection[2][1] = c;
    projection[3][2] = 1;
    std::memset(back_projection, 0, sizeof back_projection);
    back_projection[0][0] = 1 / b;
    back_projection[1][1] = 1 / c;
    back_projection[2][2] = 1;
    step[0] = a;
    step[1] = step[2] = 0;
    ResetLimits();
}

MetricConfig::MetricConfig() : MetricConfig(1, 1, 1) {}

MetricConfig::MetricConfig(float a, float b, float c) {
    InitMetric(a, b, c);
}

MetricConfig::MetricConfig(float a, float b, float c, const LensRecord* l, float f) : factor(f) {
    InitMetric(a, b, c);
    std::memcpy(&lens, l, sizeof lens);
}

MetricConfig::MetricConfig(const float* values, int32_t count) {
    if (count <= 0)
        throw Error(-5, "Too few elements in the metric config");
    ApplyMetricValues(values, static_cast<size_t>(count));
}

MetricConfig::MetricConfig(const std::string& path) {
    // A metric file is a few lines; a FIFO or a folder in its place is refused at once.
    constexpr size_t kMostMetricBytes = size_t{1} << 20;
    const std::optional<std::string> read = platform::read_regular_file(path, kMostMetricBytes);
    if (!read)
        throw Error(-5, "Cannot open %s", path.c_str());
    const std::string& text = *read;
    if (text.size() < 4)
        throw Error(-5, "Cannot read the signature in file %s", path.c_str());
    if (text.compare(0, 3, "MET") != 0)
        throw Error(-5, "Wrong signature in the file %s", path.c_str());
    // A line ended by CR LF reads like one ended by LF alone.
    size_t end = 3;
    if (text[end] == '\r') {
        ++end;
        if (end >= text.size())
            throw Error(-5, "Cannot read the signature \\n in file %s", path.c_str());
    }
    if (text[end] != '\n')
        throw Error(-5, "Wrong signature \\n in the file %s", path.c_str());
    TextScan scan(std::string_view(text).substr(end + 1));
    std::vector<float> values;
    float v = 0;
    while (scan.readFloat(v))
        values.push_back(v);
    if (values.empty())
        throw Error(-35, "Too few values in the metric config");
    ApplyMetricValues(values.data(), values.size());
}

MetricConfig::MetricConfig(const MetricConfig& other, const Matrix4x4& m)
    : factor(other.factor), lens(other.lens) {
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 3; ++k) {
            float sum = 0;
            for (int l = 0; l < 4; ++l)
                sum += m.at(r, l) * other.projection[l][k];
            projection[r][k] = sum;
        }
    std::memcpy(back_projection, other.back_projection, sizeof back_projection);
    for (int j = 0; j < 3; ++j) {
        float sum = 0;
        for (int k = 0; k < 3; ++k)
            sum += m.at(j, k) * other.step[k];
        step[j] = sum;
    }
    std::memcpy(limits, other.limits, sizeof limits);
    std::memcpy(roi_offset, other.roi_offset, sizeof roi_offset);
}

void MetricConfig::AddRoiOffset(int32_t dx, int32_t dy) {
    roi_offset[0] += static_cast<float>(dx);
    roi_offset[1] += static_cast<float>(dy);
}

void MetricConfig::ResetLimits() {
    for (float& l : limits)
        l = kNoLimit;
}

namespace {

// Truncation toward zero that saturates instead of leaving the integer range (NaN gives 0).
int32_t Truncate(float v) {
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0f)
        return INT32_MAX;
    if (v <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Hands out the values of a list in order; running out is the list's one failure.
class ValueReader {
public:
    ValueReader(const float* values, size_t count) : values_(values), count_(count) {}
    float next() {
        if (pos_ >= count_)
            throw Error(-35, "Too few values in the metric config");
        return values_[pos_++];
    }
    void into(float* target, size_t n) {
        for (size_t i = 0; i < n; ++i)
            target[i] = next();
    }

private:
    const float* values_;
    size_t count_;
    size_t pos_ = 0;
};

int ParameterCount(int32_t model) {
    switch (model) {
    case 0:
        return 0;
    case 1:
        return 3;
    case 2:
    case 4:
        return 20;
    default:
        throw Error(-1, "Unknown Lens model %i", model);
    }
}

} // namespace

void MetricConfig::ApplyMetricValues(const float* values, size_t count) {
    ValueReader in(values, count);
    const float version = in.next();
    if (version != 1 && version != 2 && version != 3 && version != 4 && version != 5)
        throw Error(-35, "Unknown metric config version %f", static_cast<double>(version));
    const int v = static_cast<int>(version);
    step[0] = in.next();
    step[1] = step[2] = 0;
    if (v >= 4)
        in.into(&step[1], 2);
    in.into(&projection[0][0], 12);
    in.into(&back_projection[0][0], 9);
    factor = v >= 3 ? in.next() : 1.0f;
    if (v == 5)
        in.into(roi_offset, 2);
    else
        roi_offset[0] = roi_offset[1] = 0;
    in.into(limits, 8);
    if (v == 1)
        return;
    const int32_t format = v >= 3 ? Truncate(in.next()) : 1;
    LensRecord l{};
    l.model = Truncate(in.next());
    const int32_t n = Truncate(in.next());
    // The parameters must fit the record's 20 words.
    if (n > 20)
        throw Error(-35, "Too many lens parameters in the metric config: %i", n);
    if (n > 0)
        in.into(l.params, static_cast<size_t>(n));
    if (v >= 3 && format == 2)
        in.into(l.extra, 3);
    lens = l;
}

std::vector<float> MetricConfig::MetricToValues() const {
    const int n = ParameterCount(lens.model);
    std::vector<float> list;
    list.reserve(42 + static_cast<size_t>(n));
    auto add = [&](const float* p, size_t k) { list.insert(list.end(), p, p + k); };
    list.push_back(5);
    add(step, 3);
    add(&projection[0][0], 12);
    add(&back_projection[0][0], 9);
    list.push_back(factor);
    add(roi_offset, 2);
    add(limits, 8);
    list.push_back(2);
    list.push_back(static_cast<float>(lens.model));
    list.push_back(static_cast<float>(n));
    add(lens.params, static_cast<size_t>(n));
    add(lens.extra, 3);
    return list;
}

void MetricConfig::SaveMetricFile(const std::string& path) const {
    const std::vector<float> list = MetricToValues();
    // The lines end in CR LF, as the files have always been stored; the reader takes LF alone too.
    std::string text = "MET\r\n005\r\n";
    // Every value is written with as many digits as it takes to read back as the same float, so
    // that the "no limit" value survives a save and a load.
    for (size_t i = 1; i < list.size(); ++i) {
        text += platform::format_float(list[i]);
        text += ' ';
    }
    try {
        platform::write_file_atomically(path, text);
    } catch (const platform::AtomicWriteError& e) {
        // The new file could not be begun or put in place, or its bytes could not be stored.
        if (e.target_not_created())
            throw Error(-5, "Error creating the file %s", path.c_str());
        throw Error(-5, "Error saving the file %s", path.c_str());
    }
}

} // namespace orv3d::core
