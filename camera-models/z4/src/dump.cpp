// The text of the factory-default dump: a C source with the ranges and every register's byte.
#include "z4/z4.h"

#include <cstdio>

namespace z4 {

// Turns the camera's factory-default register bytes into the text of a C source with two arrays,
// the ranges and the register values. The same range table drives the reads in z4_set_fpgaDump and
// both loops here, so a byte keeps its address only while both sides walk the table in the same
// order. The counts add up to 212, the number of bytes the caller has to supply.
const Range kFactoryRanges[18] = {
    {0, 32},  {48, 7},  {64, 25}, {96, 6},  {104, 5},  {112, 11}, {128, 47}, {256, 11}, {272, 7},
    {288, 8}, {320, 6}, {328, 3}, {352, 8}, {368, 12}, {384, 12}, {400, 2},  {416, 7},  {448, 3},
};

namespace {

void line(std::string* out, const char* text) {
    *out += text;
    *out += '\n';
}

} // namespace

std::string factory_dump_text(const uint8_t* bytes) {
    std::string out;
    const std::string rule(76, '/');
    char buf[128];
    line(&out, "");
    line(&out, rule.c_str());
    line(&out, "//");
    line(&out, "// Factory-default registers of the Tesk-Z4-g4, as read from the camera.");
    line(&out, "//");
    line(&out, "// THIS IS A GENERATED FILE. DO NOT MODIFY! ALL CHANGES WILL BE LOST");
    line(&out, "//");
    line(&out, "//");
    line(&out, rule.c_str());
    line(&out, "");
    line(&out, "const unsigned short g_factorydefaultsBase[] = ");
    line(&out, "{");
    int position = 0;
    for (const Range& r : kFactoryRanges) {
        std::snprintf(buf, sizeof buf, "/* %d: */\t%d,\t%d\t//stop: %d", position, r.start, r.count,
                      r.start + r.count - 1);
        line(&out, buf);
        // A range fills two entries of the printed array, so the index counts numbers, not ranges:
        // {64, 25} is the third range and prints position 4 and stop 88.
        position += 2;
    }
    line(&out, "};");
    line(&out, "");
    line(&out, "const unsigned char g_factorydefaults[] = ");
    line(&out, "{");
    int n = 0;
    for (const Range& r : kFactoryRanges) {
        // n runs on across the ranges while i restarts: the first range uses up n = 0 to 31, so n
        // = 32 is address 48.
        for (int i = 0; i < r.count; ++i, ++n) {
            const int address = r.start + i;
            std::snprintf(buf, sizeof buf, "/* %d: */\t0x%02x, // addr: 0x%04x (%d), ", n, bytes[n],
                          address, address);
            line(&out, buf);
        }
        line(&out, "");
    }
    line(&out, "};");
    line(&out, "");
    line(&out, "");
    line(&out, "");
    return out;
}

} // namespace z4
