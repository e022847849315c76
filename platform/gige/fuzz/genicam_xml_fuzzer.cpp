// GenICam descriptions of any content, as a device hands them over: the description is opened
// over a register space of 64 KiB, its features are listed, and every feature is described and
// read once (at most a few hundred, so that one input stays quick).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gige.h"

namespace {

constexpr uint64_t kRegisterBytes = 1 << 16;
constexpr size_t kMostFeatures = 300;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace gige = platform::gige;
    std::vector<uint8_t> registers(kRegisterBytes, 0);
    auto read = [&](uint64_t address, uint32_t n, void* buffer) -> gige::Status {
        if (address > kRegisterBytes || n > kRegisterBytes - address)
            return gige::status::not_implemented;
        std::memcpy(buffer, registers.data() + address, n);
        return gige::status::ok;
    };
    auto write = [&](uint64_t address, uint32_t n, const void* buffer) -> gige::Status {
        if (address > kRegisterBytes || n > kRegisterBytes - address)
            return gige::status::not_implemented;
        std::memcpy(registers.data() + address, buffer, n);
        return gige::status::ok;
    };
    gige::Status status = 0;
    auto features = gige::Features::from_xml(std::string(reinterpret_cast<const char*>(data), size),
                                             read, write, status);
    if (features == nullptr)
        return 0;
    std::vector<gige::FeatureListEntry> list;
    features->list(list);
    if (list.size() > kMostFeatures)
        list.resize(kMostFeatures);
    for (const auto& entry : list) {
        gige::FeatureParameters parameters;
        features->parameters(entry.name, parameters);
        std::string text;
        features->get_string(entry.name, text);
        int64_t integer = 0;
        features->get_integer(entry.name, integer);
        double number = 0;
        features->get_float(entry.name, number);
        features->get_enumeration(entry.name, text);
        features->tooltip(entry.name, text);
        features->invalidator(entry.name, 0, text);
    }
    return 0;
}
