// Frame buffers, acquisition start and stop, and the picture queries.
#include "fg_exports.h"
#include "parameters.h"

#include "platform/clock.h"

namespace usb2grabber {
namespace {

// In mode 2 a booked buffer stays with the client until Fg_setStatusEx releases it; in the other
// modes book() hands it back to the driver at once.
constexpr bool hold_mode(const FgBoardState& s) {
    return s.acquireMode == 2;
}

// Slots emptied by Fg_DelMem are null and skipped. The count must drop to 0 here, because
// Fg_AddMem accepts only the index equal to it.
void free_all_buffers(FgBoardState& s) {
    for (uint32_t i = 0; i < s.bufferCount; ++i) {
        if (s.bufferAddress[i])
            Usb2FreeBuffer(s.device, s.bufferAddress[i]);
        s.bufferAddress[i] = nullptr;
    }
    s.bufferCount = 0;
    s.userBuffersAdded = false;
}

// Picture 0 means "none yet" in the counters and tables, so the count steps over it: 7 gives 8,
// but -1 gives 1.
int32_t next_picture(int32_t n) {
    return n + 1 == 0 ? 1 : n + 1;
}

// Records a delivered frame in the per-slot tables and makes it the last picture. The tables are
// filled before the slot is released, since the driver may reuse the slot from then on.
void book(FgBoardState& s, int32_t index, int32_t picture, int32_t length, uint32_t time) {
    if (index < 0 || static_cast<uint32_t>(index) >= s.bufferCount)
        return; // a slot outside the tables cannot be booked; the driver keeps counting
    s.lastPicture = picture;
    s.bufferPicture[index] = picture;
    s.bufferHeld[index] = false;
    s.bufferTime[index] = time;
    s.bufferLength[index] = length;
    if (hold_mode(s))
        s.bufferHeld[index] = true;
    else
        Usb2ReleaseBuffer(s.device, index);
}

// 0 when a frame was booked (or, without a time-out, every pending one), -1 on a time-out.
int32_t wait_for_frame(FgBoardState& s, int32_t timeout) {
    int32_t index = -1, picture = 0, length = 0, queued = 0;
    uint32_t time = 0;
    // Without a time-out this only polls: it books frames until the driver reports an error or a
    // negative index, and returns 0 even if nothing was pending. Index -2 carries no frame and is
    // polled again.
    if (timeout <= 0) {
        for (;;) {
            if (Usb2TestForFrame(s.device, &index, &picture, &length, &queued, &time) != 0)
                return 0;
            if (index == -2)
                continue;
            if (index < 0)
                return 0;
            // The driver's number is raised by one, so its picture 0 becomes 1 and never looks
            // like an empty slot.
            book(s, index, picture + 1, length, time);
        }
    }
    for (;;) {
        // The time-out is set again on each pass, so an index of -2 restarts the full wait instead
        // of using up the rest of it.
        Usb2SetTimeout(s.device, static_cast<uint32_t>(timeout) * 1000);
        const int32_t r = Usb2WaitForFrame(s.device, &index, &picture, &length, &queued, &time);
        if (r == 0 && index == -2)
            continue;
        if (r != 0 || index < 0) {
            set_last_error(kFgTimeout);
            return -1;
        }
        book(s, index, picture + 1, length, time);
        return 0;
    }
}

// Copies the settings in the state to the FPGA. Fg_AcquireEx calls it before each stream start, so
// a setting changed in the state reaches these registers at the next acquisition at the latest.
void set_up_board(FgBoardState& s) {
    FpgaRegisters& r = *s.registers;
    r.setOutputStartBit(static_cast<uint8_t>(s.startBit));
    const bool out16 = s.format == 1;
    const int32_t w = s.width;
    struct Depth {
        int32_t bits;
        uint8_t shift;
        int out16; // -1: as the format says
        int words; // 0: as the format says, 1: w/2 - 1, 2: w - 1
    };
    // Each row pairs a camera link type with its shift, output width and line length. With a width
    // of 640, type 8 writes 319 words, or 639 when the format is 1; type 110 writes 639 and type
    // 500 writes 319 whatever the format.
    static constexpr Depth kDepths[] = {{8, 8, -1, 0},  {10, 6, -1, 0},  {12, 4, -1, 0},
                                        {14, 2, -1, 0}, {16, 0, -1, 0},  {108, 8, 1, 1},
                                        {110, 6, 1, 2}, {112, 4, -1, 2}, {500, 0, 0, 1}};
    // A type missing from the table matches no row, so shift, inputs, output width and line words
    // keep their previous register values.
    for (const Depth& d : kDepths) {
        if (d.bits != s.cameraLinkTyp)
            continue;
        r.setBitDepthShift(d.shift);
        r.setInputs(0);
        r.setOutput16(d.out16 < 0 ? (out16 ? 1 : 0) : static_cast<uint8_t>(d.out16));
        const int32_t words = d.words == 1   ? w / 2 - 1
                              : d.words == 2 ? w - 1
                              : out16        ? w - 1
                                             : w / 2 - 1;
        r.setLineWords(static_cast<uint16_t>(words));
    }
    r.setDualTapFirstPixel(static_cast<uint8_t>(s.msbOrLsb));
    r.setDval(static_cast<uint8_t>(s.dval));
    // The horizontal offset is written in pairs of pixels, so 100 becomes 50 and an odd offset is
    // rounded down; the height is written less one, so 480 becomes 479.
    r.setXOffset(static_cast<uint16_t>(s.xOffset / 2));
    r.setYOffset(static_cast<uint16_t>(s.yOffset));
    r.setHeight(static_cast<uint16_t>(s.height - 1));
    if (this_model().colour_parameters) {
        Usb2WriteRegister(s.device, 30, static_cast<uint8_t>(s.bayerInit));
        // The scaling settings are percentages: 100 gives a factor of 1.0 and 150 gives 1.5.
        write_scaling_lut(s, 0, s.scalingRed / 100.0);
        write_scaling_lut(s, 2, s.scalingBlue / 100.0);
    }
    r.resetPulse();
    Usb2ResetFpga(s.device);
}

// Bit 0 of the status word picks the 48 or 24 variant and is mirrored in register 28; bit 4 picks
// the optimized call. So 0x11 starts the optimized 48 stream, 0x01 the plain stream and 0x10 the
// optimized 24 stream.
void start_stream(FgBoardState& s) {
    uint32_t word = 0;
    Usb2GetStatus(s.device, &word);
    const auto size = static_cast<uint32_t>(s.frameSize);
    if (word & 1) {
        Usb2WriteRegister(s.device, 28, 1);
        if (word & 0x10)
            Usb2StartOptimizedIsoStream48(s.device, size, 5);
        else
            Usb2StartStream(s.device, size, 6);
    } else {
        Usb2WriteRegister(s.device, 28, 0);
        if (word & 0x10)
            Usb2StartOptimizedIsoStream24(s.device, size, 3);
        else
            Usb2StartIsoStream(s.device, size, 3);
    }
}

// Undoes the start in reverse: register 19, which Fg_AcquireEx sets last, is cleared first, and
// the stream ends only after a pause.
void stop_stream(FgBoardState& s) {
    Usb2WriteRegister(s.device, 19, 0);
    platform::clock::sleep_ms(100);
    Usb2StopStream(s.device);
}

// Waits for the single picture of a one-shot acquisition, then shuts the stream down whether or
// not a frame came. An index of -2 earns one more wait, not an endless retry.
void one_frame(FgBoardState& s) {
    Usb2SetTimeout(s.device, static_cast<uint32_t>(s.timeout) * 1000);
    int32_t index = -1, picture = 0, length = 0, queued = 0;
    uint32_t time = 0;
    int32_t r = Usb2WaitForFrame(s.device, &index, &picture, &length, &queued, &time);
    if (r == 0 && index == -2) {
        Usb2SetTimeout(s.device, static_cast<uint32_t>(s.timeout) * 1000);
        r = Usb2WaitForFrame(s.device, &index, &picture, &length, &queued, &time);
    }
    const bool delivered = r == 0 && index >= 0;
    // The count advances on a time-out or error too, so each shot has its own number even when no
    // buffer holds it. The driver's own picture number is not used here.
    if (delivered || index == -1 || r != 0) {
        s.lastPicture = next_picture(s.lastPicture);
        if (delivered)
            book(s, index, s.lastPicture, length, time);
    }
    stop_stream(s);
    Usb2ResetFpga(s.device);
}

int32_t held_count(const FgBoardState& s) {
    int32_t n = 0;
    for (uint32_t i = 0; i < s.bufferCount; ++i)
        n += s.bufferHeld[i] ? 1 : 0;
    return n;
}

int32_t picture_or_buffer(const FgBoardState& s, int32_t picture) {
    return hold_mode(s) ? find_buffer_of_picture(s, picture) : picture;
}

} // namespace
} // namespace usb2grabber

