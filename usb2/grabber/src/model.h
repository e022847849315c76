#pragma once
// What tells the two camera libraries apart; each library links the constants of its model.
#include <cstdint>

class QWidget;

namespace usb2grabber {

struct FgBoardState;
namespace dialog {
class BayerPage;
}

struct ModelConstants {
    const char* maker;
    const char* type;
    int32_t colour;       // Info 848: 1 colour, 0 black and white
    const char* bit_file; // below hap_path
    int32_t applet_id;
    int32_t width, height;  // default and sensor size
    int32_t format;         // default pixel format (parameter 700)
    bool triple_bytes;      // frame size 3 × w × h; else w × h, doubled for format 1
    bool colour_parameters; // scaling and Bayer set-up applied, written to .mcf
    int32_t dialog_tabs;
    // The colour page of the setup dialog; null: no such page.
    dialog::BayerPage* (*bayer_page)(FgBoardState*, QWidget* parent);
};

const ModelConstants& this_model();

inline int32_t frame_size_of(const ModelConstants& m, int32_t w, int32_t h, int32_t format) {
    if (m.triple_bytes)
        return 3 * w * h;
    return format == 1 ? 2 * w * h : w * h;
}

} // namespace usb2grabber
