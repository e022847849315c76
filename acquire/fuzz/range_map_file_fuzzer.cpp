// Range map files of any content: read, and when they read, saved and read again.
#include <cstdint>
#include <cstdlib>

#include "acquire/range_map.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = WriteFuzzFile(data, size);
    orv3d::core::RangeMap* map = nullptr;
    orv3d::core::MetricConfig* metric = nullptr;
    orv3d_error err;
    const int rc = orv3d_range_map_new_from_file(path.c_str(), &map, &metric, &err);
    if (metric != nullptr)
        orv3d_metric_config_release(metric, nullptr);
    if (rc == 0) {
        const std::string copy = path + ".arm";
        if (orv3d_range_map_save_to_file(map, copy.c_str(), nullptr) == 0) {
            orv3d::core::RangeMap* back = nullptr;
            if (orv3d_range_map_new_from_file(copy.c_str(), &back, nullptr, nullptr) != 0)
                std::abort(); // a saved map must read back
            orv3d_range_map_release(back, nullptr);
        }
        std::remove(copy.c_str());
        orv3d_range_map_release(map, nullptr);
    }
    return 0;
}
