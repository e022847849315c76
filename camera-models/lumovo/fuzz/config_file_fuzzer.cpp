// Any bytes as a pre-processing configuration file, with and without a scramble key: refused or
// read within the bounds of its counts.
#include "lumovo/config_file.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (std::optional<uint8_t> key : {std::optional<uint8_t>{}, std::optional<uint8_t>{0x5A}}) {
        lumovo::ConfigFile file;
        if (lumovo::parse_config(text, key, &file) == 0) {
            if (file.items.size() > static_cast<size_t>(lumovo::kDataItemsMax) ||
                file.luts.size() > static_cast<size_t>(lumovo::kLutsMax))
                std::abort();
            for (const auto& lut : file.luts)
                if (lut.values.size() > static_cast<size_t>(lumovo::kLutValuesMax))
                    std::abort();
        }
    }
    return 0;
}