using namespace usb2grabber;

// Replaces all existing buffers with n mapped ones. The old buffers are freed before the size
// check, so a null result from there on leaves the board with none.
void* Fg_AllocMemEx(FgStruct* fg, int32_t total, int32_t n) {
    FgBoardState* s = state_of(fg);
    if (!s || n <= 0)
        return nullptr;
    if (n > kMaxBuffers) {
        set_last_error(kFgNoMemory);
        return nullptr;
    }
    s->frameSize = frame_size_of(this_model(), s->width, s->height, s->format);
    if (s->bufferCount != 0)
        free_all_buffers(*s);
    // Each buffer gets its share of the total plus two bytes: 1228800 bytes for 4 buffers gives
    // 307202 each. The sum is done in 64 bits so that a large total cannot overflow, and a share
    // smaller than one frame is refused.
    const int64_t per = (static_cast<int64_t>(total) + 2LL * n) / n;
    if (s->frameSize > per || per > UINT32_MAX)
        return nullptr;
    if (Usb2AllocMappedBuffers(s->device, static_cast<uint32_t>(n), static_cast<uint32_t>(per),
                               s->bufferAddress) != 0) {
        set_last_error(kFgNoMemory);
        return nullptr;
    }
    s->bufferCount = static_cast<uint32_t>(n);
    s->bufferCountAtAlloc = n;
    s->allocFrameSize = s->frameSize;
    for (int32_t i = 0; i < n; ++i) {
        s->bufferPicture[i] = 0;
        s->bufferHeld[i] = false;
    }
    s->userBuffersAdded = false;
    return s->bufferAddress;
}

