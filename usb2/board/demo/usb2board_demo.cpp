// Lists the simulated boards, loads the FPGA of the first from a synthetic bit file, writes and
// reads back board registers, and echoes 32 bytes through the Camera Link serial functions.
#include "clser/clser.h"
#include "halvusb/halvusb.h"
#include "usb2/board.h"
#include "usb2cli/cli.h"

#include "platform/wdm/host.h"
#include "usb2board/system.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

constexpr uint32_t kBoards = 2;
// load_fpga stops counting at this total and main expects 3 chunks, so another size here may need
// another number there.
constexpr uint32_t kConfigurationBytes = 10000;
constexpr uint32_t kSerialBytes = 32;

// Lists every board by number; the count of boards seen.
uint32_t list_boards() {
    uint32_t seen = 0;
    for (int32_t number = 0; number < 8; ++number) {
        // The path only shows that a board answers to this number, so it is freed at once and the
        // open goes by number. A gap in the numbers is skipped, not taken as the end.
        char* path = nullptr;
        if (Usb2FindDevice(&path, nullptr, static_cast<uint8_t>(number), false) != 0 || !path)
            continue;
        std::free(path);
        Usb2Handle h = kUsb2NoBoard;
        if (Usb2OpenBoard(&h, number) != 0)
            continue;
        char serial[32] = {};
        uint16_t firmware = 0;
        Usb2GetSerialString(h, serial, sizeof serial);
        Usb2GetFirmwareVersion(h, &firmware);
        std::printf("board %d: serial %s, firmware %u\n", number, serial, firmware);
        Usb2CloseBoard(h);
        ++seen;
    }
    return seen;
}

// Loads the FPGA; the data chunks the board received, 0 on failure.
uint32_t load_fpga(usb2board::SimulatedBoard& board) {
    char folder[] = "/tmp/usb2board_demo-XXXXXX";
    if (!::mkdtemp(folder))
        return 0;
    const std::string file = std::string(folder) + "/demo.bit";
    const auto bytes =
        usb2board::synthetic_bit_file(usb2board::synthetic_configuration(kConfigurationBytes));
    // The temporary stream is destroyed at the end of this statement, which closes the file, so
    // the bytes are out before Usb2ConfigureFpga opens it by name.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    Usb2Handle h = kUsb2NoBoard;
    int32_t r = Usb2OpenBoard(&h, 0);
    // Cleared after the open, so that requests made before the load are not counted below.
    board.clear_control_log();
    if (r == 0)
        r = Usb2ConfigureFpga(h, file.c_str());
    Usb2CloseBoard(h);
    std::filesystem::remove_all(folder);
    uint32_t chunks = 0, bytes_sent = 0;
    // Only 0x51 requests count, and only until their lengths reach 10000 bytes; later ones are
    // left out. Lengths of 4000, 4000 and 2000, for example, would count as 3.
    for (const auto& c : board.control_log())
        if (c.request == 0x51 && bytes_sent < kConfigurationBytes) {
            ++chunks;
            bytes_sent += c.length;
        }
    std::printf("FPGA load: result %d, %u data chunks\n", r, chunks);
    return r == 0 && board.control().uart_loaded() ? chunks : 0;
}

// The checks form one && chain, so the first failure skips the rest, and a register whose read was
// skipped prints as 0.
bool registers_read_back() {
    Usb2Handle h = kUsb2NoBoard;
    if (Usb2OpenBoard(&h, 0) != 0)
        return false;
    uint8_t v8 = 0;
    uint32_t v32 = 0;
    const bool ok = Usb2WriteRegister(h, 19, 0x5A) == 0 && Usb2ReadRegister(h, 19, &v8) == 0 &&
                    v8 == 0x5A && Usb2WriteRegister32(h, 40, 0x12345678) == 0 &&
                    Usb2ReadRegister32(h, 40, &v32) == 0 && v32 == 0x12345678;
    std::printf("registers: 19 = 0x%02X, 40 = 0x%08X\n", v8, v32);
    Usb2CloseBoard(h);
    return ok;
}

