/*
 * Names the UART's registers and status bits and wraps the writes that port.cpp sends to them. An
 * object only borrows the board handle and never closes it, so it must not be used once the board
 * is closed.
 */
#pragma once
// The FPGA's UART, one board register write per operation; results are not checked.
#include "usb2/board.h"

namespace clser {

class UartRegisters {
public:
    static constexpr uint8_t kStatus = 1, kDivisor = 8, kEnable = 10, kReset = 11, kData = 15;
    static constexpr uint8_t kTxBusy = 0x02, kRxEmpty = 0x04;
    static constexpr uint8_t kConfigMask = 0xE0, kConfigUart = 0xA0; // bits 7 to 5 = 0b101

    explicit UartRegisters(Usb2Handle handle) : handle_(handle) {}

    void setDivisor(uint16_t divisor) { Usb2WriteRegister16(handle_, kDivisor, divisor); }
    void enable(bool on) { Usb2WriteRegister(handle_, kEnable, on ? 1 : 0); }
    // Writes 1 and then 0, so the register does not stay at 1.
    void resetPulse() {
        Usb2WriteRegister(handle_, kReset, 1);
        Usb2WriteRegister(handle_, kReset, 0);
    }
    void clearLineSettings() {
        for (uint8_t r : {12, 13, 14})
            Usb2WriteRegister(handle_, r, 0);
    }
    void sendByte(uint8_t byte) { Usb2WriteRegister(handle_, kData, byte); }

private:
    Usb2Handle handle_;
};

} // namespace clser
