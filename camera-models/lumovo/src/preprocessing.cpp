// The pre-processing pipeline: the enable handshake every pipeline change runs inside, the
// configuration file, the stored images (capture, bitmap upload, flash), the configuration slots,
// the test image, the pipeline's window and the register dump.
#include "camera/framework.h"
#include "camera/status_codes.h"
#include "k5/k5.h"
#include "lumovo/config_file.h"
#include "lumovo/handlers.h"
#include "lumovo/lumovo.h"
#include "models/access.h"
#include "models/bitmap.h"
#include "models/data_port.h"
#include "models/poll.h"
#include "models/table_files.h"
#include "models/text_buffer.h"
#include "platform/settings.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace models;

namespace {

// The same value the configuration file reader returns, used here for a path that does not name a
// bitmap.
constexpr StatusCode kFileError = -798;
// Data ports with their address ports: the start address is written first, then the bytes are
// streamed to the data port. An image address takes three bytes, a table address one.
constexpr uint32_t kImageData = 0x2301, kImageAddress = 0x2302;
constexpr uint32_t kLutData = 0x2311, kLutAddress = 0x2312;
constexpr uint32_t kBlockStart = 0x2000;
constexpr int kBlockBytes = 1024;
// The camera takes at most 31 data bytes a transfer.
constexpr int kBlock = 31;
constexpr uint32_t kAddressMask = 0x3FFFFF; // 22 bits

// Values of g_t_lm_images_command. kIdle is both what the camera returns the property to after a
// finished command and what the bitmap upload writes itself to end kWriteToMemory.
enum ImageCommand : int32_t {
    kIdle = 0,
    kCapture = 1,
    kWriteToMemory = 2,
    kSaveImage = 3,
    kLoadImage = 4
};
// Values of g_t_lm_flash_command, a separate property: 1 and 2 mean something else here than in
// ImageCommand.
enum FlashCommand : int32_t { kSaveSlot = 1, kLoadSlot = 2 };

// Sets a command property and waits until the camera has returned it to 0.
StatusCode run_command(int port, PropertyToken token, int32_t code) {
    VZ_TRY(write_mode(port, token, code));
    return wait_until_clear(port, token, -1, kCommandBoundMs);
}

StatusCode set_enable(int port, int32_t on) {
    return call_setter(port, set_lmEnable, VZ_BOOL, on);
}

StatusCode read_enable(int port, int32_t* on) {
    return read_value(port, get_lmEnable, on);
}

// Bytes to a data port in blocks of 31 with the auto-increment off: the first failure is
// returned once the auto-increment is on again.
StatusCode stream(int port, uint32_t data_port, const uint8_t* bytes, size_t length) {
    AutoIncrementOff off(port);
    // The last block carries the remainder: 70 bytes go out as 31, 31 and 8. An empty buffer
    // writes nothing, and a failed block ends the loop.
    for (size_t at = 0; at < length && off.status() >= 0; at += kBlock)
        off.record(vzWrite(port, data_port, bytes + at,
                           static_cast<int>(std::min<size_t>(kBlock, length - at))));
    return off.finish();
}

// Hands out a pointer to the shared g_str, not a copy, so the text lasts until g_str is next
// written.
StatusCode empty_text(VZValue* value) {
    g_str[0] = '\0';
    value->value.p = g_str;
    return 0;
}

// The read side of the command properties: they hold no state of their own, so they read as 0.
StatusCode zero(VZValue* value) {
    value->value.i = 0;
    return 0;
}

// One data item of a configuration file: its number set with the property's own type. A String
// property cannot take a number.
StatusCode apply_item(int port, const lumovo::DataItem& item) {
    // An unknown name gives a null token, which leaves record null as well. The error is returned,
    // and the file's remaining items are then not applied.
    const PropertyToken token = vzProperty_ParseName(port, item.path.c_str());
    const PropertyRecord* record = token ? getProperty_ByToken(token) : nullptr;
    if (!record) {
        std::printf("Error: property not found: %s\n", item.path.c_str());
        return camera::status::kUnknownProperty;
    }
    if (record->type == VZ_STRING || record->type == VZ_BUFFER)
        return camera::status::kTypeMismatch;
    VZValue v{};
    v.type = record->type;
    // The file holds whole numbers only, so a float property gets 12 as 12.0; other types take the
    // integer member.
    if (record->type == VZ_FLOAT)
        v.value.f = static_cast<float>(item.value);
    else
        v.value.i = item.value;
    const StatusCode s = vzDevice_SetProperty(port, token, &v);
    // Positive statuses are reduced to 0, so the load reports plain success or an error.
    return s < 0 ? s : 0;
}

// Selects the table, sets its address to entry 0 and streams the values, in that order, because
// the data port carries neither index nor address. A value is sent as its low byte, so -1 goes out
// as 255.
StatusCode load_lut(int port, const lumovo::LutTable& lut) {
    VZ_TRY(write_int(port, g_t_lmlut_index, lut.index));
    const uint8_t start = 0;
    VZ_TRY(vzWrite(port, kLutAddress, &start, 1));
    std::vector<uint8_t> bytes(lut.values.size());
    std::transform(lut.values.begin(), lut.values.end(), bytes.begin(),
                   [](int16_t v) { return static_cast<uint8_t>(v); });
    return stream(port, kLutData, bytes.data(), bytes.size());
}

// Looks for .bmp anywhere in the path and in any case, so IMAGE.BMP passes. A null path counts as
// empty and is refused, which keeps it from reaching read_bitmap.
bool names_bitmap(const char* path) {
    std::string lower(path ? path : "");
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find(".bmp") != std::string::npos;
}

// Takes the first that is there: the setting, XDG_DATA_HOME, HOME, the current directory. An empty
// XDG_DATA_HOME counts as not set.
std::filesystem::path dump_folder() {
    try {
        const auto store = platform::SettingsStore::user(lumovo::kSettingsApplication);
        if (auto folder = store.get_text(lumovo::kSettingsGroup, lumovo::kDumpFolderKey))
            return *folder;
    } catch (const std::exception&) {
        // An unreadable settings file reads as no folder set.
    }
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        return std::filesystem::path(data) / "vz";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : ".") / ".local" / "share" / "vz";
}

} // namespace

