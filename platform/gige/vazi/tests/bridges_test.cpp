// The serial terminal and the bridge managers on a simulated Camera Link frame grabber and on a
// camera without bridges.
#include "fixture.h"
#include "gigevision/frame_grabber.h"
#include "platform/temp_dir.h"
#include "vazi/bridges.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace vazi_test;
namespace gv = simulators::gigevision;

// A view that stays open while it lives; counts the requests it was given.
struct View : PvGenBrowserView {
    // Answers true for the whole life of the object, so a window that reports itself closed in
    // these tests got that answer from its manager and not from its view.
    bool IsOpen() const override { return true; }
};

// Runs a simulated frame grabber on its own loopback address with a device connected to it. The
// tool window provider is swapped for one that records titles, so windows can be shown without a
// display.
class Bridges : public ::testing::Test {
protected:
    void SetUp() override {
        if (!private_network())
            GTEST_SKIP() << platform::gige::testing::private_network_problem();
        ASSERT_TRUE(sim::add_loopback_address("127.0.0.31"));
        // The provider captures this fixture, so it must be taken out again before the fixture is
        // destroyed; the one it replaces is kept for TearDown.
        previous_ = PvSetToolWindowProvider([this](const PvToolWindowRequest& r) {
            titles_.push_back(r.title);
            return std::make_unique<View>();
        });
        gv::FrameGrabberOptions o;
        o.address = "127.0.0.31";
        grabber_ = std::make_unique<gv::FrameGrabber>(o);
        ASSERT_TRUE(grabber_->running());
        // Pairs of a line the camera behind the grabber receives and the line it answers. Tests
        // that need another answer set a script of their own.
        grabber_->set_script({{"GENCP", "OK"},
                              {"CLPROTOCOL Velzora#Tesk#Tesk-K5#1.0", "OK"},
                              {"CAMFILE camera.pcf", "OK"},
                              {"ACQSTART", "OK"},
                              {"ACQSTOP", "OK"},
                              {"PING", "PONG"}});
        PvResult r;
        device_.reset(PvDevice::CreateAndConnect(PvString("127.0.0.31"), &r));
        ASSERT_TRUE(device_) << r.GetDescription().GetAscii();
    }
    void TearDown() override {
        // The device goes first, while the grabber it is connected to still runs; grabber_ is
        // destroyed only with the fixture's members.
        device_.reset();
        PvSetToolWindowProvider(previous_);
    }

    PvToolWindowProvider previous_;
    std::vector<std::string> titles_;
    std::unique_ptr<gv::FrameGrabber> grabber_;
    DevicePtr device_;
};

