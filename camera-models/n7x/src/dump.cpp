// The register dump: 228 camera registers in 20 ranges, read afresh from the camera, written as a
// C source of the factory defaults (the ranges' starts and counts, then one byte per line). The
// text is made in full before it is stored through a temporary file that is renamed over the
// target, so a failed read leaves no part of a dump under the name.
#include "camera/status_codes.h"
#include "models/access.h"
#include "models/table_files.h"
#include "n7x/handlers.h"
#include "n7x/n7x.h"

#include <cstdio>
#include <string>

using namespace models;

namespace {

struct Range {
    int start, count;
};

constexpr Range kRanges[] = {
    {0x000, 25}, {0x020, 58}, {0x060, 10}, {0x070, 3}, {0x074, 2}, {0x078, 7}, {0x080, 11},
    {0x090, 12}, {0x0A0, 25}, {0x0BC, 1},  {0x0F0, 8}, {0x100, 6}, {0x108, 3}, {0x110, 8},
    {0x11E, 7},  {0x130, 14}, {0x140, 12}, {0x150, 7}, {0x168, 2}, {0x170, 7},
};

template <class... Args>
void print(std::string* out, const char* format, Args... args) {
    char line[96];
    std::snprintf(line, sizeof line, format, args...);
    *out += line;
}

} // namespace

StatusCode n7x_set_fpgaDump(int port, const VZValue* value) {
    VZ_TRY(resetCachedValues(port));
    const std::string rule(76, '/');
    std::string out = "\n" + rule + "\n//\n// Factory defaults of the camera's registers\n//\n" +
                      "// THIS IS A GENERATED FILE. DO NOT MODIFY! ALL CHANGES WILL BE LOST\n" +
                      "//\n//\n" + rule + "\n\n";
    out += "const unsigned short g_factorydefaultsBase[] = \n{\n";
    int i = 0;
    for (const Range& r : kRanges)
        print(&out, "/* %d: */\t%d,\t%d\t//stop: %d\n", i++, r.start, r.count,
              r.start + r.count - 1);
    out += "};\n\n";
    out += "const unsigned char g_factorydefaults[] = \n{\n";
    int n = 0;
    for (const Range& r : kRanges) {
        for (int a = r.start; a < r.start + r.count; ++a) {
            uint8_t b = 0;
            VZ_TRY(vzRead(port, static_cast<unsigned>(a), &b, 1));
            print(&out, "/* %d: */\t0x%02x, // addr: 0x%04x (%d), \n", n++, b, a, a);
        }
        out += "\n";
    }
    out += "};\n\n\n\n";
    return save_table_file(text_of(value), out);
}