// ---- Enable handshake

StatusCode lumovo_get_lmEnable(int port, VZValue* value) {
    return read_into(port, g_t_lm_enable_aux, value);
}

// The request, then the pipeline's state read until it follows (bounded).
StatusCode lumovo_set_lmEnable(int port, const VZValue* value) {
    // Reduced to 0 or 1, because the poll below compares it with the state read back; a request of
    // 5 would otherwise never match.
    const int32_t on = value->value.i != 0;
    VZ_TRY(write_bool(port, g_t_lm_enable_aux, on));
    // The callback gives 1 once the state matches the request and 0 to go on polling; a failed
    // read ends the wait with its error.
    return poll_until(kStatusBoundMs, 1, [&]() -> StatusCode {
        int32_t busy = 0;
        VZ_TRY(read_int(port, g_t_lm_busy, &busy));
        return busy == on ? 1 : 0;
    });
}

// ---- Configuration file

StatusCode lumovo_get_lmFileRead(int, VZValue* value) {
    return empty_text(value);
}

StatusCode lumovo_set_lmFileRead(int port, const VZValue* value) {
    const char* path = text_of(value);
    lumovo::ConfigFile file;
    std::string problem;
    const StatusCode read =
        lumovo::read_config_file(path ? path : "", lumovo::scramble_key_setting(), &file, &problem);
    if (read < 0) {
        std::fprintf(stderr, "Lumovo configuration file %s: %s\n", path ? path : "",
                     problem.c_str());
        return read;
    }
    // The file is parsed and checked against the camera before anything is written, so an
    // unreadable or mismatched file leaves the settings and the pipeline as they were.
    int32_t structure = 0, power = 0;
    VZ_TRY(read_int(port, g_t_lm_structure, &structure));
    VZ_TRY(read_int(port, g_t_lm_power, &power));
    VZ_TRY(lumovo::check_camera(file, structure, power));
    int32_t was_on = 0;
    VZ_TRY(read_enable(port, &was_on));
    VZ_TRY(set_enable(port, 0));
    for (const auto& item : file.items)
        VZ_TRY(apply_item(port, item));
    for (const auto& lut : file.luts)
        VZ_TRY(load_lut(port, lut));
    // The pipeline is started again only if it ran before the load.
    if (was_on)
        VZ_TRY(set_enable(port, was_on));
    return 0;
}

