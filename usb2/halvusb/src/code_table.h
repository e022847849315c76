/*
 * Describes a control code as a row whose two length rules are tested against the lengths a Call
 * reads from its request, the Call being a set of references that must not outlive the request.
 */
#pragma once
// The I/O-control codes as data: name, transfer method, length rules and the handler.
#include "driver.h"

#include <span>

namespace halvusb {

struct Call {
    DeviceExtension& dev;
    Fs& fs;
    Irp& irp;
    uint8_t* buffer() { return irp.system_buffer.data(); }
    uint32_t in() const { return irp.in_length; }
    uint32_t out() const { return irp.out_length; }
};

using Handler = NTSTATUS (*)(Call& call);

// An Either rule with a = 8 and b = 12 accepts 8 and 12 and refuses 10.
struct LengthRule {
    enum Kind : uint8_t { Any, Exactly, AtLeast, Either } kind = Any;
    uint32_t a = 0, b = 0;
    NTSTATUS fails_with = STATUS_SUCCESS;
    bool accepts(uint32_t length) const {
        switch (kind) {
        case Exactly:
            return length == a;
        case AtLeast:
            return length >= a;
        case Either:
            return length == a || length == b;
        default:
            return true;
        }
    }
};

struct CodeEntry {
    uint32_t code;
    const char* name;
    uint8_t method;
    LengthRule in, out;
    Handler handler;
};

std::span<const CodeEntry> code_table();
const CodeEntry* find_code(uint32_t code);

} // namespace halvusb
