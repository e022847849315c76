// The driver host: device interfaces opened by path or link and gone with their device, status
// values that succeed, and the simulated board count the environment asks for.
#include "platform/wdm/host.h"
#include "platform/wdm/user.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace platform::wdm;

namespace {

// Runs a small echo driver on a made-up bus and drives it as a user program would, through device
// paths, handles and control codes. install_driver registers entry, which fills in the handlers;
// plugging in a Bus leads to add_device, and the start and remove requests in on_pnp switch the
// interface on and off. The other two tests need no device: one checks how status values map to
// error codes, the other how an environment variable is read.
const Guid kClass = *parse_guid("{11112222-3333-4444-5555-666677778888}");

// hardware_id is the same string that install_driver is given, which ties the device to the
// driver. The serial keeps instance paths apart: A1 yields test#echo#A1, the middle part of the
// interface path the test expects.
class Bus : public BusDevice {
public:
    explicit Bus(std::string serial) : serial_(std::move(serial)) {}
    std::string hardware_id() const override { return "TEST\\ECHO"; }
    std::string instance_path() const override { return "test#echo#" + serial_; }
    usb::Stack* usb() override { return nullptr; }
    NTSTATUS handle(Irp&) override { return STATUS_SUCCESS; }

private:
    std::string serial_;
};

// self refers back to the device that carries this extension, so it has to be dropped at removal.
// link is filled in by register_device_interface and names the interface on_pnp switches.
struct Extension {
    std::shared_ptr<DeviceObject> self;
    std::string link;
};

NTSTATUS add_device(DriverObject& driver, DeviceObject& physical) {
    auto ext = std::make_shared<Extension>();
    auto device = create_device(driver, ext);
    ext->self = device;
    register_device_interface(physical, kClass, &ext->link);
    attach_device(*device, physical);
    return STATUS_SUCCESS;
}

NTSTATUS on_pnp(DeviceObject& device, Irp& irp) {
    auto* ext = device.extension_as<Extension>();
    if (irp.minor == pnp::kStart)
        set_device_interface_state(ext->link, true);
    // The interface is switched off before the device is deleted, so new opens stop finding it
    // first. self is reset last, as it may hold a reference that device still depends on.
    if (irp.minor == pnp::kRemove) {
        set_device_interface_state(ext->link, false);
        delete_device(device);
        ext->self.reset();
    }
    return STATUS_SUCCESS;
}

// file_name is what follows the interface path, with its backslash. The comparison is exact, so
// \echo is refused, while the link name in the test is found in either case.
NTSTATUS on_create(DeviceObject&, Irp& irp) {
    return irp.file->file_name == "\\ECHO" ? STATUS_SUCCESS : STATUS_NO_SUCH_FILE;
}

// Code 0x222000: answers the input reversed; 0x222004: fails with a warning; 0x222006 (direct):
// fills the output buffer.
NTSTATUS on_control(DeviceObject& device, Irp& irp) {
    // A handle can outlive its device: after unplug, requests on it end here and reach the caller
    // as error 1617.
    if (device.deleted)
        return STATUS_DEVICE_REMOVED;
    if (irp.code == 0x222000) {
        // Reverses in place, so 1, 2, 3 becomes 3, 2, 1 in the same buffer; information then tells
        // the caller that 3 bytes came back.
        std::reverse(irp.system_buffer.begin(), irp.system_buffer.begin() + irp.in_length);
        irp.information = irp.in_length;
        return STATUS_SUCCESS;
    }
    if (irp.code == 0x222006) {
        std::memset(irp.mdl_address, 7, irp.out_length);
        irp.information = irp.out_length;
        // A success code despite its name: the caller still gets ok() and the filled buffer.
        return STATUS_TIMEOUT;
    }
    return STATUS_BUFFER_OVERFLOW;
}

NTSTATUS entry(DriverObject& driver) {
    driver.add_device = add_device;
    driver.set(Major::Pnp, on_pnp);
    driver.set(Major::Create, on_create);
    driver.set(Major::DeviceControl, on_control);
    return STATUS_SUCCESS;
}

} // namespace