// ---- Flash and slots

StatusCode lumovo_get_lmSaveToFlash(int, VZValue* value) {
    return zero(value);
}

StatusCode lumovo_set_lmSaveToFlash(int port, const VZValue*) {
    return run_command(port, g_t_lm_flash_command, kSaveSlot);
}

StatusCode lumovo_get_lmLoadFromFlash(int, VZValue* value) {
    return zero(value);
}

StatusCode lumovo_set_lmLoadFromFlash(int port, const VZValue*) {
    return run_command(port, g_t_lm_flash_command, kLoadSlot);
}

StatusCode lumovo_get_lmConfigIndex(int port, VZValue* value) {
    return read_into(port, g_t_lm_config_index_aux, value);
}

// A slot selected is loaded, with the stored images when the fixed-image stage uses them.
StatusCode lumovo_set_lmConfigIndex(int port, const VZValue* value) {
    // The index goes first, since the load command carries no slot number and works on the
    // selected one. Loading replaces other settings too, hence the kAffectedOther at the end.
    VZ_TRY(write_int(port, g_t_lm_config_index_aux, value->value.i));
    VZValue none{};
    VZ_TRY(set_lmLoadFromFlash(port, &none));
    int32_t mode = 0;
    // Read after the slot is loaded, so the mode is that of the new slot and not of the one left.
    VZ_TRY(read_int(port, g_t_image_delay_fix_image_0_mode, &mode));
    if (mode == 1)
        VZ_TRY(set_lmimagesLoadFromFlash(port, &none));
    return camera::status::kAffectedOther;
}

StatusCode lumovo_get_lmMainReset(int, VZValue* value) {
    return zero(value);
}

StatusCode lumovo_set_lmMainReset(int port, const VZValue*) {
    // The request bit is set here and cleared by the camera, so the wait ends when the bit reads 0
    // again.
    VZ_TRY(write_bool(port, g_t_lm_main_reset_aux, 1));
    return wait_until_clear(port, g_t_lm_main_reset_aux, 1, kCommandBoundMs);
}

StatusCode lumovo_get_lmInit(int, VZValue* value) {
    return zero(value);
}

// The pipeline's defaults into all 16 slots, then the camera reset.
StatusCode lumovo_set_lmInit(int port, const VZValue*) {
    VZValue none{};
    // The main reset comes first because the slots are filled by saving the current settings. Each
    // save waits for its command to clear before the index moves on. Slot 0 is selected again
    // before the camera reset.
    VZ_TRY(set_lmMainReset(port, &none));
    for (int32_t slot = 0; slot < 16; ++slot) {
        VZ_TRY(write_int(port, g_t_lm_config_index_aux, slot));
        VZ_TRY(set_lmSaveToFlash(port, &none));
    }
    VZ_TRY(write_int(port, g_t_lm_config_index_aux, 0));
    VZ_TRY(set_reset(port, &none));
    return camera::status::kAllReset;
}

// ---- Stored images

StatusCode lumovo_get_lmimagesImageNr(int port, VZValue* value) {
    return read_into(port, g_t_lm_images_sdram_image_nr, value);
}

