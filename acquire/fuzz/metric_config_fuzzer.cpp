// Metric calibration files of any content: read, and when they read, saved and read again.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "acquire/error.h"
#include "fuzz_file.h"
#include "metric_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = WriteFuzzFile(data, size);
    try {
        orv3d::Ref<orv3d::core::MetricConfig> m(new orv3d::core::MetricConfig(path));
        try {
            m->SaveMetricFile(path);
        } catch (const orv3d::Error&) {
            return 0; // a lens model that has no value list
        }
        // Every value read is finite, and every value is written with the digits it takes to
        // read back as itself: the saved file must give the very same value list.
        const std::vector<float> written = m->MetricToValues();
        std::vector<float> reread;
        try {
            orv3d::Ref<orv3d::core::MetricConfig> back(new orv3d::core::MetricConfig(path));
            reread = back->MetricToValues();
        } catch (const orv3d::Error&) {
            std::abort();
        }
        if (reread.size() != written.size() ||
            std::memcmp(reread.data(), written.data(), written.size() * sizeof(float)) != 0)
            std::abort();
    } catch (const orv3d::Error&) {
    }
    return 0;
}
