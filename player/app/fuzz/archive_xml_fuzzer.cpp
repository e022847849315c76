// Any bytes as a device's zipped description: the first XML entry is read or the archive
// refused, without a fault and without reading more than the size bound. The first byte picks
// whether a password is set, so encrypted entries are tried both ways.
#include "tavrin_app/html_export.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    std::string xml, error;
    const std::string password = (data[0] & 1) != 0 ? "4711" : "";
    if (tavrin::ReadArchiveXml(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1),
                               password, xml, error) &&
        xml.size() > tavrin::kMaxArchiveXmlSize)
        std::abort();
    return 0;
}
