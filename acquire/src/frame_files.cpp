// Frames read from and written to image files through the image-file library, and 8-bit frames
// rendered into 32-bit ARGB pixels.
#include "frame_files.h"

#include <FreeImage.h>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "acquire/error.h"
#include "datatype.h"
#include "export_frame.h"
#include "frame_impl.h"
#include "image_load.h"
#include "platform/atomic_file.h"
#include "platform/regular_file.h"
#include "platform/tiff_messages.h"

namespace orv3d {

namespace {

// Ties the image library's start and shutdown to one object, which EnsureImageLibrary creates on
// first use. The message settings made here are global to the process.
class ImageLibrary {
public:
    // Built-in formats only: no format plug-ins are searched for or loaded from outside.
    ImageLibrary() {
        FreeImage_Initialise(TRUE);
        // Reading a TIFF back would print libtiff's lookups of every tag the file lacks, and
        // every range-map write its note on the legacy Deflate code the format keeps.
        platform::quiet_tiff_tag_lookups();
        platform::quiet_tiff_legacy_deflate_warning();
        // Replaces the library's message output: the text is dropped and only the fact that a
        // message came is passed on.
        FreeImage_SetOutputMessage(
            [](FREE_IMAGE_FORMAT, const char*) { NoteImageLibraryMessage(); });
    }
    ~ImageLibrary() { FreeImage_DeInitialise(); }
};

struct BitmapDeleter {
    void operator()(FIBITMAP* bitmap) const noexcept {
        // A shared pointer runs its deleter for a null pointer too, unlike a unique pointer, and
        // both kinds use this one.
        if (bitmap != nullptr)
            FreeImage_Unload(bitmap);
    }
};

using UniqueBitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

struct MemoryDeleter {
    void operator()(FIMEMORY* memory) const noexcept { FreeImage_CloseMemory(memory); }
};

// A frame viewing the bitmap with the given planes (byte offsets inside a pixel).
Ref<core::Frame> ViewBitmap(const BitmapOwner& bitmap, int32_t datatype, int64_t column_step,
                            std::initializer_list<int> offsets) {
    FIBITMAP* dib = bitmap.get();
    const int width = static_cast<int>(FreeImage_GetWidth(dib));
    const int height = static_cast<int>(FreeImage_GetHeight(dib));
    // The library returns the pitch unsigned. Holding it in a signed 64-bit value lets it be
    // negated below for the row step.
    const int64_t pitch = FreeImage_GetPitch(dib);
    char* bits = reinterpret_cast<char*>(FreeImage_GetBits(dib));
    // Bitmaps are stored bottom-up: the frame's top row is the last scanline.
    char* top = bits + pitch * std::max(height - 1, 0);
    Ref<core::Frame> frame(new core::Frame);
    // This shared pointer points at the pixels but shares the count of the bitmap's owner, so the
    // bitmap is unloaded only after the last frame viewing it is gone.
    frame->buffer = std::shared_ptr<void>(bitmap, bits);
    frame->width = width;
    frame->height = height;
    // The planes differ only in their base. With a height of 3 and a pitch of 8, the top row
    // starts at byte 16 and the row offsets are 0, -8 and -16, which turns the bottom-up bitmap
    // into a top-down frame without copying.
    for (int offset : offsets)
        frame->planes.push_back(
            core::MakePlane(top + offset, datatype, width, height, column_step, -pitch));
    return frame;
}

// Expands palette indices into three 8-bit planes. The stored bytes are not colour samples, so
// this case needs memory of its own where the other layouts can be viewed in place.
Ref<core::Frame> PaletteFrame(FIBITMAP* dib) {
    const int width = static_cast<int>(FreeImage_GetWidth(dib));
    const int height = static_cast<int>(FreeImage_GetHeight(dib));
    const RGBQUAD* palette = FreeImage_GetPalette(dib);
    // Without a palette the colour count is 0, so every index fails the test below and the frame
    // comes out black.
    const unsigned colours = palette != nullptr ? FreeImage_GetColorsUsed(dib) : 0;
    const int64_t pitch = FreeImage_GetPitch(dib);
    const BYTE* bits = FreeImage_GetBits(dib);
    Ref<core::Frame> frame = core::NewOwnFrame(width, height, 3, ORV3D_DATATYPE_UINT8);
    for (int y = 0; y < height; ++y) {
        // Scanlines are stored bottom-up: row 0 of the frame is read from line height - 1.
        const BYTE* line = bits + pitch * (height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const unsigned i = line[x];
            // An index past the palette's colours reads as black.
            const RGBQUAD c = i < colours ? palette[i] : RGBQUAD{0, 0, 0, 0};
            *frame->planes[0].sample(x, y) = static_cast<char>(c.rgbRed);
            *frame->planes[1].sample(x, y) = static_cast<char>(c.rgbGreen);
            *frame->planes[2].sample(x, y) = static_cast<char>(c.rgbBlue);
        }
    }
    return frame;
}

// Picks a frame layout from the bitmap's image type and, for standard bitmaps, its bits per pixel.
// Except for palette images the result is a view onto the bitmap's own pixels. Layouts with no
// matching case end in an Error, which FrameFromBitmap turns into an error record.
Ref<core::Frame> ConvertBitmap(const BitmapOwner& bitmap) {
    FIBITMAP* dib = bitmap.get();
    switch (FreeImage_GetImageType(dib)) {
    case FIT_BITMAP:
        switch (FreeImage_GetBPP(dib)) {
        case 8: {
            // Only greyscale whose values rise from black to white can be viewed as samples
            // directly. Palette images are expanded, and other colour types, such as greyscale
            // running from white to black, are refused.
            const FREE_IMAGE_COLOR_TYPE colour = FreeImage_GetColorType(dib);
            if (colour == FIC_MINISBLACK)
                return ViewBitmap(bitmap, ORV3D_DATATYPE_UINT8, 1, {0});
            if (colour != FIC_PALETTE)
                throw Error(-39, "Unsupported color type: %d", static_cast<int>(colour));
            return PaletteFrame(dib);
        }
        case 16:
            // Each pixel is taken as one 16-bit sample; colour bit fields are not split up.
            return ViewBitmap(bitmap, ORV3D_DATATYPE_UINT16, 2, {0});
        // The byte order inside a pixel depends on the platform, so the library's own channel
        // constants give the offsets. The planes come out as red, green, blue either way.
        case 24:
            return ViewBitmap(bitmap, ORV3D_DATATYPE_UINT8, 3,
                              {FI_RGBA_RED, FI_RGBA_GREEN, FI_RGBA_BLUE});
        case 32:
            return ViewBitmap(bitmap, ORV3D_DATATYPE_UINT8, 4,
                              {FI_RGBA_RED, FI_RGBA_GREEN, FI_RGBA_BLUE, FI_RGBA_ALPHA});
        // Reached by 1-bit and 4-bit bitmaps, among others, whose pixels are smaller than a byte
        // and cannot be addressed through byte offsets.
        default:
            throw Error(-5, "Unsupported Bits Per Pixel %i",
                        static_cast<int>(FreeImage_GetBPP(dib)));
        }
    case FIT_UINT16:
        return ViewBitmap(bitmap, ORV3D_DATATYPE_UINT16, 2, {0});
    case FIT_INT16:
        return ViewBitmap(bitmap, ORV3D_DATATYPE_INT16, 2, {0});
    case FIT_UINT32:
        return ViewBitmap(bitmap, ORV3D_DATATYPE_UINT32, 4, {0});
    case FIT_INT32:
        return ViewBitmap(bitmap, ORV3D_DATATYPE_INT32, 4, {0});
    case FIT_FLOAT:
        return ViewBitmap(bitmap, ORV3D_DATATYPE_FLOAT32, 4, {0});
    case FIT_DOUBLE:
        return ViewBitmap(bitmap, ORV3D_DATATYPE_FLOAT64, 8, {0});
    case FIT_RGB16:
        // A pixel is three 16-bit words in the order red, green, blue, hence 6 bytes from column
        // to column and planes at bytes 0, 2 and 4.
        return ViewBitmap(bitmap, ORV3D_DATATYPE_UINT16, 6, {0, 2, 4});
    default:
        throw Error(-5, "Unsupported image data type");
    }
}

// Copies every sample of `plane` (read through its offset table) into the bitmap, the frame's
// top row going into the last scanline; `channel` is the byte offset inside a pixel.
void WritePlane(const core::Frame& frame, const core::FramePlane& plane, FIBITMAP* dib,
                int pixel_bytes, int channel, int sample_bytes) {
    // The bitmap must have been allocated with the frame's width and height, and a pixel must have
    // room for the channel. Neither is tested here.
    BYTE* bits = FreeImage_GetBits(dib);
    const int64_t pitch = FreeImage_GetPitch(dib);
    for (int y = 0; y < frame.height; ++y) {
        BYTE* line = bits + pitch * (frame.height - 1 - y);
        // Samples are copied one by one because the source may have any steps, even a transposed
        // layout. Copying bytes also makes no demand on their alignment. With 6-byte pixels and
        // channel 4, x = 10 lands at byte 64 of the line.
        for (int x = 0; x < frame.width; ++x)
            std::memcpy(line + int64_t{x} * pixel_bytes + channel, plane.sample(x, y),
                        static_cast<size_t>(sample_bytes));
    }
}

// Gives a bitmap of the frame's size. Standard bitmaps take their layout from the bit count, the
// other types from the type itself. A null result is reported as lack of memory, so callers need
// not test for it.
UniqueBitmap Allocate(FREE_IMAGE_TYPE type, const core::Frame& frame, int bpp) {
    FIBITMAP* dib = type == FIT_BITMAP ? FreeImage_Allocate(frame.width, frame.height, bpp)
                                       : FreeImage_AllocateT(type, frame.width, frame.height, bpp);
    if (dib == nullptr)
        throw std::bad_alloc();
    return UniqueBitmap(dib);
}

// The bitmap that holds `frame` in format `fif`, or an Error naming why none does.
UniqueBitmap BitmapForFrame(const core::Frame& frame, FREE_IMAGE_FORMAT fif, const char* path) {
    const int n = frame.dimension();
    // A frame without planes gets 0 so that plane 0 is not read. Each storing branch below also
    // asks for a plane count, so such a frame falls through to the last error.
    const int32_t t = n > 0 ? frame.planes[0].datatype : 0;
    auto type_of = [&](int p) { return frame.planes[p].datatype; };
    // A BMP holds 8-bit samples only, whatever the number of planes: its 48-bit and 16-bit kinds
    // are read by no other program, nor by this library's own reader.
    if (fif == FIF_BMP)
        for (int p = 0; p < std::min(n, 3); ++p)
            if (type_of(p) != ORV3D_DATATYPE_UINT8)
                throw Error(-5, "Cannot store a frame data type %s to the file \"%s\"",
                            DataTypeText(type_of(p)).c_str(), path);
    // All three channels of a 48-bit bitmap are read as 16-bit samples.
    if (n == 3 && t == ORV3D_DATATYPE_UINT16 && DataTypeBytes(type_of(1)) == 2 &&
        DataTypeBytes(type_of(2)) == 2) {
        // Samples are 2 bytes wide, so plane p goes to byte 2 * p of each 6-byte pixel, the same
        // layout that ConvertBitmap reads back.
        UniqueBitmap dib = Allocate(FIT_RGB16, frame, 48);
        for (int p = 0; p < 3; ++p)
            WritePlane(frame, frame.planes[p], dib.get(), 6, 2 * p, 2);
        return dib;
    }
    // The single-plane types that need more than 8 bits per sample. They are either stored in full
    // by the next two branches or refused, but not reduced to 8 bits.
    const bool wide = t == ORV3D_DATATYPE_UINT16 || t == ORV3D_DATATYPE_UINT32 ||
                      t == ORV3D_DATATYPE_INT16 || t == ORV3D_DATATYPE_INT32 ||
                      t == ORV3D_DATATYPE_FLOAT32;
    // 16-bit grey goes into PNG and TIFF only: a 16-bit BMP holds colour bit fields that no
    // reader takes for grey samples.
    if (n == 1 && t == ORV3D_DATATYPE_UINT16 && (fif == FIF_PNG || fif == FIF_TIFF)) {
        UniqueBitmap dib = Allocate(FIT_UINT16, frame, 16);
        WritePlane(frame, frame.planes[0], dib.get(), 2, 0, 2);
        return dib;
    }
    // Only TIFF is given 32-bit, signed 16-bit and floating-point samples. The sample size also
    // sets the bit depth: a 4-byte float gives 32 bits per pixel.
    if (n == 1 && wide && t != ORV3D_DATATYPE_UINT16 && fif == FIF_TIFF) {
        const FREE_IMAGE_TYPE type = t == ORV3D_DATATYPE_UINT32  ? FIT_UINT32
                                     : t == ORV3D_DATATYPE_INT16 ? FIT_INT16
                                     : t == ORV3D_DATATYPE_INT32 ? FIT_INT32
                                                                 : FIT_FLOAT;
        const int bytes = DataTypeBytes(t);
        UniqueBitmap dib = Allocate(type, frame, bytes * 8);
        WritePlane(frame, frame.planes[0], dib.get(), bytes, 0, bytes);
        return dib;
    }
    // Catches what the two branches above left over, for example a 16-bit grey frame saved as JPEG
    // or a float frame saved as PNG.
    if (n == 1 && wide)
        throw Error(-5, "Cannot store a frame data type %s to the file \"%s\"",
                    DataTypeText(t).c_str(), path);
    // Planes after the third are not written, so a four-plane frame is stored as a 24-bit picture
    // without its fourth plane.
    if (n >= 3 && type_of(1) == ORV3D_DATATYPE_UINT8 && type_of(2) == ORV3D_DATATYPE_UINT8) {
        UniqueBitmap dib = Allocate(FIT_BITMAP, frame, 24);
        WritePlane(frame, frame.planes[0], dib.get(), 3, FI_RGBA_RED, 1);
        WritePlane(frame, frame.planes[1], dib.get(), 3, FI_RGBA_GREEN, 1);
        WritePlane(frame, frame.planes[2], dib.get(), 3, FI_RGBA_BLUE, 1);
        return dib;
    }
    if (n == 1 && t == ORV3D_DATATYPE_UINT8) {
        UniqueBitmap dib = Allocate(FIT_BITMAP, frame, 8);
        // An 8-bit bitmap stores palette indices. Filling entry i with the grey level i makes each
        // index equal its brightness, so that the samples can be written unchanged.
        RGBQUAD* palette = FreeImage_GetPalette(dib.get());
        for (int i = 0; i < 256; ++i)
            palette[i] =
                RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
        WritePlane(frame, frame.planes[0], dib.get(), 1, 0, 1);
        return dib;
    }
    if (n == 1)
        throw Error(-5, "Cannot save a Frame with 1 plane and datatype %i", t);
    // Left for frames with no plane, with two planes, or with three or more whose types fit none
    // of the branches above.
    throw Error(-5, "Cannot save a picture with %i dimensions of such data type", n);
}

// Encodes the bitmap in memory and puts the bytes in place atomically, so that a failed save
// never leaves a half-written file over an existing one.
bool SaveBitmap(FIBITMAP* dib, FREE_IMAGE_FORMAT fif, const char* path) {
    std::unique_ptr<FIMEMORY, MemoryDeleter> memory(FreeImage_OpenMemory());
    if (memory == nullptr)
        throw std::bad_alloc();
    if (!FreeImage_SaveToMemory(fif, dib, memory.get(), 0))
        return false;
    BYTE* data = nullptr;
    DWORD size = 0;
    // The pointer received here belongs to the memory stream, which therefore has to stay open
    // until the bytes are written.
    if (!FreeImage_AcquireMemory(memory.get(), &data, &size))
        return false;
    try {
        // The length is passed along because encoded images contain zero bytes, at which a plain C
        // string would end.
        platform::write_file_atomically(path,
                                        std::string_view(reinterpret_cast<char*>(data), size));
    } catch (const std::system_error&) {
        // A failed write becomes the same false as a failed encoding. Exceptions of other kinds go
        // on to the exported caller.
        return false;
    }
    return true;
}

} // namespace

// Has to run before the image library is used. The function-local static is built once, even when
// several threads arrive together; later calls do nothing.
void EnsureImageLibrary() {
    static ImageLibrary library;
}

// Takes over the bitmap, and the caller must not unload it afterwards. If the shared owner cannot
// be created, the deleter still runs and the bitmap is not leaked.
BitmapOwner OwnBitmap(FIBITMAP* bitmap) {
    return BitmapOwner(bitmap, BitmapDeleter{});
}

// The frame shares ownership of the bitmap, so the caller may drop its own owner right after the
// call. The output is written on success only.
int FrameFromBitmap(const BitmapOwner& bitmap, core::Frame** out, orv3d_error* err) {
    try {
        Ref<core::Frame> frame = ConvertBitmap(bitmap);
        *out = frame.detach();
        return ClearErrorRecord(err);
    } catch (const Error& e) {
        return CopyErrorToRecord(e, err);
    } catch (const std::bad_alloc& e) {
        return ReportBadAlloc(err, e);
    } catch (...) {
        return SetUnknownErrorRecord(err);
    }
}

} // namespace orv3d

