#pragma once
// The handler module of the E-generation models (Norrel-N7X, Norrel-C9X, Kestov-N7, Norrel-C8X):
// opening and initialisation, the register-cache policy, the activity rules, the reset commands
// and information texts; exposure and frame timing with constant frame rate and interleave;
// window, 16 regions with their end marker and decimation; trigger, delays, auto-iris, the
// correction steps and the LUT curves and file. It links the Tesk-K5 module (getters and the
// Curvix times, at a fixed revision above every threshold), the Tesk-N7X Curvix and skim handlers
// and the shared interleave timing; a model's constants select its registers and variant.
//
// The port record keeps its clocks where the shared handlers read them: clocks[0] the pixel
// clock, clocks[1] the clock of the exposure, frame, delay and pulse counters, model_values[0] the
// pixels read per clock.
//
// Threads and sharing: the read-out values below, the Curvix presets, the selected region, the
// transfer and text buffers and the inactive flags of the tree's records exist once per loaded
// plug-in and are shared by all the ports it serves; the last initialisation wins. One port is
// used from one thread at a time; no locks are taken.
#include "camera/device_access.h"
#include "k5/k5.h"
#include "models/generation.h"

#include <array>
#include <cstdint>

namespace egen {

struct ModelConstants {
    // Registers the handlers never take from the register cache.
    std::array<models::VolatileRegister, 16> never_cached{{{0x800, 1},
                                                           {0x802, 2},
                                                           {0x63, 1},
                                                           {0x64, 3},
                                                           {0x2B, 1},
                                                           {0x67, 4},
                                                           {0x6B, 2},
                                                           {0x61, 1},
                                                           {0x60, 1}}};
    // The plug-in state byte kept in the camera (Curvix mode, LUT mode, correction progress).
    uint32_t state_register = 0x810;
    // First and last line of region i at start + 2i and end + 2i (bits 0-9).
    uint32_t region_start = 0x80;
    uint32_t region_end = 0xA0;
    // The LUT's address (2 bytes, bits 0-9) and data registers.
    uint32_t lut_address = 0x61;
    uint32_t lut_data = 0x60;
    // Type codes of the Power over CameraLink interface, and of the USB interface, whose speed
    // USB.FastModeAux gives (-1: none).
    std::array<int32_t, 3> power_typecodes{138, 139, -1};
    std::array<int32_t, 2> usb_typecodes{-1, -1};
    // Info.uC: the revision from 0x1001, with the build from 0x1004 where the text has it.
    const char* uc_text = "Rev: %d.%d build: %d";
    bool uc_build = true;
    // Whether the open reads the header's type code (the Kestov-N7 models do not).
    bool board_init_reads_typecode = true;
    // The column grid of Window.X and Window.W (1: none).
    int32_t window_column_step = 4;
    // The LUT curve goes to the data port one entry at a time (0) or in blocks of this many bytes
    // after the address once, with the register auto-increment off.
    int lut_block = 0;
    // The value type the trigger source's setter hands to set_levelControlled.
    int32_t level_controlled_value_type = VZ_MODE;
    // The board reset's pause after the camera answers again.
    uint32_t board_reset_pause_ms = 1000;
};

// Defined by each plug-in's generated binding.
extern const ModelConstants model;

// ---- Module state: once per loaded plug-in, shared by all its ports.
// The interleaved and skimming read-out cycles, by the pixel clock of the last opened port.
struct ReadoutCycles {
    uint32_t clear_rs_interleave, q_trans_interleave, reset_interleave, reset_noninterleave,
        reset_skim;
};
extern ReadoutCycles readout;

// The port record of an open: the pixel clock, the clock the counters count (the pixel clock
// on the master-clock models), the pixels read per pixel clock, the 24-bit time limits at the
// counting clock and the sensor size from the header. -994 without a counting clock.
StatusCode store_clocks(int port, int32_t pixel_clock, float counting_clock,
                        int32_t pixels_per_clock);

// The six activity rules: frame, window, Curvix, correction, auto-iris, trigger.
StatusCode update_all_widgets(int port);

// Clears the correction progress bits (4-7) of the state register.
StatusCode clear_correction_progress(int port);

// After a reset command: the camera pinged until it answers (bounded), the cache discarded and
// the model initialised again; 32 or the first failure.
StatusCode restart_after(int port, uint8_t command);

// ExposureCycles = e, then the clear and transfer cycles: the exposure's, with interleave at most
// the fixed interleaved values, the interleave reset cycles and the interleave timing.
StatusCode write_exposure_counters(int port, int32_t e, bool interleave);

// The frame rate of a free-running camera that counts its frame by the read-out: of the constant
// frame time, else of the read-out and (without interleave) the exposure; -994 for no frame.
StatusCode readout_frame_rate(int port, float* fps);

// First (`end` false) or last line of region i, 10 bits in two bytes (low byte first).
StatusCode read_region_line(int port, int i, bool end, int32_t* line);
StatusCode write_region_line(int port, int i, bool end, int32_t line);

// The lines of the regions up to the end marker, each region's divided by `divisor` (rounded up)
// when it is above 1.
StatusCode region_lines(int port, int32_t divisor, int32_t* lines);

// The port record's fields and the time conversions at the counting clock are the Tesk-K5
// module's (the same layout).
using k5::cycles_to_ms;
using k5::exposure_clock;
using k5::ms_to_cycles;
using k5::pixel_clock;
using k5::sensor_height;
using k5::sensor_width;

} // namespace egen
