#pragma once
// Access to the USB2 camera-interface board through its driver's I/O-control interface: finding
// and opening a board, vendor requests, board registers, FPGA loading, buffers, frames and
// streams. Plain functions on a device handle, without state of their own; compiled into each
// deliverable of the USB2 line.
//
// Results: 0 success, -2 the device was removed, -1 any other failure, unless a call says more.
// A handle may be used from one thread at a time; different handles from different threads.
// Memory a call allocates for its caller (the path of Usb2FindDevice, the buffer of
// Usb2ReadBitFile) is freed with std::free by the caller.
#include "platform/wdm/user.h"

#include <cstdint>
#include <cstdio>

using Usb2Handle = platform::wdm::Handle;
constexpr Usb2Handle kUsb2NoBoard = platform::wdm::kInvalidHandle;

// Identities of the board with its firmware and of the device without firmware.
constexpr uint16_t kUsb2Vendor = 0x058B, kUsb2Product = 0x0242;
constexpr uint16_t kUsb2BareVendor = 0x04B4, kUsb2BareProduct = 0x8613;
constexpr uint8_t kUsb2AnyBoard = 255;
constexpr size_t kUsb2MaxPath = 503;
constexpr size_t kUsb2MaxName = 16;
// Opened before any discovery: the board-number open adds "STDUSB", the name open the name.
inline constexpr const char* kUsb2LegacyName = "\\\\.\\DERAZER5\\";

// The machine store (platform/settings) of the USB2 line, in place of the machine-wide keys below
// "SOFTWARE\Halvemark GmbH": the key path is the group, e.g. "NorrelB3QY/Info".
inline constexpr const char* kUsb2MachineStore = "usb2";

// Discovery and opening.
int32_t Usb2FindDevice(char** path, const char* name, uint8_t boardNumber, bool acceptUnprogrammed);
int32_t Usb2OpenBoard(Usb2Handle* handle, int32_t boardNumber);
int32_t Usb2OpenBoardByName(Usb2Handle* handle, const char* name);
int32_t Usb2CloseBoard(Usb2Handle handle);
// -2: the board has no serial-number string; -3: the text does not fit maxLength characters.
int32_t Usb2GetSerialString(Usb2Handle handle, char* text, int32_t maxLength);

// Control transfers and registers.
int32_t Usb2VendorOut(Usb2Handle handle, uint8_t request, uint16_t wValue, uint16_t wIndex,
                      const void* data, uint16_t length);
int32_t Usb2VendorIn(Usb2Handle handle, uint8_t request, uint16_t wValue, uint16_t wIndex,
                     void* buffer, uint16_t length, uint32_t* received);
int32_t Usb2GetFirmwareVersion(Usb2Handle handle, uint16_t* version);
int32_t Usb2GetBoardNumber(Usb2Handle handle, uint8_t* number);
int32_t Usb2ResetFpga(Usb2Handle handle);
int32_t Usb2WriteRegister(Usb2Handle handle, uint8_t reg, uint8_t value);
int32_t Usb2WriteRegister16(Usb2Handle handle, uint8_t reg, uint16_t value);
int32_t Usb2WriteRegister24(Usb2Handle handle, uint8_t reg, uint32_t value);
int32_t Usb2WriteRegister32(Usb2Handle handle, uint8_t reg, uint32_t value);
int32_t Usb2ReadRegister(Usb2Handle handle, uint8_t reg, uint8_t* value);
int32_t Usb2ReadRegister32(Usb2Handle handle, uint8_t reg, uint32_t* value);

// Bit files and the FPGA. '\' in paths is taken as '/'. Reader results: 0; -1 the file does not
// open; -2 to -5 the 'a' to 'd' field is missing or cut off; -6 the 'e' field is missing, cut off
// or its data do not start with 0xFF.
int32_t Usb2GetFileSize(std::FILE* file);
int32_t Usb2ReadBitFile(const char* path, uint32_t* length, uint8_t** data, uint8_t** buffer);
// 0, a reader error, a request error, or the board's non-zero status.
int32_t Usb2ConfigureFpga(Usb2Handle handle, const char* path);
// The serial library's forms: reader failures as 1 to 6, no 64-byte tail after the data.
int32_t Usb2SerialReadBitFile(const char* path, uint32_t* length, uint8_t** data, uint8_t** buffer);
int32_t Usb2SerialConfigureFpga(Usb2Handle handle, const char* path);

// Driver requests.
int32_t Usb2GetStatus(Usb2Handle handle, uint32_t* word);
constexpr uint32_t kUsb2MaxBuffers = 1024;
int32_t Usb2AllocMappedBuffers(Usb2Handle handle, uint32_t count, uint32_t size, void** addresses);
int32_t Usb2LockUserBuffer(Usb2Handle handle, uint32_t size, void* address);
int32_t Usb2FreeBuffer(Usb2Handle handle, void* address);
int32_t Usb2ReleaseBuffer(Usb2Handle handle, int32_t index);
// After a failure index, picture, length and queued are -1 and time is 0; time may be null.
int32_t Usb2WaitForFrame(Usb2Handle handle, int32_t* index, int32_t* picture, int32_t* length,
                         int32_t* queued, uint32_t* time);
int32_t Usb2TestForFrame(Usb2Handle handle, int32_t* index, int32_t* picture, int32_t* length,
                         int32_t* queued, uint32_t* time);
int32_t Usb2GetStatistics(Usb2Handle handle, uint32_t* c0, uint32_t* c1, uint32_t* c2, uint32_t* c3,
                          uint32_t* c4);
int32_t Usb2SetTimeout(Usb2Handle handle, uint32_t milliseconds);

// Streams. The mode word goes out only with firmware 279 or later.
uint16_t Usb2StreamModeWord(int32_t mode);
int32_t Usb2SetStreamMode(Usb2Handle handle, int32_t mode);
int32_t Usb2StartIsoStream(Usb2Handle handle, uint32_t frameSize, int32_t mode);
int32_t Usb2StartStream(Usb2Handle handle, uint32_t frameSize, int32_t mode);
int32_t Usb2StartOptimizedIsoStream24(Usb2Handle handle, uint32_t frameSize, int32_t mode);
int32_t Usb2StartOptimizedIsoStream48(Usb2Handle handle, uint32_t frameSize, int32_t mode);
int32_t Usb2StopStream(Usb2Handle handle);
