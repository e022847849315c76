#pragma once
// The board registers the camera libraries set, one or two vendor requests each; results are not
// checked. Holds the device handle only; one thread at a time.
#include "usb2/board.h"

class FpgaRegisters {
public:
    explicit FpgaRegisters(Usb2Handle handle) : handle_(handle) {}

    void resetPulse();
    void setOutputStartBit(uint8_t v);    // 1
    void setBitDepthShift(uint8_t v);     // 2: 16 minus the camera bit depth
    void setOutput16(uint8_t v);          // 3
    void setInputs(uint8_t v);            // 4
    void setDualTapFirstPixel(uint8_t v); // 5
    void setDval(uint8_t v);              // 7
    void setXOffset(uint16_t v);          // 20: x offset / 2
    void setYOffset(uint16_t v);          // 22
    void setLineWords(uint16_t v);        // 24: 16-bit words per line minus 1
    void setHeight(uint16_t v);           // 26: height minus 1
    // Trigger register `id` of the indirect bank (index 62, data 58).
    void writeTriggerReg(uint8_t id, uint32_t value);

private:
    Usb2Handle handle_;
};
