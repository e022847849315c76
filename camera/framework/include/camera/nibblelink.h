#pragma once
// The nibble link of the oldest cameras: 64 byte registers reached one command byte at a time (a
// value goes as two nibbles, each command answered by one byte), five register banks selected
// through register 47, and an EEPROM reached through registers 0 to 4. A plug-in of this link
// links `camera_plugin_nibblelink` and defines `board_init`, which stores the camera's model code
// in the record (DeviceRecord::model_code) for `get_cameraName`. The link carries the register
// cache layout itself (40960 entries, addresses 0x0000-0x9FFF).
//
// Address map of vzRead and vzWrite (the cache is keyed by the unmapped address):
//   0x0000-0x0FFF, 0x2000-0x2FFF  camera register (address AND 0x3F)
//   0x1000-0x1FFF, 0x3000-0x3FFF, 0x9000-0x9FFF  EEPROM byte (address AND 0x0FFF)
//   0x4000-0x8FFF  register (address AND 0x3F) of bank (top hex digit - 4)
//   0xA000-0xFFFF  camera register (address AND 0x3F), never cached
#include "camera/framework.h"

// Answer bytes of the camera.
namespace camera::nibblelink {
constexpr uint8_t kAccepted = 0x06;
constexpr uint8_t kRefused = 0x15;
constexpr uint8_t kErrorInStatus = 0x18;
constexpr int kStatusRegister = 5;
constexpr int kBankRegister = 47;
constexpr int kEepromSize = 2048;
} // namespace camera::nibblelink

uint8_t Command_Read(int reg);
uint8_t Command_Write(int reg);
uint8_t Command_LowNibble(int value);
uint8_t Command_HighNibble(int value);

// One answer byte as a status: 0 accepted, -1023 refused, -1022 otherwise; 0x18 looks at the
// status register and acknowledges the error bit it finds there.
StatusCode handleCameraRetCode(int port, uint8_t answer);

// One register: the value 0-255 or a negative status.
StatusCode vzReadReg(int port, int reg);
StatusCode vzWriteReg(int port, int reg, int value);
// Consecutive registers, one byte each, stopping at the first error.
StatusCode vzReadBuffer(int port, int reg, uint8_t* bytes, int length);
StatusCode vzWriteBuffer(int port, int reg, const uint8_t* bytes, int length);
// EEPROM bytes; -1024 for a block that does not lie inside the 2048 bytes.
StatusCode vzReadEeprom(int port, int address, uint8_t* bytes, int length);
StatusCode vzWriteEeprom(int port, int address, const uint8_t* bytes, int length);