int32_t Fg_FreeMemEx(FgStruct* fg, void*) {
    FgBoardState* s = state_of(fg);
    if (!s || s->bufferCount == 0)
        return kFgNotCreated;
    free_all_buffers(*s);
    return kFgOk;
}

int32_t Fg_AddMem(FgStruct* fg, void* address, int32_t size, int32_t index, void*) {
    FgBoardState* s = state_of(fg);
    // Buffers must be added in sequence: with two present, only index 2 is accepted. This keeps
    // the client's index equal to the table slot.
    if (!s || index < 0 || static_cast<uint32_t>(index) != s->bufferCount || index >= kMaxBuffers)
        return kFgInvalid;
    // A buffer the driver did not lock would shift every later buffer against its frame slot.
    if (size <= 0 || Usb2LockUserBuffer(s->device, static_cast<uint32_t>(size), address) != 0)
        return kFgNoMemory;
    s->bufferAddress[index] = address;
    s->bufferPicture[index] = 0;
    s->bufferHeld[index] = false;
    s->userBuffersAdded = true;
    ++s->bufferCount;
    return kFgOk;
}

// Works only once Fg_AddMem has added a buffer. The slot is emptied but the count stays, so later
// buffers keep their indices.
int32_t Fg_DelMem(FgStruct* fg, void*, int32_t index) {
    FgBoardState* s = state_of(fg);
    if (!s || !s->userBuffersAdded || index < 0 || static_cast<uint32_t>(index) >= s->bufferCount ||
        !s->bufferAddress[index])
        return kFgInvalid;
    Usb2FreeBuffer(s->device, s->bufferAddress[index]);
    s->bufferAddress[index] = nullptr;
    s->bufferPicture[index] = 0;
    s->bufferHeld[index] = false;
    return kFgOk;
}