using orv3d::ClearErrorRecord;
using orv3d::IsFrame;
using orv3d::Ref;
using orv3d::SetErrorRecord;
using orv3d::core::Frame;

extern "C" {

int orv3d_frame_new_from_file(const char* path, Frame** out, orv3d_error* err) {
    try {
        orv3d::EnsureImageLibrary();
        // The whole file first, and only from a regular file: a FIFO or a device in its place
        // would block the detection below. A missing or too large file has no bytes, and
        // fails as one the library cannot load.
        const std::optional<std::string> bytes = platform::read_regular_file(path, UINT32_MAX);
        // A missing or too large file goes on without bytes and is judged by its name alone. A
        // missing "a.png" ends in "Could not load", while a name with an unknown extension ends in
        // "Cannot open". The error number is consulted only when the read failed.
        if (!bytes && errno != ENOENT && errno != EFBIG)
            return SetErrorRecord(err, -5, "Cannot open the file \"%s\"", path);
        FREE_IMAGE_FORMAT fif = FIF_UNKNOWN;
        if (bytes && !bytes->empty()) {
            // The stream reads straight from the string, so the bytes must outlive it; the inner
            // scope closes the stream first. The const_cast only satisfies the signature, as
            // detection does not write.
            std::unique_ptr<FIMEMORY, decltype(&FreeImage_CloseMemory)> memory(
                FreeImage_OpenMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes->data())),
                                     static_cast<DWORD>(bytes->size())),
                &FreeImage_CloseMemory);
            if (memory == nullptr)
                throw std::bad_alloc();
            // The content decides before the name does: a PNG file named "a.jpg" is still loaded
            // as PNG.
            fif = FreeImage_GetFileTypeFromMemory(memory.get(), 0);
        }
        // The extension is the fallback for empty or unread files and for content that has no
        // recognised signature.
        if (fif == FIF_UNKNOWN)
            fif = FreeImage_GetFIFFromFilename(path);
        if (fif == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(fif))
            return SetErrorRecord(err, -5, "Cannot open the file \"%s\"", path);
        // For PNG the flag turns off gamma correction, so the frame gets the sample values as they
        // are stored in the file.
        FIBITMAP* dib =
            bytes ? orv3d::LoadImageBytes(fif, *bytes, fif == FIF_PNG ? PNG_IGNOREGAMMA : 0)
                  : nullptr;
        if (dib == nullptr)
            return SetErrorRecord(err, -5, "Could not load the file \"%s\"", path);
        const orv3d::BitmapOwner bitmap = orv3d::OwnBitmap(dib);
        Frame* viewing = nullptr;
        // On failure the callee has already filled the error record, so its code is passed on as
        // it is.
        const int rc = orv3d::FrameFromBitmap(bitmap, &viewing, err);
        if (rc < 0)
            return rc;
        // Takes over the reference that was detached into the raw pointer, so the view is released
        // on every way out, also when the copy throws.
        Ref<Frame> view(viewing);
        // The copy gives the caller a top-down frame with separate planes in its own memory, so
        // the bitmap can be unloaded on return.
        Ref<Frame> copy = orv3d::core::CopyFrame(*view);
        *out = copy.detach();
        return ClearErrorRecord(err);
    } catch (const std::bad_alloc& e) {
        return orv3d::ReportBadAlloc(err, e);
    } catch (const orv3d::Error& e) {
        return orv3d::CopyErrorToRecord(e, err);
    } catch (...) {
        return orv3d::SetUnknownErrorRecord(err);
    }
}

