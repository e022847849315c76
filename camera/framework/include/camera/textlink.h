#pragma once
// The text-command link: the camera's controller prints the prompt "=>", the host sends a command
// line ended by "\r" and reads back the echo, an optional value line "0x%X" and a status line
// "%02X/%02X". Registers are 16 bits wide: camera registers 0-127, the four write-only CPLD
// registers 128-131 (their values are known from the cache only) and EEPROM words.
//
// A plug-in of this link links `camera_plugin_textlink` and defines the reset setter `set_reset`
// (called by vzDeviceOpen; it sends "R", drains the register dump and the pending lines and calls
// resetCachedValues) and the token `g_t_h_typecode` of its "Typecode" property, which
// get_cameraName reads. The link carries its own cache; it uses no byte register cache.
//
// Address form of vzRead/vzWrite: without bit 0x1000 a register number; with it, address AND
// 0xEFFF is an EEPROM byte address (word = byte address >> 1, the even byte being the high byte).
#include "camera/framework.h"

namespace camera::textlink {
// Model fields of the DeviceRecord (indices into DeviceRecord::model_values).
constexpr int kRegister5Field = 0;
constexpr int kRegister6Field = 1;
constexpr int kUsbField = 2; // non-zero: attached over USB rather than Camera Link
constexpr int kDeviceNumber = 0x05C;
constexpr int kLastRegister = 131;
constexpr int kCachedEepromWords = 128;
} // namespace camera::textlink

// Line layer.
int readCom(int port, uint8_t* bytes, int n); // up to n bytes within 200 ms
int writeCom(int port, const uint8_t* bytes, int n);
StatusCode readLine(int port, char* line, int size); // 1, or -1018 when a byte does not come
StatusCode flushLines(int port);
StatusCode syncToPrompt(int port);
// Sends a command line and reads its echo into `echo` (16 bytes): 1 good echo, 0 bad, or -1018.
StatusCode sendCommand(int port, const char* command, char* echo);
StatusCode getValue(int port, const char* command); // the value, or a negative status
StatusCode setValue(int port, const char* command);

// Registers and EEPROM words.
StatusCode read16BitReg(int port, int reg);
StatusCode write16BitReg(int port, int reg, int value);
StatusCode vzReadReg(int port, int reg);
StatusCode vzWriteReg(int port, int reg, int value);
StatusCode readEeprom16(int port, int word);
StatusCode readEeprom(int port, int byte_address);
StatusCode writeEeprom16(int port, int word, int value);

// Cache: entries 0-127 camera registers (64-67 also CPLD registers 128-131), 128-255 EEPROM
// words 0-127.
void setCache(int port, int entry, uint16_t value, uint8_t state);
int getRegisterCache(int port, int reg, uint16_t* value);
int getEepromCache(int port, int word, uint16_t* value);

// Configuration in EEPROM: the current registers (vzSaveConfig, exported), the factory values
// (vzFactoryReset, for the model's factory-reset setter). Both report progress to the feedback
// callback (the EEPROM word, 80-82 for the CPLD words, 99 at the end) and return the first error.
VZ_C_API StatusCode vzSaveConfig(int port);
StatusCode vzFactoryReset(int port);

// Reads the register dump the camera prints after a reset.
StatusCode flushRegisters(int port);
StatusCode resetCachedValues(int port, DeviceRecord* record);

// Supplied by the plug-in.
StatusCode set_reset(int port, const VZValue* value);
extern const PropertyToken g_t_h_typecode;
