// Each board register setter as its vendor requests.
#include "usb2/fpga_registers.h"

// Writes 1 and then 0, so the register is left at 0; without the second write the pulse would
// never end.
void FpgaRegisters::resetPulse() {
    Usb2WriteRegister(handle_, 0, 1);
    Usb2WriteRegister(handle_, 0, 0);
}

// The 8-bit setters carry their value in the request header, with no data bytes.
void FpgaRegisters::setOutputStartBit(uint8_t v) {
    Usb2WriteRegister(handle_, 1, v);
}
void FpgaRegisters::setBitDepthShift(uint8_t v) {
    Usb2WriteRegister(handle_, 2, v);
}
void FpgaRegisters::setOutput16(uint8_t v) {
    Usb2WriteRegister(handle_, 3, v);
}
void FpgaRegisters::setInputs(uint8_t v) {
    Usb2WriteRegister(handle_, 4, v);
}
void FpgaRegisters::setDualTapFirstPixel(uint8_t v) {
    Usb2WriteRegister(handle_, 5, v);
}
void FpgaRegisters::setDval(uint8_t v) {
    Usb2WriteRegister(handle_, 7, v);
}
// The 16-bit setters send two data bytes, low byte first: 0x0140 goes out as 0x40 0x01.
void FpgaRegisters::setXOffset(uint16_t v) {
    Usb2WriteRegister16(handle_, 20, v);
}
void FpgaRegisters::setYOffset(uint16_t v) {
    Usb2WriteRegister16(handle_, 22, v);
}
void FpgaRegisters::setLineWords(uint16_t v) {
    Usb2WriteRegister16(handle_, 24, v);
}
void FpgaRegisters::setHeight(uint16_t v) {
    Usb2WriteRegister16(handle_, 26, v);
}

// The id must be written first: it selects the trigger register that the 32-bit value then goes
// to. In the other order the value would land in the register selected before.
void FpgaRegisters::writeTriggerReg(uint8_t id, uint32_t value) {
    Usb2WriteRegister(handle_, 62, id);
    Usb2WriteRegister32(handle_, 58, value);
}