int orv3d_frame_save_to_file(Frame* frame, const char* path, orv3d_error* err) {
    if (!IsFrame(frame))
        return SetErrorRecord(err, -3, "Not a frame");
    try {
        orv3d::EnsureImageLibrary();
        // Here the file name alone chooses the format, as there is no content to look at yet.
        const FREE_IMAGE_FORMAT fif = FreeImage_GetFIFFromFilename(path);
        if (fif == FIF_UNKNOWN)
            return SetErrorRecord(
                err, -5, "Cannot guess a supported file format from the file name \"%s\"", path);
        // A frame that the format cannot hold throws an Error with its own text here. The test
        // below covers only encoding and writing, which share one message.
        const auto dib = orv3d::BitmapForFrame(*frame, fif, path);
        if (!orv3d::SaveBitmap(dib.get(), fif, path))
            return SetErrorRecord(err, -1, "Cannot save image to disk (Format? Permissions?)");
        return ClearErrorRecord(err);
    } catch (const std::bad_alloc& e) {
        return orv3d::ReportBadAlloc(err, e);
    } catch (const orv3d::Error& e) {
        return orv3d::CopyErrorToRecord(e, err);
    } catch (...) {
        return orv3d::SetUnknownErrorRecord(err);
    }
}

// Writes one opaque 32-bit pixel per sample position into memory of the caller, which must have
// room for the frame's height in lines of the given pitch.
int orv3d_frame_to_bitmap_argb(Frame* frame, uint32_t* destination, int32_t pitch,
                               orv3d_error* err) {
    if (!IsFrame(frame))
        return SetErrorRecord(err, -3, "Not a frame");
    try {
        const int n = frame->dimension();
        if (n != 1 && n != 3)
            return SetErrorRecord(err, -1, "Only grayscale or RGB pictures supported");
        if (frame->planes[0].datatype != ORV3D_DATATYPE_UINT8)
            return SetErrorRecord(err, -1, "Only 8-bit planes supported");
        const auto& r = frame->planes[0];
        // A single-plane frame uses plane 0 for all three channels, which gives grey.
        const auto& g = frame->planes[n == 3 ? 1 : 0];
        const auto& b = frame->planes[n == 3 ? 2 : 0];
        // The pitch is in bytes while the destination counts 32-bit pixels: 2560 bytes are 640
        // pixels. A negative pitch works as well, with the lines then running backwards from the
        // destination.
        const int64_t stride = pitch / 4;
        for (int y = 0; y < frame->height; ++y) {
            uint32_t* line = destination + y * stride;
            for (int x = 0; x < frame->width; ++x) {
                // The cast to an unsigned byte has to come before the widening. Where char is
                // signed, a sample of 0xFF would otherwise become 0xFFFFFFFF and spill into the
                // other channels.
                const uint32_t R = static_cast<uint8_t>(*r.sample(x, y));
                const uint32_t G = static_cast<uint8_t>(*g.sample(x, y));
                const uint32_t B = static_cast<uint8_t>(*b.sample(x, y));
                // Alpha is set to full. Red 0x12, green 0x34 and blue 0x56 give 0xFF123456.
                line[x] = 0xFF000000u | R << 16 | G << 8 | B;
            }
        }
        return ClearErrorRecord(err);
    } catch (const std::bad_alloc& e) {
        return orv3d::ReportBadAlloc(err, e);
    } catch (const orv3d::Error& e) {
        return orv3d::CopyErrorToRecord(e, err);
    } catch (...) {
        return orv3d::SetUnknownErrorRecord(err);
    }
}

} // extern "C"