// Camera memory and flash have their own image numbers. Both are set together, so that a capture,
// a save and a load concern the same slot; the getter reads the memory number alone.
StatusCode lumovo_set_lmimagesImageNr(int port, const VZValue* value) {
    VZ_TRY(write_int(port, g_t_lm_images_sdram_image_nr, value->value.i));
    return write_mode(port, g_t_lm_images_flash_image_nr, value->value.i);
}

// The offsets live in lumovo::image and not in the camera, so a change made through one port is
// seen by all ports.
StatusCode lumovo_get_lmimagesOffsetX(int, VZValue* value) {
    return egen::give_offset(lumovo::image.x, value);
}

StatusCode lumovo_set_lmimagesOffsetX(int, const VZValue* value) {
    return egen::take_offset(&lumovo::image.x, value);
}

StatusCode lumovo_get_lmimagesOffsetY(int, VZValue* value) {
    return egen::give_offset(lumovo::image.y, value);
}

StatusCode lumovo_set_lmimagesOffsetY(int, const VZValue* value) {
    return egen::take_offset(&lumovo::image.y, value);
}

StatusCode lumovo_get_lmimagesSaveToFlash(int, VZValue* value) {
    return zero(value);
}

StatusCode lumovo_set_lmimagesSaveToFlash(int port, const VZValue*) {
    return run_command(port, g_t_lm_images_command, kSaveImage);
}

StatusCode lumovo_get_lmimagesLoadFromFlash(int, VZValue* value) {
    return zero(value);
}

// All stored images from flash into camera memory, one slot after the other.
StatusCode lumovo_set_lmimagesLoadFromFlash(int port, const VZValue*) {
    int32_t was_on = 0, current = 0, last = 0;
    VZ_TRY(read_enable(port, &was_on));
    // The property's Max attribute is the last slot number and not a count: with Max 3 the loop
    // below loads slots 0 to 3. The number selected before is put back afterwards.
    const PropertyToken max = findProperty_ByName(g_t_lm_images_sdram_image_nr, "Max");
    if (!max)
        return camera::status::kUnknownProperty;
    VZ_TRY(read_int(port, max, &last));
    VZ_TRY(read_value(port, get_lmimagesImageNr, &current));
    for (int32_t i = 0; i <= last; ++i) {
        VZ_TRY(call_setter(port, set_lmimagesImageNr, VZ_INT, i));
        VZ_TRY(run_command(port, g_t_lm_images_command, kLoadImage));
    }
    VZ_TRY(call_setter(port, set_lmimagesImageNr, VZ_INT, current));
    return set_enable(port, was_on);
}

StatusCode lumovo_get_lmimagesCaptureImage(int, VZValue* value) {
    return zero(value);
}

// The sensor image through a pipeline set to pass it unchanged into the selected slot, then to
// flash; the stages and switches as they were afterwards.
StatusCode lumovo_set_lmimagesCaptureImage(int port, const VZValue*) {
    int32_t was_on = 0, bypass = 0, route = 0, fixed = 0, test = 0;
    VZ_TRY(read_enable(port, &was_on));
    // The pipeline is stopped before its stages are switched. Each stage's setting is read just
    // before it is overwritten, so it can be put back after the capture.
    VZ_TRY(set_enable(port, 0));
    VZ_TRY(read_int(port, g_t_median_3x3_0_bypass, &bypass));
    VZ_TRY(write_bool(port, g_t_median_3x3_0_bypass, 1));
    VZ_TRY(read_int(port, g_t_switch_0_image_delay, &route));
    VZ_TRY(write_mode(port, g_t_switch_0_image_delay, 1));
    VZ_TRY(read_int(port, g_t_image_delay_fix_image_0_enable, &fixed));
    VZ_TRY(write_bool(port, g_t_image_delay_fix_image_0_enable, 0));
    VZ_TRY(read_value(port, get_testimageEnable, &test));
    if (test)
        VZ_TRY(call_setter(port, set_testimageEnable, VZ_BOOL, 0));
    VZ_TRY(set_enable(port, 1));
    // The capture needs the running pipeline, as the image passes through it; run_command returns
    // once the camera has finished, and only then is the pipeline stopped again.
    VZ_TRY(run_command(port, g_t_lm_images_command, kCapture));
    VZ_TRY(set_enable(port, 0));
    VZValue none{};
    VZ_TRY(set_lmimagesSaveToFlash(port, &none));
    VZ_TRY(write_bool(port, g_t_median_3x3_0_bypass, bypass));
    VZ_TRY(write_mode(port, g_t_switch_0_image_delay, route));
    VZ_TRY(write_bool(port, g_t_image_delay_fix_image_0_enable, fixed));
    // Switching the test image on reloads all stored images from flash, so the save above has to
    // come first, or the new image in memory would be replaced by the older one.
    if (test)
        VZ_TRY(call_setter(port, set_testimageEnable, VZ_BOOL, 1));
    if (was_on)
        VZ_TRY(set_enable(port, 1));
    return 0;
}