// A count of 1 takes one picture and returns when it has arrived or the wait has failed. Every
// other count starts a continuous run that lasts until Fg_stopAcquireEx; the count itself is not
// kept as a limit.
int32_t Fg_AcquireEx(FgStruct* fg, int32_t, int32_t count, int32_t mode, void*) {
    FgBoardState* s = state_of(fg);
    if (!s)
        return kFgOk;
    if (count != 1) {
        s->acquireMode = mode;
        s->lastPicture = s->fetchedPicture = 0;
        s->singleShot = false;
        s->grabActive = true;
    } else {
        // Only the first shot of a series resets the counters, so three calls in a row number
        // their pictures 1, 2 and 3.
        if (!s->singleShot)
            s->lastPicture = s->fetchedPicture = 0;
        s->singleShot = true;
        s->acquireMode = mode;
        s->grabActive = false;
    }
    // The registers are written before the stream starts, and register 19 is set only after the
    // stream has had 100 ms to run.
    set_up_board(*s);
    start_stream(*s);
    platform::clock::sleep_ms(100);
    Usb2WriteRegister(s->device, 19, 1);
    if (s->singleShot)
        one_frame(*s);
    return kFgOk;
}

int32_t Fg_stopAcquireEx(FgStruct* fg, int32_t, void*, int32_t) {
    FgBoardState* s = state_of(fg);
    if (!s)
        return kFgOk;
    s->grabActive = false;
    // Stopping leaves the state in hold mode, so the picture queries return buffer numbers from
    // here on, even after a run in another mode.
    s->acquireMode = 2;
    // one_frame() has already stopped the stream, so ending a series of single shots only clears
    // the flag, which lets the next series count from 0.
    if (s->singleShot) {
        s->singleShot = false;
        return kFgOk;
    }
    stop_stream(*s);
    s->registers->resetPulse();
    Usb2ResetFpga(s->device);
    s->registers->resetPulse();
    Usb2WriteRegister(s->device, 0, 1);
    return kFgOk;
}

int32_t Fg_getLastPicNumberEx(FgStruct* fg, int32_t) {
    FgBoardState* s = state_of(fg);
    return s ? picture_or_buffer(*s, s->lastPicture) : kFgInvalid;
}

int32_t Fg_getLastPicNumberBlockingEx(FgStruct* fg, int32_t picture, int32_t port,
                                      int32_t timeout) {
    FgBoardState* s = state_of(fg);
    if (!s)
        return kFgInvalid;
    // A picture that has already been booked is answered at once, without asking the driver.
    if (picture > s->lastPicture && wait_for_frame(*s, timeout) != 0)
        return kFgTimeout;
    return Fg_getLastPicNumberEx(fg, port);
}

int32_t Fg_getImageEx(FgStruct* fg, int32_t select, int32_t picture, int32_t, int32_t timeout,
                      void*) {
    FgBoardState* s = state_of(fg);
    if (!s)
        return kFgInvalid;
    // The one shot was completed inside Fg_AcquireEx, so its number is returned without waiting,
    // whatever `select` says.
    if (s->singleShot) {
        s->fetchedPicture = s->lastPicture;
        return s->lastPicture;
    }
    const bool release = s->acquireMode == 1;
    switch (select) {
    case 200:
        if (release)
            return kFgInvalid;
        if (wait_for_frame(*s, timeout) != 0)
            return kFgTimeout;
        return find_buffer_of_picture(*s, s->lastPicture);
    case 210:
        if (release)
            return kFgInvalid;
        return find_buffer_of_picture(*s, s->fetchedPicture);
    // Hands out pictures in order. With 3 fetched and 6 booked, it tries 4, then 5, then 6 and
    // returns the first still found in a buffer; those already overwritten are skipped. If none is
    // left it waits once and walks again, and 0 means that still nothing was found.
    case 220: {
        if (release)
            return kFgInvalid;
        for (int round = 0; round < 2; ++round) {
            while (s->fetchedPicture != s->lastPicture) {
                s->fetchedPicture = next_picture(s->fetchedPicture);
                if (const int32_t b = find_buffer_of_picture(*s, s->fetchedPicture))
                    return b;
            }
            if (round == 0 && wait_for_frame(*s, timeout) != 0)
                return kFgTimeout;
        }
        return 0;
    }
    // The counterpart for modes without held buffers: it returns a picture number, not a buffer. A
    // time-out of 0 books whatever is pending and returns at once; otherwise frames are booked
    // until the wanted number is reached.
    case 230:
        if (hold_mode(*s))
            return kFgInvalid;
        if (timeout == 0) {
            wait_for_frame(*s, 0);
            return s->lastPicture;
        }
        if (picture == 0)
            return kFgInvalid;
        while (s->lastPicture < picture)
            if (wait_for_frame(*s, timeout) != 0)
                return kFgTimeout;
        return s->lastPicture;
    case 240:
        if (release || timeout == 0)
            return kFgInvalid;
        if (wait_for_frame(*s, timeout) != 0)
            return kFgTimeout;
        return find_buffer_of_picture(*s, s->lastPicture);
    default:
        return kFgInvalid;
    }
}

