// Trigger selectors, counters, timers and lines: times between milliseconds and internal-clock
// cycles, and signal sources kept as one bit spread over two or three 32-bit words. Each family
// is one table of its members' registers; the handlers are made from it.
#include "camera/framework.h"
#include "camera/status_codes.h"
#include "models/access.h"
#include "quorv/handlers.h"
#include "quorv/quorv.h"

#include <bit>

using namespace quorv;
using namespace models;

namespace {

// Success status of the time and reset setters in this file; the source setters return plain 0
// instead.
constexpr StatusCode kChanged = camera::status::kAffectedOther;

// The cycle count depends on the port's internal clock, so the same number of milliseconds can
// give different register contents on different ports. The caller's value is left as requested;
// only the getter shows what the register holds.
StatusCode set_time(int port, uint32_t address, const VZValue* value) {
    VZ_TRY(put32(port, address, ms_to_cycles(port, value->value.f)));
    return kChanged;
}

} // namespace

// A source value v in 1..96 is bit (v - 1) % 32 of word (v - 1) / 32; 0 is every word clear. Words
// with several bits read as the highest bit of the first non-zero word.
StatusCode get_enumOverMoreRegister(int port, uint32_t address, int words, int32_t* value) {
    *value = 0;
    // Every word is read even after a match, but once the result is non-zero the later words no
    // longer change it. A failed read ends the loop at once, possibly with a partial result in the
    // output.
    for (int w = 0; w < words; ++w) {
        uint32_t word = 0;
        VZ_TRY(get32(port, address + 4 * static_cast<uint32_t>(w), &word));
        // The + 1 keeps 0 free for "no source". For example, 0x5 in word 1 has 29 leading zeros,
        // so the result is 32 + (31 - 29) + 1 = 35; the lower bit 0 is ignored.
        if (word != 0 && *value == 0)
            *value = 32 * w + (31 - std::countl_zero(word)) + 1;
    }
    return 0;
}

// The count of words must not exceed 3, the size of the local array. All words are rewritten on
// each call, so a bit left from the previous source is cleared as well.
StatusCode set_enumOverMoreRegister(int port, uint32_t address, int words, uint32_t value) {
    uint32_t bits[3] = {};
    // Value 35 gives index 34, hence word 1 and bit 2, which is 0x4. Values outside 1 to 96 skip
    // this step and write zeros everywhere, the same as value 0.
    if (value >= 1 && value <= 96)
        bits[(value - 1) / 32] = 1u << ((value - 1) % 32);
    // The words go out one at a time from the lowest address, so a failure midway leaves the
    // earlier words already changed.
    for (int w = 0; w < words; ++w)
        VZ_TRY(put32(port, address + 4 * static_cast<uint32_t>(w), bits[w]));
    return 0;
}

namespace {

StatusCode get_source(int port, uint32_t address, int words, VZValue* value) {
    return get_enumOverMoreRegister(port, address, words, &value->value.i);
}

// The cast turns a negative value into a large unsigned one, which lies outside 1 to 96 and
// therefore clears the source.
StatusCode set_source(int port, uint32_t address, int words, const VZValue* value) {
    return set_enumOverMoreRegister(port, address, words, static_cast<uint32_t>(value->value.i));
}

} // namespace

// Getter and setter share one address argument, so the two cannot drift apart. The handler names
// are pasted together from the table entry, so a search for a full name finds no definition here.
#define VZ_TIME(name, address)                                                                     \
    StatusCode quorv_get_##name(int port, VZValue* value) {                                        \
        return get_time_register(port, address, value);                                            \
    }                                                                                              \
    StatusCode quorv_set_##name(int port, const VZValue* value) {                                  \
        return set_time(port, address, value);                                                     \
    }
