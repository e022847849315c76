// Any bytes as a device's feature description: the page is made or the text refused, without a
// fault, however deep or broken the markup.
#include "tavrin_app/genicam_html.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string html, error;
    tavrin::GenICamHtmlFromXml(std::string_view(reinterpret_cast<const char*>(data), size), html,
                               error);
    return 0;
}
