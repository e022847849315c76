// The exports: a port is one board handle, its UART and its log.
#include "clser/clser.h"

#include "baud.h"
#include "serial_log.h"
#include "uart_registers.h"

#include "platform/clock.h"
#include "platform/settings.h"

#include <memory>
#include <optional>
#include <string>

namespace {

using clser::UartRegisters;

// Turns the serial calls into register accesses on one board. clSerialInit opens the board, loads
// the FPGA only when the status register does not already show the UART, programs the registers
// and hands the port out as an opaque handle, which the later calls cast back. Writing and reading
// poll the status register before each byte, and clSerialClose closes the board and frees the
// port.
constexpr uint64_t kFirstByteWaitFrom = 20;
constexpr int kStatusPollsPerByte = 10;
constexpr uint64_t kTransmitterLimitMs = 1000;
constexpr const char* kBitFile = "\\2s300e\\norrelb3qy.bit";

// The log opens with the port itself, before the board, so failed opens are logged too. The uart
// member keeps a copy of the handle and is therefore made only once the board is open.
struct ClSerialPort {
    Usb2Handle board = kUsb2NoBoard;
    std::unique_ptr<UartRegisters> uart;
    clser::SerialLog log;
};

ClSerialPort* port_of(void* ref) {
    return static_cast<ClSerialPort*>(ref);
}

// An exception from the settings store becomes nullopt, which clSerialInit logs as -1.
std::optional<std::string> getRegistryPath() {
    try {
        return platform::SettingsStore::system(kUsb2MachineStore)
            .get_text("NorrelB3QY/Info", "hap_path");
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Only the top three bits are compared: a status of 0xA6 gives 0xA0 and counts as the UART. A
// failed read counts as no UART.
bool holds_uart(Usb2Handle h) {
    uint8_t status = 0;
    return Usb2ReadRegister(h, UartRegisters::kStatus, &status) == 0 &&
           (status & UartRegisters::kConfigMask) == UartRegisters::kConfigUart;
}

// Register 1, with a failed read taken as "transmitter busy, no byte".
uint8_t uart_status(Usb2Handle h, int32_t* result = nullptr) {
    uint8_t status = 0;
    const int32_t r = Usb2ReadRegister(h, UartRegisters::kStatus, &status);
    if (result)
        *result = r;
    return r == 0 ? status : UartRegisters::kTxBusy | UartRegisters::kRxEmpty;
}

// False when the transmitter did not get ready within its limit or the board went away.
bool wait_transmitter(Usb2Handle h) {
    const platform::clock::Deadline deadline(kTransmitterLimitMs);
    for (;;) {
        int32_t r = 0;
        const uint8_t status = uart_status(h, &r);
        // -2 ends the wait at once. Other failed reads look busy here and are repeated until the
        // limit, so a passing error does not end the write.
        if (r == -2)
            return false;
        if (!(status & UartRegisters::kTxBusy))
            return true;
        if (deadline.expired())
            return false;
        platform::clock::sleep_ms(1);
    }
}

} // namespace

int32_t clSerialInit(uint32_t serialIndex, void** serialRef) {
    if (!serialRef)
        return -1;
    *serialRef = nullptr;
    if (serialIndex != 0)
        return -1;
    auto port = std::make_unique<ClSerialPort>();
    port->log.line("clSerialInit Port = %d\r\n", 0);
    const int32_t opened = Usb2OpenBoard(&port->board, kUsb2AnyBoard);
    if (opened != 0) {
        port->log.line("Usb2OpenBoard returned %d\r\n", opened);
        return -1;
    }
    if (!holds_uart(port->board)) {
        const std::optional<std::string> folder = getRegistryPath();
        if (!folder) {
            port->log.line("getRegistryPath returned %d\r\n", -1);
            Usb2CloseBoard(port->board);
            return -1;
        }
        // Without the UART no byte would ever move: a failed load fails the open.
        const int32_t loaded = Usb2SerialConfigureFpga(port->board, (*folder + kBitFile).c_str());
        // A load can succeed and still leave a configuration without the UART, so the status is
        // read again.
        if (loaded != 0 || !holds_uart(port->board)) {
            if (loaded != 0)
                port->log.line("Usb2ConfigureFpga returned %d\r\n", loaded);
            else
                port->log.line("FPGA holds no UART\r\n");
            Usb2CloseBoard(port->board);
            return -1;
        }
    }
    // The port starts at 9600 baud (divisor 5000). Enabling comes last, after the divisor, the
    // cleared line registers and the reset.
    port->uart = std::make_unique<UartRegisters>(port->board);
    port->uart->setDivisor(5000);
    port->uart->clearLineSettings();
    port->uart->resetPulse();
    port->uart->enable(true);
    port->log.line("success\r\n");
    *serialRef = port.release();
    return 0;
}

int32_t clSerialWrite(void* serialRef, char* buffer, uint32_t* bufferSize, uint32_t) {
    ClSerialPort* port = port_of(serialRef);
    if (!port || !bufferSize)
        return -1;
    port->log.line("clSerialWrite Len = %d\r\n", static_cast<int>(*bufferSize));
    for (uint32_t i = 0; i < *bufferSize; ++i) {
        const uint8_t byte = static_cast<uint8_t>(buffer[i]);
        port->log.line("clSerialWrite Data = %02X\r\n", byte);
        // The 1000 ms limit runs anew for each byte. Once it passes, the remaining bytes are not
        // sent; the result stays 0 and *bufferSize is unchanged.
        if (!wait_transmitter(port->board))
            break;
        port->uart->sendByte(byte);
    }
    return 0;
}

int32_t clSerialRead(void* serialRef, char* buffer, uint32_t* bufferSize, uint32_t serialTimeout) {
    ClSerialPort* port = port_of(serialRef);
    if (!port || !bufferSize)
        return -1;
    port->log.line("clSerialRead Len = %d, Timeout = %d\r\n", static_cast<int>(*bufferSize),
                   static_cast<int>(serialTimeout));
    const Usb2Handle h = port->board;
    if (serialTimeout >= kFirstByteWaitFrom) {
        const uint64_t start = platform::clock::now_ms();
        while (uart_status(h) & UartRegisters::kRxEmpty) {
            // Strictly greater: with a timeout of 20 the loop goes on until 21 ms have passed.
            if (platform::clock::now_ms() - start > serialTimeout)
                break;
            platform::clock::sleep_ms(1);
        }
    }
    uint32_t got = 0;
    for (; got < *bufferSize; ++got) {
        bool empty = true;
        // Up to ten polls without a sleep bridge the gap between two bytes; ten empty ones end the
        // read. The caller's timeout covers the first byte only.
        for (int poll = 0; poll < kStatusPollsPerByte && empty; ++poll)
            empty = (uart_status(h) & UartRegisters::kRxEmpty) != 0;
        if (empty)
            break;
        uint8_t byte = 0;
        Usb2ReadRegister(h, UartRegisters::kData, &byte);
        buffer[got] = static_cast<char>(byte);
        port->log.line("clSerialRead Data = %02X (%c)\r\n", byte, byte);
    }
    *bufferSize = got;
    return 0;
}

int32_t clSerialClose(void* serialRef) {
    // Takes ownership back from the caller, so the port is deleted on return, after its board is
    // closed. A null handle does nothing.
    std::unique_ptr<ClSerialPort> port(port_of(serialRef));
    if (port)
        Usb2CloseBoard(port->board);
    return 0;
}

int32_t clSetBaudRate(void* serialRef, uint32_t baudRate) {
    ClSerialPort* port = port_of(serialRef);
    if (!port)
        return -1;
    // Looked up before any register is written, so a refused code leaves the current rate running.
    const std::optional<uint16_t> divisor = clser::baud_divisor(baudRate);
    if (!divisor)
        return CL_ERR_BAUD_RATE_NOT_SUPPORTED;
    port->uart->setDivisor(*divisor);
    port->uart->resetPulse();
    return 0;
}

int32_t clSetParity(void*, uint32_t) {
    return 0;
}

int32_t clGetSupportedBaudRates(void*, uint32_t* baudRates) {
    if (baudRates)
        *baudRates = clser::kSupportedBaudRates;
    return 0;
}

// The caller's status must have room for two values.
int32_t GetPortStatus(void* serialRef, uint32_t* status) {
    ClSerialPort* port = port_of(serialRef);
    if (!port || !status)
        return -1;
    uint32_t word = 0;
    Usb2GetStatus(port->board, &word);
    status[0] = word & 1;
    status[1] = 0;
    return 0;
}
