// The demos' helpers: the simulated camera catalogue registered, and generated coded lines and
// laser frames with profile positions written into their rows.
#include "demo_support.h"

#include "kr7evaluator/modulator.h"
#include "platform/serlink.h"
#include "simulators/catalog.h"
#include "vzKroval/vzKroval.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Supplies the demos with simulated cameras, a diagnosis for a camera that did not open, and
// synthetic input for the image operators. The generators draw a deterministic pattern, put the
// coded or positional data in, and return a C-allocated buffer or null for bad sizes or exhausted
// memory. velzora_demo_free is the counterpart to both of them.
void velzora_demo_register_simulators(void) {
    simulators::register_catalog();
}

// The lengths go in as buffer sizes. When the port cannot be described, the name is emptied so
// that the messages can still print it.
void velzora_demo_explain_port(int32_t port, const char* program) {
    char maker[64], name[128], reason[128] = "";
    int maker_length = sizeof maker, name_length = sizeof name, reason_length = sizeof reason;
    int version = 0, type = 0, opened = 0, error = 0;
    if (PortInfo(port, maker, &maker_length, name, &name_length, &version, &type) != 0)
        name[0] = '\0';
    // A negative result means that the port itself failed to open; otherwise the port is not to
    // blame and the camera is.
    if (GetComOpenResult(port, &opened) == 0 && opened < 0) {
        GetComOpenError(port, &error, reason, &reason_length);
        std::fprintf(stderr, "%s: port %d (%s) could not be opened: %s\n", program, port, name,
                     reason);
        if (error == EACCES || error == EPERM)
            std::fprintf(stderr, "  (only root and the group dialout may open the machine's "
                                 "serial devices: join it with\n   sudo adduser $USER dialout "
                                 "and log in again)\n");
    } else {
        std::fprintf(stderr, "%s: no camera could be opened on port %d (%s)\n", program, port,
                     name);
    }
    std::fprintf(stderr,
                 "  (to leave the machine's serial ports out and use the simulated model "
                 "camera:\n   SERLINK_PORTS= SERLINK_SIMULATED=tesk_k5_g9 %s)\n",
                 program);
}

uint8_t* velzora_demo_kroval_lines(int32_t width, int32_t height, int32_t color,
                                   int32_t* line_bytes) {
    if (width <= 0 || height <= 0 || !line_bytes)
        return nullptr;
    // Smooth ramps with some texture, as a camera would see them.
    std::vector<uint8_t> picture(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            picture[static_cast<size_t>(y) * width + x] =
                static_cast<uint8_t>((x / 3 + y * 2 + ((x * 7 + y * 13) % 11)) & 0xFF);
    // The coded line is longer than the picture's; this length is both the stride and the size
    // allocated per line.
    int32_t bytes = 0;
    if (color)
        vzKroval_GetModulatedWidthColor(width, &bytes);
    else
        vzKroval_GetModulatedWidth(width, &bytes);
    auto* lines = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(bytes), height));
    if (!lines)
        return nullptr;
    if (color) {
        for (int32_t y = 0; y < height; ++y)
            kr7::ModulateLineColor(picture.data() + static_cast<size_t>(y) * width,
                                   lines + static_cast<size_t>(y) * bytes, width);
    } else {
        kr7::ModulateImage(picture.data(), lines, width, height, bytes);
    }
    *line_bytes = bytes;
    return lines;
}

uint8_t* velzora_demo_laser_frame(int32_t width, int32_t height, int32_t profiles,
                                  const char* camera_type, const uint16_t* positions) {
    if (width <= 0 || height <= 0 || profiles <= 0 || !positions)
        return nullptr;
    const bool fourRow = camera_type && std::strcmp(camera_type, "F3") == 0;
    auto* frame = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(width) * height));
    if (!frame)
        return nullptr;
    // Fills the rows without positions with something other than zero, so reading a wrong row
    // gives visibly wrong values.
    for (int32_t i = 0; i < width * height; ++i)
        frame[i] = static_cast<uint8_t>(i * 31 + 7);
    for (int32_t k = 0; k < profiles; ++k) {
        // One profile in 8 rows starts at row 4. Otherwise profile 1 starts at row 4 for F3 and at
        // row 6 for the others.
        const int32_t high = profiles == 1 ? height - 4 : (fourRow ? 4 * k : 5 * k + 1);
        // A profile whose two rows do not fit the frame is left out without an error.
        if (high < 0 || high + 1 >= height)
            continue;
        for (int32_t x = 0; x < width; ++x) {
            const uint16_t p = positions[static_cast<size_t>(k) * width + x];
            // High byte in the first row, low byte in the next: 1296 is stored as 5 and 16.
            frame[static_cast<size_t>(high) * width + x] = static_cast<uint8_t>(p >> 8);
            frame[static_cast<size_t>(high + 1) * width + x] = static_cast<uint8_t>(p & 0xFF);
        }
    }
    return frame;
}

void velzora_demo_free(void* buffer) {
    std::free(buffer);
}