#define VZ_SOURCE(name, address, words)                                                            \
    StatusCode quorv_get_##name(int port, VZValue* value) {                                        \
        return get_source(port, address, words, value);                                            \
    }                                                                                              \
    StatusCode quorv_set_##name(int port, const VZValue* value) {                                  \
        return set_source(port, address, words, value);                                            \
    }
// A reset is a pure command: the passed value is ignored, 2 is written, and no getter is made.
#define VZ_RESET(name, address)                                                                    \
    StatusCode quorv_set_##name(int port, const VZValue*) {                                        \
        VZ_TRY(put32(port, address, 2));                                                           \
        return kChanged;                                                                           \
    }

// Trigger selectors: blocks of 0x1C bytes.
#define VZ_SELECTOR(sel, base)                                                                     \
    VZ_TIME(sel##TriggerDelay, (base) + 0x08)                                                      \
    VZ_SOURCE(sel##TriggerSource, (base) + 0x10, 3)
// For this block the delay is at 0x830 and the source words are at 0x838, 0x83C and 0x840. They
// fill the block to its end, as the next one starts at 0x844; a fourth source word would overwrite
// its neighbour.
VZ_SELECTOR(acquisitionStart, 0x828)
VZ_SELECTOR(acquisitionEnd, 0x844)
VZ_SELECTOR(frameStart, 0x860)
VZ_SELECTOR(frameBurstStart, 0x87C)
VZ_SELECTOR(frameBurstEnd, 0x898)
VZ_SELECTOR(exposureStart, 0x8B4)
VZ_SELECTOR(exposureEnd, 0x8D0)

// Counters: blocks of 0x80 bytes from 0xA00.
#define VZ_COUNTER(i)                                                                              \
    VZ_SOURCE(counter##i##ResetSource, 0xA00 + 0x80 * (i), 3)                                      \
    VZ_SOURCE(counter##i##TriggerSource, 0xA10 + 0x80 * (i), 3)                                    \
    VZ_SOURCE(counter##i##EventSource, 0xA20 + 0x80 * (i), 3)                                      \
    VZ_TIME(counter##i##TimeStampTickValue, 0xA30 + 0x80 * (i))                                    \
    VZ_RESET(counter##i##Reset, 0xA34 + 0x80 * (i))
VZ_COUNTER(0)
VZ_COUNTER(1)
VZ_COUNTER(2)
VZ_COUNTER(3)

// Timers: blocks of 0x40 bytes from 0xC00; the value is read only.
#define VZ_TIMER(i)                                                                                \
    VZ_SOURCE(timer##i##TriggerSource, 0xC00 + 0x40 * (i), 3)                                      \
    VZ_RESET(timer##i##Reset, 0xC10 + 0x40 * (i))                                                  \
    VZ_TIME(timer##i##StartValue, 0xC14 + 0x40 * (i))                                              \
    VZ_TIME(timer##i##Duration, 0xC1C + 0x40 * (i))                                                \
    VZ_TIME(timer##i##Delay, 0xC20 + 0x40 * (i))                                                   \
    StatusCode quorv_get_timer##i##Value(int port, VZValue* value) {                               \
        return get_time_register(port, 0xC18 + 0x40 * (i), value);                                 \
    }
VZ_TIMER(0)
VZ_TIMER(1)
VZ_TIMER(2)
VZ_TIMER(3)

// Line sources: two words each.
VZ_SOURCE(led0LineSource, 0x914, 2)
VZ_SOURCE(led1LineSource, 0x91C, 2)
VZ_SOURCE(led2LineSource, 0x924, 2)
VZ_SOURCE(lineOut0LineSource, 0x92C, 2)
VZ_SOURCE(lineOut1LineSource, 0x934, 2)
VZ_SOURCE(digitalToMB0LineSource, 0x93C, 2)
VZ_SOURCE(digitalToMB1LineSource, 0x944, 2)
VZ_SOURCE(digitalToMB2LineSource, 0x94C, 2)
VZ_SOURCE(digitalToMB3LineSource, 0x954, 2)
