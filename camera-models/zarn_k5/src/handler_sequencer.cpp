// The image sequencer's handlers: switching it on and off, loading a program file into the
// camera's sequencer memory and dumping that memory into a text file.
#include "camera/framework.h"
#include "camera/status_codes.h"
#include "k5/k5.h"
#include "models/access.h"
#include "models/poll.h"
#include "models/table_files.h"
#include "zarn_k5/handlers.h"
#include "zarn_k5/sequencer_program.h"
#include "zarn_k5/tokens.h"
#include "zarn_k5/zarn.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

using namespace models;
namespace seq = zarn::sequencer;

namespace {

// A program file is a few kilobytes; anything far larger is no program.
constexpr long kMaxFileBytes = 4L << 20;

// The camera's tree as the compiler sees it.
class TreeResolver : public seq::Resolver {
public:
    explicit TreeResolver(int port) : port_(port) {}

    // A handler property returns 0 with is_register false and leaves address and length at their
    // defaults, so the compiler has to look at is_register first.
    StatusCode find(const std::string& path, seq::Property* property) override {
        const PropertyToken token = vzProperty_ParseName(port_, path.c_str());
        const PropertyRecord* r = token ? getProperty_ByToken(token) : nullptr;
        if (!r)
            return seq::kUnknownProperty;
        property->is_register = r->access == VZ_ACCESS_REGISTER;
        if (property->is_register) {
            // Bits 12 to 27 of the token hold the array element's offset, which is added to the
            // record's base address. A token with 2 in those bits addresses two bytes past the
            // base.
            property->address = r->a.reg.address + ((token >> 12) & 0xFFFF);
            property->length = r->a.reg.length;
        }
        return 0;
    }

    StatusCode read(const std::string& path, int32_t* value) override {
        const PropertyToken token = vzProperty_ParseName(port_, path.c_str());
        if (!token || !getProperty_ByToken(token))
            return seq::kUnknownProperty;
        return read_int(port_, token, value);
    }

private:
    int port_;
};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The whole file, opened read-only.
StatusCode read_file(const char* path, std::string* text) {
    std::FILE* raw = nullptr;
    VZ_TRY(open_table_file(path, &raw));
    // The handle is owned from here on, so each of the returns below closes the file.
    std::unique_ptr<std::FILE, FileCloser> file(raw);
    char block[4096];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, file.get())) > 0) {
        text->append(block, n);
        // The size is checked after each block, so an oversized file is given up at most one block
        // past the limit instead of being read whole.
        if (text->size() > static_cast<size_t>(kMaxFileBytes))
            return seq::kRefused;
    }
    // fread returns 0 both at the end of the file and on an error, and only ferror tells them
    // apart. Without it a half-read program could be compiled.
    return std::ferror(file.get()) ? seq::kRefused : 0;
}

// Packs an entry low byte first: address 0x0081 with value 0x0002 at index 3 goes to 0x700C as 81
// 00 02 00. format_dump reads the same layout back.
StatusCode write_entry(int port, int index, const seq::Entry& e) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(e.address), static_cast<uint8_t>(e.address >> 8),
                              static_cast<uint8_t>(e.value), static_cast<uint8_t>(e.value >> 8)};
    return vzWrite(port, seq::kMemory + 4u * static_cast<uint32_t>(index), bytes, 4);
}

// Whether a file can be made at `path`: a name in an existing folder.
bool creatable(const char* path) {
    if (!path || !*path)
        return false;
    // With an error code is_directory reports a failure as false instead of throwing. A bare file
    // name has no parent path and is checked against the current folder.
    std::error_code ec;
    const std::filesystem::path p(path);
    const std::filesystem::path folder = p.has_parent_path() ? p.parent_path() : ".";
    return p.has_filename() && std::filesystem::is_directory(folder, ec);
}

} // namespace

StatusCode zarn_get_sequencerEnable(int port, VZValue* value) {
    VZ_TRY(zarn::checkForSequencerCam(port));
    return vzDevice_GetProperty(port, g_t_sequencer_enable_aux, value);
}

StatusCode zarn_set_sequencerEnable(int port, const VZValue* value) {
    VZ_TRY(zarn::checkForSequencerCam(port));
    if (value->value.i != 0) {
        // The program sets the sensor registers itself; interleave and Curvix would fight it.
        VZ_TRY(write_bool(port, g_t_update_en_sensor_register, 0));
        VZ_TRY(call_setter(port, set_triggerInterleave, VZ_BOOL, 0));
        VZ_TRY(call_setter(port, set_curvix_mode, VZ_MODE, 0));
        // Enabling comes last, so the program does not start before the sensor updates, interleave
        // and Curvix are off.
        VZ_TRY(write_bool(port, g_t_sequencer_enable_aux, value->value.i));
        return 0;
    }
    VZ_TRY(write_bool(port, g_t_sequencer_enable_aux, 0));
    // The running program must have ended before the cache is reset. Otherwise it could still
    // change registers after the reset and leave stale values in the cache again.
    VZ_TRY(wait_until_clear(port, g_t_sequencer_busy, 1, kCommandBoundMs));
    // The program changed registers behind the cache.
    VZ_TRY(resetCachedValues(port));
    VZ_TRY(write_bool(port, g_t_update_en_sensor_register, 1));
    return camera::status::kAllReset;
}

StatusCode zarn_get_SequencerFileRead(int port, VZValue* value) {
    VZ_TRY(zarn::checkForSequencerCam(port));
    // There is no file to read back, so the answer is an empty text. The buffer is static because
    // the caller uses the pointer after this function has returned.
    static char empty[1] = "";
    value->value.p = empty;
    return 0;
}

// Loads a program in three steps: read the file, compile all of it, then write the entries.
// Nothing is written until the compiler has accepted the whole text, so a refused file leaves the
// sequencer memory as it was. A load is turned down while the sequencer is enabled.
StatusCode zarn_set_SequencerFileRead(int port, const VZValue* value) {
    VZ_TRY(zarn::checkForSequencerCam(port));
    int32_t enabled = 0;
    VZ_TRY(read_int(port, g_t_sequencer_enable_aux, &enabled));
    if (enabled)
        return camera::status::kAccessError;
    std::string text;
    VZ_TRY(read_file(text_of(value), &text));
    TreeResolver resolver(port);
    const seq::Result r =
        seq::compile(text, resolver, k5::exposure_clock(port), k5::sensor_width(port));
    // The messages are printed before the status is checked, since a refused file is the case in
    // which they explain what went wrong.
    if (!r.messages.empty()) {
        std::fputs(r.messages.c_str(), stdout);
        std::fflush(stdout);
    }
    VZ_TRY(r.status);
    // Only the program's own entries are written, and memory behind the last one keeps its
    // contents. A failed write ends the load with the earlier entries already in the camera.
    for (size_t m = 0; m < r.program.size(); ++m)
        VZ_TRY(write_entry(port, static_cast<int>(m), r.program[m]));
    return 0;
}

StatusCode zarn_set_SequencerDump(int port, const VZValue* value) {
    const char* path = text_of(value);
    // The path is checked first, so a bad one fails before the 1024 reads from the camera.
    if (!creatable(path))
        return seq::kRefused;
    uint8_t memory[4 * seq::kMaxEntries];
    for (int m = 0; m < seq::kMaxEntries; ++m)
        VZ_TRY(vzRead(port, seq::kMemory + 4u * static_cast<uint32_t>(m), memory + 4 * m, 4));
    return save_table_file(path, seq::format_dump(memory));
}