TEST_F(Bridges, CameraBridgeConnectsEachWayAndDrivesAcquisition) {
    PvCameraBridgeManagerWnd manager;
    ASSERT_TRUE(manager.SetDevice(device_.get()).IsOK());
    ASSERT_EQ(manager.GetBridgeCount(), 1u);
    PvCameraBridge* bridge = manager.GetBridge(0);
    EXPECT_EQ(manager.GetStatusText(), "Camera bridge 0: not connected.");
    // Acquisition needs a connected bridge. This refused start must send nothing, which the exact
    // list of received lines further down confirms.
    EXPECT_EQ(bridge->StartAcquisition().GetCode(), PvResult::Code::STATE_ERROR);

    EXPECT_TRUE(PvCameraBridge::IsPoCLSupported(device_.get()));
    // Camera power is switched through static calls on the device, before the bridge is connected,
    // and leaves no line among those the camera received.
    ASSERT_TRUE(PvCameraBridge::SetPoCLEnabled(device_.get(), true).IsOK());
    EXPECT_TRUE(grabber_->pocl_enabled());
    EXPECT_TRUE(PvCameraBridge::IsPoCLEnabled(device_.get()));

    PvStringList templates;
    ASSERT_TRUE(bridge->GetCLProtocolTemplates(templates).IsOK());
    ASSERT_GT(templates.GetSize(), 0u);
    ASSERT_TRUE(bridge->ConnectCLProtocol(*templates.GetItem(0), PvString()).IsOK());
    EXPECT_EQ(bridge->GetConnection(), "CLProtocol Velzora#Tesk#Tesk-K5#1.0");
    // Connecting another way needs no disconnect first: the new connection takes the place of the
    // CLProtocol one.
    EXPECT_TRUE(bridge->ConnectGenCP(PvString()).IsOK());
    EXPECT_EQ(bridge->GetConnection(), "GenCP");
    const auto file = std::filesystem::temp_directory_path() / "camera.pcf";
    // The temporary stream is closed at the end of this statement, so the contents are on disk
    // before the bridge reads the file.
    std::ofstream(file) << "settings\n";
    EXPECT_TRUE(bridge->ConnectDoziveCameraFile(file.c_str()).IsOK());
    std::filesystem::remove(file);
    EXPECT_EQ(bridge->ConnectDoziveCameraFile("").GetCode(), PvResult::Code::NOT_FOUND);
    {
        // A FIFO in the camera file's place is refused at once and nothing is sent.
        platform::testing::TempDir dir;
        // Opening a FIFO for reading normally blocks until a writer appears, so a bridge that did
        // not look at the file type first could hang here.
        ASSERT_EQ(::mkfifo((dir.path / "camera.pcf").c_str(), 0600), 0);
        const PvResult r = bridge->ConnectDoziveCameraFile((dir / "camera.pcf").c_str());
        EXPECT_EQ(r.GetCode(), PvResult::Code::NOT_FOUND);
        EXPECT_EQ(r.GetDescription().str(),
                  "the camera file " + dir / "camera.pcf" + " cannot be read: not a regular file");
    }
    // A template the device does not offer is refused as a bad parameter before anything reaches
    // the camera.
    EXPECT_EQ(bridge->ConnectCLProtocol("Other#Maker#X#1", PvString()).GetCode(),
              PvResult::Code::INVALID_PARAMETER);
    EXPECT_TRUE(bridge->StartAcquisition().IsOK());
    EXPECT_TRUE(bridge->StopAcquisition().IsOK());
    // Five successful calls give five lines, in call order. The early start, the empty path, the
    // FIFO and the unknown template are absent, so each was refused without sending. The camera
    // file is announced by its name without the directory.
    EXPECT_EQ(grabber_->received(),
              (std::vector<std::string>{"CLPROTOCOL Velzora#Tesk#Tesk-K5#1.0", "GENCP",
                                        "CAMFILE camera.pcf", "ACQSTART", "ACQSTOP"}));

    // A camera that refuses leaves the bridge as it was.
    grabber_->set_script({{"GENCP", "NO"}});
    EXPECT_EQ(bridge->ConnectGenCP(PvString()).GetCode(), PvResult::Code::GENERIC_ERROR);
    // The camera file was the last connection made, so GenCP here could only come from the refused
    // attempt.
    EXPECT_NE(bridge->GetConnection(), "GenCP");

    ASSERT_TRUE(manager.ShowModeless().IsOK());
    EXPECT_TRUE(manager.IsOpen());
    // The title reached the list through the fixture's provider, which shows that the window was
    // requested there exactly once.
    EXPECT_EQ(titles_, (std::vector<std::string>{"Camera Bridge Manager"}));
    manager.Close();
    EXPECT_FALSE(manager.IsOpen());
}

TEST_F(Bridges, ManagersSaveAndLoadTheirBridges) {
    PvCameraBridgeManagerWnd cameras;
    cameras.SetDevice(device_.get());
    // Gives the manager a connection worth storing; the second manager below must arrive at the
    // same one from the text alone.
    ASSERT_TRUE(cameras.GetBridge(0)->ConnectGenCP(PvString()).IsOK());
    PvSerialBridgeManagerWnd serials;
    PvDeviceAdapter adapter(device_.get());
    serials.SetDevice(&adapter);
    ASSERT_EQ(serials.GetPortCount(), 1u);
    PvConfigurationWriter writer;
    ASSERT_TRUE(cameras.Save(writer).IsOK());
    PvPropertyList serial_options;
    serials.Save(serial_options);
    // The property is written even though no port was bridged; the pointer is dereferenced, so a
    // missing entry would crash the test.
    EXPECT_EQ(serial_options.GetProperty("bridges")->GetValue(), "");
    PvString text;
    ASSERT_TRUE(writer.SaveToString(text).IsOK());

    // Another manager on the same device connects as stored; a stored port the device lacks is
    // told.
    PvCameraBridgeManagerWnd again;
    again.SetDevice(device_.get());
    PvConfigurationReader reader;
    ASSERT_TRUE(reader.LoadFromString(text).IsOK());
    PvStringList errors;
    ASSERT_TRUE(again.Load(reader, errors).IsOK());
    EXPECT_EQ(errors.GetSize(), 0u);
    EXPECT_EQ(again.GetBridge(0)->GetConnection(), "GenCP");
    EXPECT_TRUE(again.Recover().IsOK());
    PvPropertyList stored;
    // Port 0 exists and gets bridged, 7 is a port the grabber lacks and x is not a number. The
    // last two give one error each, hence two, while Load itself still succeeds.
    stored.Add(PvProperty("bridges", "0,7,x"));
    PvSerialBridgeManagerWnd serials_again;
    serials_again.SetDevice(&adapter);
    ASSERT_TRUE(serials_again.Load(stored, errors).IsOK());
    EXPECT_TRUE(serials_again.IsBridgeEnabled(PvDeviceSerial0));
    EXPECT_EQ(errors.GetSize(), 2u);
}