StatusCode lumovo_get_lmimagesFileRead(int, VZValue* value) {
    return empty_text(value);
}

// A bitmap into the selected slot at the offsets, cut at the sensor's edges, then to flash.
StatusCode lumovo_set_lmimagesFileRead(int port, const VZValue* value) {
    const char* path = text_of(value);
    if (!names_bitmap(path))
        return kFileError;
    Bitmap bmp;
    VZ_TRY(read_bitmap(path, {8, 24, 32}, &bmp));
    const int32_t sensor_w = egen::sensor_width(port), sensor_h = egen::sensor_height(port);
    const int32_t ox = lumovo::image.x, oy = lumovo::image.y;
    // The part of the bitmap that fits right of and below the offsets. An offset past the edge
    // makes the size negative: the row is then empty or the loop does not run.
    const int32_t w = std::min(bmp.width, sensor_w - ox);
    const int32_t h = std::min(bmp.height, sensor_h - oy);
    int32_t was_on = 0, test = 0;
    VZ_TRY(read_enable(port, &was_on));
    VZ_TRY(read_value(port, get_testimageEnable, &test));
    if (was_on)
        VZ_TRY(set_enable(port, 0));
    if (test)
        VZ_TRY(call_setter(port, set_testimageEnable, VZ_BOOL, 0));
    // Written without waiting, unlike the other commands: the camera stays in this mode while the
    // rows are streamed, until kIdle ends it.
    VZ_TRY(write_mode(port, g_t_lm_images_command, kWriteToMemory));
    std::vector<uint8_t> row(static_cast<size_t>(std::max(w, 0)));
    for (int32_t y = 0; y < h; ++y) {
        // Position in the full sensor frame, sent low byte first. On a sensor 1000 wide with
        // offsets 10 and 2, row 3 starts at 10 + 5 * 1000 = 5010, or 0x1392, sent as 92 13 00.
        const uint32_t address = static_cast<uint32_t>(ox + (oy + y) * sensor_w) & kAddressMask;
        const uint8_t at[3] = {static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8),
                               static_cast<uint8_t>(address >> 16)};
        // Each row needs its own address, because a row narrower than the sensor does not end
        // where the next one begins.
        VZ_TRY(vzWrite(port, kImageAddress, at, 3));
        for (int32_t x = 0; x < w; ++x)
            row[static_cast<size_t>(x)] = bmp.grey(x, y);
        VZ_TRY(stream(port, kImageData, row.data(), row.size()));
    }
    VZ_TRY(write_mode(port, g_t_lm_images_command, kIdle));
    VZValue none{};
    // Has to precede the test image switch below, which loads the stored images from flash.
    VZ_TRY(set_lmimagesSaveToFlash(port, &none));
    if (was_on)
        VZ_TRY(set_enable(port, 1));
    if (test)
        VZ_TRY(call_setter(port, set_testimageEnable, VZ_BOOL, 1));
    return 0;
}

// ---- Test image

