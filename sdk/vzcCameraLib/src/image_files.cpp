// BMP, PNG and raw image files.
#include "vzcCameraLib/vzcCameraLib.h"

#include "file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <lodepng.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

constexpr uint32_t kWrongParameters = 0x803B0000u;
constexpr uint32_t kOpenFileFailed = 0x800B0000u;
constexpr uint32_t kSaveImageToFile = 0x800D0000u;
constexpr uint32_t kLoadImageFromFile = 0x800E0000u;
constexpr uint32_t kUnknownPixelType = 0x99999999u;

void put16(std::string& out, uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put32(std::string& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// A file that cannot be made there gives OPEN_FILE_FAILED, bytes that cannot be stored (a full
// disk) SAVE_IMAGE_TO_FILE; errno holds the system's reason for the caller.
uint32_t save(const char* path, const std::string& bytes) {
    return vzc::files::save(path, bytes, kSaveImageToFile);
}

} // namespace

uint32_t vzSaveToBmp(const char* path, uint32_t width, uint32_t height, uint8_t bitsPerPixel,
                     const uint8_t* data) {
    if (data == nullptr || path == nullptr)
        return kWrongParameters;
    // 8-bit samples only (16 stands for the first bytes as 8-bit grey): a BMP of 48-bit or of
    // less than 8-bit pixels, as this writer would make it, is read by no program.
    if (bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32)
        return kWrongParameters;
    const uint32_t depth = bitsPerPixel == 16 ? 8 : bitsPerPixel;
    const uint32_t bytes_per_pixel = depth / 8;
    const uint64_t row_bytes = (static_cast<uint64_t>(width) * bytes_per_pixel + 3) / 4 * 4;
    const uint32_t palette_bytes = depth == 8 ? 1024 : 0;
    const uint64_t image_bytes = row_bytes * height;
    if (54 + palette_bytes + image_bytes > 0xFFFFFFFFull)
        return kWrongParameters;
    std::string out;
    out.reserve(54 + palette_bytes + image_bytes);
    out += "BM";
    put32(out, static_cast<uint32_t>(54 + palette_bytes + image_bytes));
    put32(out, 0);
    put32(out, 54 + palette_bytes);
    put32(out, 40);
    put32(out, width);
    put32(out, height);
    put16(out, 1);
    put16(out, depth);
    put32(out, 0);
    put32(out, static_cast<uint32_t>(image_bytes));
    put32(out, 0);
    put32(out, 0);
    put32(out, bitsPerPixel == 8 ? 256 : 0);
    put32(out, bitsPerPixel == 8 ? 256 : 0);
    if (depth == 8)
        for (uint32_t i = 0; i < 256; ++i) {
            out.push_back(static_cast<char>(i));
            out.push_back(static_cast<char>(i));
            out.push_back(static_cast<char>(i));
            out.push_back('\0');
        }
    const uint64_t data_row = static_cast<uint64_t>(width) * bytes_per_pixel;
    for (uint32_t r = height; r-- > 0;) {
        out.append(reinterpret_cast<const char*>(data + r * data_row), data_row);
        out.append(row_bytes - data_row, '\0');
    }
    return save(path, out);
}

uint32_t vzSaveToPNG(const char* path, uint32_t width, uint32_t height, uint8_t bitDepth,
                     uint8_t colourType, const uint8_t* data) {
    if (data == nullptr || path == nullptr)
        return kWrongParameters;
    const LodePNGColorType type =
        colourType == 3 ? LCT_RGB : static_cast<LodePNGColorType>(colourType);
    const unsigned depth = colourType == 3 ? 8 : bitDepth;
    // The file holds the colour type and depth asked for: the encoder's own choice (a palette
    // for an image of few colours, grey for equal channels) is switched off.
    lodepng::State state;
    state.info_raw.colortype = type;
    state.info_raw.bitdepth = depth;
    state.info_png.color.colortype = type;
    state.info_png.color.bitdepth = depth;
    state.encoder.auto_convert = 0;
    unsigned char* encoded = nullptr;
    size_t size = 0;
    const unsigned error = lodepng_encode(&encoded, &size, data, width, height, &state);
    if (error != 0) {
        free(encoded);
        return kSaveImageToFile;
    }
    const std::string bytes(reinterpret_cast<const char*>(encoded), size);
    free(encoded);
    return save(path, bytes);
}

uint32_t vzSaveToBinary(const uint8_t* data, uint32_t pixelType, uint32_t size, const char* path) {
    if (data == nullptr || path == nullptr || size == 0 || pixelType == kUnknownPixelType)
        return kWrongParameters;
    return save(path, std::string(reinterpret_cast<const char*>(data), size));
}

uint32_t vzLoadFromBinary(uint8_t* data, uint32_t pixelType, uint32_t size, const char* path) {
    if (data == nullptr || path == nullptr || size == 0 || pixelType == kUnknownPixelType)
        return kWrongParameters;
    std::FILE* f = vzc::files::open_input(path);
    if (f == nullptr)
        return kOpenFileFailed;
    const size_t n = std::fread(data, 1, size, f);
    std::fclose(f);
    return n == 0 ? kLoadImageFromFile : 0;
}

namespace {
std::FILE* g_debug_file = nullptr;
}

// The per-user state folder of the system's programs: $XDG_STATE_HOME/vz, else
// ~/.local/state/vz; made owner-only when missing. Empty when neither can be had.
std::string debug_folder() {
    std::string base;
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/')
        base = state;
    else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        base = std::string(home) + "/.local/state";
    else
        return {};
    std::error_code ec;
    std::filesystem::create_directories(base, ec);
    const std::string folder = base + "/vz";
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    return folder;
}

FILE* initDebugFile(void) {
    // Opened once: a second call hands back the same file instead of leaking the first.
    if (g_debug_file != nullptr)
        return g_debug_file;
    const std::string folder = debug_folder();
    if (folder.empty())
        return nullptr;
    // Never through a link someone else planted, and readable by the owner only.
    const int fd = ::open((folder + "/debug.txt").c_str(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    g_debug_file = ::fdopen(fd, "w");
    if (g_debug_file == nullptr)
        ::close(fd);
    return g_debug_file;
}

int closeDebugFile(void) {
    if (g_debug_file == nullptr)
        return EOF;
    const int result = std::fclose(g_debug_file);
    g_debug_file = nullptr;
    return result;
}