void* Fg_getImagePtrEx(FgStruct* fg, int32_t picture, int32_t, void*) {
    FgBoardState* s = state_of(fg);
    if (!s || picture <= 0)
        return nullptr;
    // In hold mode the argument is a 1-based buffer number, as Fg_getImageEx returns it, so 3
    // means bufferAddress[2]. In the other modes it is a picture number that must still be found
    // in the table.
    if (hold_mode(*s))
        return static_cast<uint32_t>(picture - 1) < s->bufferCount ? s->bufferAddress[picture - 1]
                                                                   : nullptr;
    const int32_t b = find_buffer_of_picture(*s, picture);
    return b ? s->bufferAddress[b - 1] : nullptr;
}

int32_t Fg_getStatusEx(FgStruct* fg, int32_t id, int32_t data, int32_t, void*) {
    FgBoardState* s = state_of(fg);
    if (!s)
        return kFgInvalid;
    uint32_t c[5] = {};
    switch (id) {
    case 10:
        return s->lastPicture;
    case 20:
    case 30:
        Usb2GetStatistics(s->device, &c[0], &c[1], &c[2], &c[3], &c[4]);
        return static_cast<int32_t>(id == 20 ? c[1] : c[2]);
    case 40:
        return held_count(*s);
    case 50:
        return picture_or_buffer(*s, s->lastPicture);
    case 60:
        return picture_or_buffer(*s, s->fetchedPicture);
    case 70:
        return picture_or_buffer(*s, s->fetchedPicture + 1);
    case 80:
        // Pictures booked but not yet fetched: 9 booked and 6 fetched gives 3.
        return s->lastPicture - s->fetchedPicture;
    case 90:
        // `data` counts buffers from 0, whereas the release code 512 in Fg_setStatusEx counts them
        // from 1.
        return data >= 0 && static_cast<uint32_t>(data) < s->bufferCount && s->bufferHeld[data];
    case 100:
        return s->grabActive ? 1 : 0;
    default:
        return kFgInvalid;
    }
}

int32_t Fg_setStatusEx(FgStruct* fg, int32_t code, int32_t value, int32_t, void*) {
    FgBoardState* s = state_of(fg);
    if (!s)
        return kFgInvalid;
    switch (code) {
    case 256:
        return kFgOk;
    case 512:
        if (value < 0)
            return kFgInvalid;
        // Zero and numbers beyond the last buffer are accepted without effect; only a negative
        // value is an error.
        if (value >= 1 && static_cast<uint32_t>(value - 1) < s->bufferCount) {
            s->bufferHeld[value - 1] = false;
            Usb2ReleaseBuffer(s->device, value - 1);
        }
        return kFgOk;
    // Releases only buffers marked as held, since the others have already gone back to the driver.
    case 544:
        for (uint32_t i = 0; i < s->bufferCount; ++i)
            if (s->bufferHeld[i]) {
                s->bufferHeld[i] = false;
                Usb2ReleaseBuffer(s->device, static_cast<int32_t>(i));
            }
        return kFgOk;
    default:
        return kFgInvalid;
    }
}