StatusCode lumovo_get_testimageEnable(int port, VZValue* value) {
    return read_into(port, g_t_lm_test_image_enable_aux, value);
}

// Switched on, the test image shows the stored images: they are loaded from flash first.
StatusCode lumovo_set_testimageEnable(int port, const VZValue* value) {
    if (value->value.i != 0) {
        int32_t was_on = 0;
        VZ_TRY(read_enable(port, &was_on));
        // The pipeline is stopped for the load and restarted afterwards if it was running.
        // Switching off skips all this and writes the property alone.
        if (was_on == 1)
            VZ_TRY(set_enable(port, 0));
        VZValue none{};
        VZ_TRY(set_lmimagesLoadFromFlash(port, &none));
        if (was_on == 1)
            VZ_TRY(set_enable(port, 1));
    }
    VZ_TRY(write_bool(port, g_t_lm_test_image_enable_aux, value->value.i));
    return 0;
}

// ---- The pipeline's window and information

StatusCode lumovo_set_LM_ROI_X(int port) {
    // Copies the sensor's columns as they stand, so it has to run after the sensor window has
    // changed; the window setters call it while the pipeline is stopped.
    int32_t x0 = 0, x1 = 0;
    VZ_TRY(read_int(port, g_t_roi_x0, &x0));
    VZ_TRY(read_int(port, g_t_roi_x1, &x1));
    VZ_TRY(write_int(port, g_t_lm_roi_x0, x0));
    return write_int(port, g_t_lm_roi_x1, x1);
}

StatusCode lumovo_set_LM_ROI_Y(int port) {
    int32_t d = 1, regions = 0;
    VZ_TRY(read_value(port, get_decimationY, &d));
    VZ_TRY(read_value(port, get_mroiEnable, &regions));
    if (regions) {
        int32_t total = 0;
        VZ_TRY(read_value(port, get_mroi_htot, &total));
        VZ_TRY(write_int(port, g_t_lm_roi_y0, 0));
        // With regions on, the window covers their total height from row 0, ending at row 1023 at
        // the latest: a total of 600 gives 599, a total of 1500 gives 1023.
        return write_int(port, g_t_lm_roi_y1, std::min(total - 1, 1023));
    }
    int32_t y0 = 0, y1 = 0;
    VZ_TRY(read_int(port, g_t_roi_y0, &y0));
    VZ_TRY(read_int(port, g_t_roi_y1, &y1));
    VZ_TRY(write_int(port, g_t_lm_roi_y0, y0));
    // The last row counted in decimated rows: y1 1023 with decimation 2 gives 1024 / 2 - 1 = 511.
    // The max keeps a decimation of 0 from dividing by zero.
    return write_int(port, g_t_lm_roi_y1, (y1 + 1) / std::max(d, 1) - 1);
}

StatusCode lumovo_get_infoFPGALM(int port, VZValue* value) {
    set_inactive(g_t_info_fpgalm, true);
    return k5::revision_text(port, g_t_fpga_lm_revision_major, g_t_fpga_lm_revision_minor,
                             g_t_fpga_lm_revision_build, value);
}

// The register block as "offset<TAB>value" lines into lm_dump.txt in the dump folder, stored
// through a temporary file.
StatusCode lumovo_get_lmDump(int port, VZValue* value) {
    std::string text;
    char line[32];
    for (int i = 0; i < kBlockBytes; ++i) {
        uint8_t b = 0;
        VZ_TRY(vzRead(port, kBlockStart + static_cast<uint32_t>(i), &b, 1));
        std::snprintf(line, sizeof line, "0x%x\t0x%x\n", i, b);
        text += line;
    }
    const std::filesystem::path folder = dump_folder();
    std::error_code ec;
    // The error code keeps this call from throwing; it is not examined, and the result returned is
    // that of save_table_file.
    std::filesystem::create_directories(folder, ec);
    value->value.i = 0;
    return save_table_file((folder / "lm_dump.txt").string().c_str(), text);
}