// Counts the leading bytes that came back unchanged: with the sixth one wrong the result is 5,
// whatever follows. A port that does not open gives 0.
uint32_t echo_serial(usb2board::SimulatedBoard& board) {
    board.control().attach_camera(std::make_shared<usb2board::EchoCamera>(), 1);
    void* port = nullptr;
    if (clSerialInit(0, &port) != 0)
        return 0;
    clSetBaudRate(port, CL_BAUDRATE_115200);
    std::string out;
    // The bytes run from '0' to 'O', all different, so a lost or swapped byte shows in the
    // comparison.
    for (uint32_t i = 0; i < kSerialBytes; ++i)
        out.push_back(static_cast<char>('0' + i));
    uint32_t count = kSerialBytes;
    clSerialWrite(port, out.data(), &count, 100);
    // A read returns what the UART holds; the echo may arrive over several reads.
    char in[kSerialBytes] = {};
    uint32_t received = 0;
    // count goes in as the room left and comes back as the bytes read: after 20 of 32, the next
    // call asks for 12 and stores them at in + 20. The limit of 50 ends the loop when bytes stay
    // away.
    for (int attempt = 0; attempt < 50 && received < kSerialBytes; ++attempt) {
        count = kSerialBytes - received;
        if (clSerialRead(port, in + received, &count, 100) != 0)
            break;
        received += count;
    }
    clSerialClose(port);
    uint32_t echoed = 0;
    while (echoed < received && in[echoed] == out[echoed])
        ++echoed;
    return echoed;
}

} // namespace

int main(int argc, char** argv) {
    static const char kUsage[] =
        "Usage: usb2board_demo\n"
        "Lists simulated USB2 boards, loads the FPGA, reads registers back and echoes serial "
        "bytes.\n"
        "Boards: VZ_USB2_SIMULATED=n simulated boards (1 to 16), else two of its own.\n";
    if (const auto rc = usb2cli::check_command_line(argc, argv, "usb2board_demo", kUsage))
        return *rc;
    // The boards VZ_USB2_SIMULATED asks for come with the host; without it, two of its own.
    std::unique_ptr<usb2board::SimulatedSystem> own;
    auto* system =
        static_cast<usb2board::SimulatedSystem*>(platform::wdm::simulated_machine_booted());
    // With no booted machine the demo builds its own; the owner is declared outside this block so
    // that the boards last until main returns.
    if (!system) {
        halvusb::install();
        usb2board::SystemConfig config;
        config.boards = kBoards;
        own = std::make_unique<usb2board::SimulatedSystem>(config);
        system = own.get();
    }
    // Set before list_boards, which prints the version; with a single board there is no board 1 to
    // set.
    if (system->board_count() > 1)
        system->board(1).control().set_firmware_version(278);

    const uint32_t boards = list_boards();
    const uint32_t chunks = load_fpga(system->board(0));
    const bool registers = registers_read_back();
    const uint32_t echoed = echo_serial(system->board(0));
    std::printf("usb2board_demo: %u boards, FPGA loaded in %u chunks, %u serial bytes echoed\n",
                boards, chunks, echoed);
    // The last line says whether the run passed, as the exit code does.
    std::string failed;
    if (boards != system->board_count())
        failed += ", " + std::to_string(boards) + " of " + std::to_string(system->board_count()) +
                  " boards listed";
    if (chunks != 3)
        failed += ", the FPGA load";
    if (!registers)
        failed += ", the register read-back";
    if (echoed != kSerialBytes)
        failed += ", the serial echo";
    if (!failed.empty()) {
        // Each entry begins with a comma and a space; + 1 drops the first comma, so a failed load
        // alone prints "FAILED: the FPGA load".
        std::printf("usb2board_demo: FAILED:%s\n", failed.c_str() + 1);
        return 1;
    }
    return 0;
}
