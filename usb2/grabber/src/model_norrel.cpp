// The constants of the Norrel-B3Q colour camera library: its names, FPGA file, picture size and
// Bayer page.
#include "dialog/bayer_page.h"
#include "model.h"

namespace usb2grabber {

const ModelConstants& this_model() {
    static const ModelConstants m{"Velzora", "Norrel-B3Q-g12-Y",
                                  1,         "/2s300e/norrel_b3q_g12_y.bit",
                                  4148,      640,
                                  480,       2,
                                  true,      true,
                                  6,         dialog::make_bayer_page};
    return m;
}

} // namespace usb2grabber
