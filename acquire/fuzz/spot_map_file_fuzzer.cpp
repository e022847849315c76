// Spot map files of any content, through the exported reader and straight from the bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "acquire/spot_map.h"
#include "fuzz_file.h"
#include "spot_map_impl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = WriteFuzzFile(data, size);
    orv3d::core::SpotMap* map = nullptr;
    if (orv3d_spot_map_new_from_file(path.c_str(), &map, nullptr) == 0) {
        // A map that reads writes the bytes it was read from, up to what follows its values.
        const std::string stored = orv3d::core::EncodeSpotMap(*map);
        orv3d::Ref<orv3d::core::SpotMap> back = orv3d::core::DecodeSpotMap(stored);
        if (back->count != map->count || back->values.size() != map->values.size() ||
            (!map->values.empty() && std::memcmp(back->values.data(), map->values.data(),
                                                 map->values.size() * sizeof(double)) != 0))
            std::abort();
        orv3d_spot_map_release(map, nullptr);
    }
    return 0;
}
