// The constants of the Kestov-N7 camera library: its names, FPGA file and picture size.
#include "model.h"

namespace usb2grabber {

const ModelConstants& this_model() {
    static const ModelConstants m{"Velzora", "Kestov-N7-g3-Y",
                                  0,         "/2s300e/kestov_n7_g3_y.bit",
                                  4116,      1024,
                                  1024,      3,
                                  false,     false,
                                  5,         nullptr};
    return m;
}

} // namespace usb2grabber
