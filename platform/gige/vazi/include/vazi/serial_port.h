// A device's serial port (the UART of the camera head behind a GigE Vision camera), reached
// through the device's registers.
//
// The register interface. A device that has a serial port announces it with the integer feature
// "SerialPortRegisterBase": the address B of a block of registers (32-bit, big-endian like all
// GigE Vision registers) and two byte rings:
//
//   B + 0x00  capacity  read-only: the size C of each ring in bytes (a multiple of 4, 4 .. 4096)
//   B + 0x04  tx_head   written by the host: bytes put into the transmit ring so far
//   B + 0x08  tx_tail   written by the device: bytes it has taken from the transmit ring
//   B + 0x0C  rx_head   written by the device: bytes put into the receive ring so far
//   B + 0x10  rx_tail   written by the host: bytes it has taken from the receive ring
//   B + 0x100           the transmit ring, C bytes
//   B + 0x100 + C       the receive ring, C bytes
//
// Counters run freely (modulo 2^32); byte n of a stream sits at ring offset n mod C, and a ring
// holds head - tail bytes. Each side writes only its own counters, after the bytes they cover, so
// neither side ever waits for the other to acknowledge. The host reaches the rings in whole
// aligned 32-bit words, as memory accesses of the control protocol go: a write that covers part
// of a word reads the word first and writes it back whole, and no access crosses a ring's end. A
// device without the feature, or with a capacity that is no multiple of 4, has no port: Open
// answers NOT_SUPPORTED.
//
// Echo: every byte sent or received through any port of the process goes to the registered echo
// sinks (transmit after a write, receive after a read, also with 0 bytes when a read runs out, and
// flush after the receive side was dropped), on the thread that used the port. Sinks are
// process-wide; an unregistration waits for a call in progress.
//
// One port object belongs to one thread at a time; a device's port must not be opened by two
// objects at once.
#pragma once

#include "vazi/device.h"

#include <cstdint>
#include <memory>

// The device as the serial port reaches it.
class VZ_EXPORT PvDeviceAdapter {
public:
    explicit PvDeviceAdapter(PvDevice* device) : device_(device) {}
    PvDevice* device() const { return device_; }

private:
    PvDevice* device_;
};

// Ports by number: 0 and 1 the UARTs, 2 to 9 the bulk channels. Only port 0 exists here (over the
// register interface above).
enum PvDeviceSerial {
    PvDeviceSerial0 = 0,
    PvDeviceSerial1 = 1,
    PvDeviceSerialBulk0 = 2,
    PvDeviceSerialBulk7 = 9,
};

class VZ_EXPORT PvDeviceSerialPortEchoSink {
public:
    virtual ~PvDeviceSerialPortEchoSink();
    // `device` names the device (its IP address); `timestamp_ms` is the platform clock's.
    virtual void OnSerialTransmit(const PvString& device, std::uint32_t port,
                                  const std::uint8_t* data, std::uint32_t length);
    virtual void OnSerialReceive(const PvString& device, std::uint32_t port,
                                 const std::uint8_t* data, std::uint32_t length,
                                 std::uint64_t timestamp_ms);
    virtual void OnSerialFlush(const PvString& device, std::uint32_t port);
};

class VZ_EXPORT PvDeviceSerialPort {
public:
    PvDeviceSerialPort();
    ~PvDeviceSerialPort();
    PvDeviceSerialPort(const PvDeviceSerialPort&) = delete;
    PvDeviceSerialPort& operator=(const PvDeviceSerialPort&) = delete;

    // Whether the device has port `port` (0 .. 9).
    static bool IsSupported(PvDeviceAdapter* adapter, std::uint32_t port);
    static PvResult RegisterEchoSink(PvDeviceSerialPortEchoSink* sink);
    static PvResult UnregisterEchoSink(PvDeviceSerialPortEchoSink* sink);

    // Opens port 0 of a GigE Vision device and drops bytes that were waiting.
    PvResult Open(PvDeviceAdapter* adapter, PvDeviceSerial port);
    PvResult Close();
    bool IsOpened() const;

    // The most bytes one Read returns.
    PvResult SetRxBufferSize(std::uint32_t size);
    std::uint32_t GetRxBufferSize() const;
    PvResult GetRxBytesReady(std::uint32_t& count);
    PvResult FlushRxBuffer();

    // Sends what fits into the transmit ring (waiting up to the device's answer time-out for
    // room); `written` tells how much.
    PvResult Write(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t& written);
    // Takes up to `count` bytes, waiting up to `timeout_ms` for the first one; TIMEOUT with none.
    PvResult Read(std::uint8_t* bytes, std::uint32_t count, std::uint32_t& received,
                  std::uint32_t timeout_ms = 0);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