TEST(Host, InterfacesOpenByPathOrLinkAndGoWithTheDevice) {
    install_driver("echo", entry, {"TEST\\ECHO"});
    auto a = plug_in(std::make_shared<Bus>("A1"));
    auto b = plug_in(std::make_shared<Bus>("B2"));
    ASSERT_TRUE(a && b);
    const auto paths = interface_paths(kClass);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0], "\\\\?\\test#echo#A1#{11112222-3333-4444-5555-666677778888}");

    // h belongs to the second device, B2, and l reaches the first, A1, through the link.
    // Unplugging a must therefore affect l only.
    Handle h = open_device(paths[1] + "\\ECHO");
    ASSERT_NE(h, kInvalidHandle);
    create_symbolic_link("\\\\.\\ECHO7", paths[0]);
    Handle l = open_device("\\\\.\\echo7\\ECHO");
    EXPECT_NE(l, kInvalidHandle);

    EXPECT_EQ(open_device(paths[0] + "\\echo"), kInvalidHandle);
    EXPECT_EQ(last_status(), STATUS_NO_SUCH_FILE);
    EXPECT_EQ(open_device("\\\\?\\nothing\\ECHO"), kInvalidHandle);
    EXPECT_EQ(last_error(), 2u);

    uint8_t in[3] = {1, 2, 3}, out[8] = {};
    // Starts at a value no request here returns, so a count that was never written would show.
    uint32_t got = 99;
    EXPECT_TRUE(ioctl(h, 0x222000, in, 3, out, 8, &got).ok());
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(out[0], 3);
    IoStatus direct = ioctl(h, 0x222006, nullptr, 0, out, 8, &got);
    EXPECT_EQ(direct.status, STATUS_TIMEOUT);
    EXPECT_TRUE(direct.ok());
    EXPECT_EQ(out[7], 7);
    IoStatus warn = ioctl(h, 0x222004, nullptr, 0, out, 8, &got);
    EXPECT_FALSE(warn.ok());
    EXPECT_EQ(warn.win32, 234u);

    unplug(a);
    EXPECT_EQ(interface_paths(kClass).size(), 1u);
    EXPECT_EQ(ioctl(l, 0x222000, in, 3, out, 8, &got).win32, 1617u);
    // Closing still succeeds on a handle whose device is gone; only a second close of the same
    // handle is an error.
    EXPECT_EQ(close_handle(l), STATUS_SUCCESS);
    EXPECT_EQ(close_handle(h), STATUS_SUCCESS);
    EXPECT_EQ(close_handle(h), STATUS_INVALID_HANDLE);
    unplug(b);
    EXPECT_TRUE(interface_paths(kClass).empty());
}

TEST(NtStatus, SuccessCodesSucceedAndMapToNoError) {
    struct Case {
        NTSTATUS s;
        bool ok;
        uint32_t win32;
    };
    for (const Case& c :
         {Case{STATUS_SUCCESS, true, 0}, Case{STATUS_TIMEOUT, true, 0},
          Case{STATUS_DEVICE_REMOVED, false, 1617}, Case{STATUS_INVALID_PARAMETER_3, false, 87},
          Case{STATUS_CANCELLED, false, 995}}) {
        EXPECT_EQ(nt_success(c.s), c.ok);
        EXPECT_EQ(win32_error(c.s), c.win32);
    }
}

// VZ_USB2_SIMULATED is a count from 1 to 16, or 0 for none as unset; every other value is refused
// by name, with what the variable takes, instead of quietly giving no boards or some other number.
TEST(SimulatedBoards, TheVariableAsksForOneToSixteenBoards) {
    struct Case {
        const char* value; // null: unset
        uint32_t count;
        bool refused;
    };
    // The refused values cover one past the top, a sign, words, trailing text, a leading space and
    // a number too large for 64 bits.
    const Case cases[] = {
        {nullptr, 0, false}, {"", 0, false},  {"1", 1, false}, {"16", 16, false},
        {"3", 3, false},     {"0", 0, false}, {"17", 0, true}, {"-1", 0, true},
        {"two", 0, true},    {"2x", 0, true}, {" 2", 0, true}, {"99999999999999999999", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value)
            ::setenv("VZ_USB2_SIMULATED", c.value, 1);
        else
            ::unsetenv("VZ_USB2_SIMULATED");
        const SimulatedBoardsRequest asked = simulated_boards_requested();
        EXPECT_EQ(asked.count, c.count);
        if (c.refused)
            EXPECT_EQ(asked.problem,
                      "VZ_USB2_SIMULATED='" + std::string(c.value) +
                          "' is not a number of simulated boards (1 to 16; 0, empty or unset "
                          "selects none)");
        else
            EXPECT_EQ(asked.problem, "");
    }
    ::unsetenv("VZ_USB2_SIMULATED");
}