TEST_F(Bridges, SerialBridgeCarriesBytesThroughAPseudoTerminal) {
    grabber_->set_script({{"PING", "PONG"}});
    PvDeviceAdapter adapter(device_.get());
    PvSerialBridgeManagerWnd manager;
    manager.SetDevice(&adapter);
    ASSERT_TRUE(manager.SetBridgeEnabled(PvDeviceSerial0, true).IsOK());
    // The grabber has a single serial port, so the second one cannot be bridged.
    EXPECT_EQ(manager.SetBridgeEnabled(PvDeviceSerial1, true).GetCode(),
              PvResult::Code::NOT_SUPPORTED);
    const std::string name = manager.GetBridgeName(PvDeviceSerial0).str();
    ASSERT_FALSE(name.empty());
    // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
    // process.
    const int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    termios raw{};
    tcgetattr(fd, &raw);
    // Without raw mode the terminal could turn the answer's carriage return into a newline, hold
    // input back until a line is complete and echo bytes, and the loop below would not find its
    // '\r'.
    cfmakeraw(&raw);
    tcsetattr(fd, TCSANOW, &raw);
    ASSERT_EQ(::write(fd, "PING\r", 5), 5);
    std::string answer;
    // The answer may arrive in pieces, so bytes are gathered until the carriage return that ends
    // it. Each wait is limited to five seconds.
    while (answer.find('\r') == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        ASSERT_GT(poll(&p, 1, 5000), 0) << answer;
        char bytes[32];
        const ssize_t n = ::read(fd, bytes, sizeof bytes);
        ASSERT_GT(n, 0);
        answer.append(bytes, static_cast<size_t>(n));
    }
    EXPECT_EQ(answer, "PONG\r");
    ::close(fd);
    EXPECT_EQ(manager.GetStatusText(), "1 serial port, 1 bridged.");
    manager.SetBridgeEnabled(PvDeviceSerial0, false);
    EXPECT_TRUE(manager.GetBridgeName(PvDeviceSerial0).str().empty());
}

TEST_F(Bridges, SerialTerminalSendsLinesAndShowsAnswers) {
    grabber_->set_script({{"PING", "PONG"}});
    PvDeviceAdapter adapter(device_.get());
    PvSerialTerminalWnd terminal;
    // Sending before a device is set is an error of state, not of the text.
    EXPECT_EQ(terminal.Send("PING").GetCode(), PvResult::Code::STATE_ERROR);
    ASSERT_TRUE(terminal.SetDevice(&adapter).IsOK());
    ASSERT_TRUE(terminal.ShowModeless().IsOK());
    ASSERT_TRUE(terminal.Send("PING").IsOK());
    std::string shown;
    PvString got;
    // Receive may hand over part of an answer, so the parts are joined until the carriage return
    // arrives.
    while (shown.find('\r') == std::string::npos) {
        ASSERT_TRUE(terminal.Receive(got, 5000).IsOK());
        shown += got.str();
    }
    EXPECT_EQ(shown, "PONG\r");
    terminal.Close();

    PvPropertyList options;
    terminal.SetLineEnding("CRLF");
    terminal.Save(options);
    PvSerialTerminalWnd other;
    ASSERT_TRUE(other.Load(options).IsOK());
    EXPECT_EQ(other.GetLineEnding(), "CRLF");
    // This terminal has no device, so the port number is refused by Load's own check and not by
    // asking a device.
    options.Add(PvProperty("port", "12"));
    EXPECT_EQ(other.Load(options).GetCode(), PvResult::Code::INVALID_DATA);
}

TEST(BridgesWithoutGrabber, ACameraHasNoBridgesAndTheWindowsSaySo) {
    if (!private_network())
        GTEST_SKIP() << platform::gige::testing::private_network_problem();
    sim::FakeGigeCamera camera;
    ASSERT_TRUE(camera.running());
    PvResult r;
    DevicePtr d(PvDevice::CreateAndConnect(PvString("127.0.0.1"), &r));
    ASSERT_TRUE(d);
    PvCameraBridgeManagerWnd cameras;
    cameras.SetDevice(d.get());
    EXPECT_EQ(cameras.GetBridgeCount(), 0u);
    EXPECT_EQ(cameras.GetStatusText(),
              "No camera bridges: the device is not a frame grabber with a serial link to its "
              "camera.");
    EXPECT_FALSE(PvCameraBridge::IsPoCLSupported(d.get()));
    PvDeviceAdapter adapter(d.get());
    PvSerialBridgeManagerWnd serials;
    serials.SetDevice(&adapter);
    EXPECT_EQ(serials.GetPortCount(), 0u);
    EXPECT_EQ(serials.GetStatusText(), "No serial bridges: the device has no serial port.");
    // Having no device at all is told apart from having a device without bridges.
    EXPECT_EQ(PvCameraBridgeManagerWnd().GetStatusText(), "No device is connected.");
}

} // namespace
