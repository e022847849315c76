// Grabber families, the board map of the ports and the driver configuration texts.
#include <gtest/gtest.h>

#include <functional>

#include "acquire/error.h"
#include "families.h"
#include "platform/clock.h"
#include "port_table.h"
#include "test_support.h"

using namespace vz3dcam::impl;
using vz3dtest::SimulatedPorts;

namespace {

// Each entry's port number is its place in the list: size() is read before push_back adds the
// entry, so the first manufacturer gets port 0, the second port 1.
std::vector<PortInfoEntry> Ports(std::initializer_list<const char*> manufacturers) {
    std::vector<PortInfoEntry> list;
    for (const char* m : manufacturers)
        list.push_back({static_cast<int32_t>(list.size()), m, "", 0, 0});
    return list;
}

} // namespace

TEST(GrabberFamilies, ManufacturerTexts) {
    // The expected results fix the matching rules. Case counts, since "dalsa" falls to 7; DALSA
    // wins over EURESYS when both occur; "BitFlow Inc." without its comma is not family 3. Text
    // that matches nothing, even an empty one, gives 7.
    const std::pair<const char*, int32_t> cases[] = {
        {"Halvemark Imaging", 1},
        {"DALSA", 2},
        {"Teledyne DALSA and EURESYS", 2},
        {"BitFlow, Inc.", 3},
        {"BitFlow Inc.", 7},
        {"Matrox", 4},
        {"EURESYS S.A.", 5},
        {"National Instruments", 6},
        {"dalsa", 7},
        {"Serial port", 7},
        {"", 7},
    };
    for (const auto& [text, family] : cases)
        EXPECT_EQ(FamilyOfManufacturer(text), family) << text;
    EXPECT_EQ(FamilyEntry(2).driver_file, "sapera.fgd");
    EXPECT_EQ(FamilyEntry(0).driver_file, "file.fgd");
    // 7 is a valid answer of FamilyOfManufacturer but has no entry, so looking it up must throw.
    // FAIL() catches a lookup that returns normally.
    try {
        FamilyEntry(7);
        FAIL();
    } catch (const orv3d::Error& e) {
        EXPECT_EQ(e.code(), -1101);
        EXPECT_STREQ(e.what(), "Tried to get information from an unknown framegrabber type 7");
    }
}

TEST(GrabberFamilies, BoardsAreRunsOfPortsOfOneFamily) {
    // The ports become 0 Serial, 1 and 2 DALSA, 3 Serial, 4 DALSA. The Serial port at 3 ends the
    // first run, so family 2 has two boards, {1, 2} and {4}, and family 7 gets no key at all.
    const BoardMap map = BuildBoardMap(Ports({"Serial", "DALSA", "DALSA", "Serial", "DALSA"}));
    ASSERT_EQ(map.count(2), 1u);
    EXPECT_EQ(map.at(2), (std::vector<std::vector<int32_t>>{{1, 2}, {4}}));
    EXPECT_EQ(map.count(7), 0u);
    // Starting at -1 makes an expected 0 prove that the call wrote its result.
    int32_t serveridx = -1, device = -1;
    // Port 2 is the second port of the first run, hence board 0 and device 1; port 4 opens the
    // second run, hence board 1 and device 0.
    BoardOfPort(map, 2, 2, &serveridx, &device);
    EXPECT_EQ(serveridx, 0);
    EXPECT_EQ(device, 1);
    BoardOfPort(map, 2, 4, &serveridx, &device);
    EXPECT_EQ(serveridx, 1);
    EXPECT_EQ(device, 0);
    // Port 3 lies between the two runs and belongs to no board of family 2.
    EXPECT_THROW(BoardOfPort(map, 2, 3, &serveridx, &device), orv3d::Error);
    EXPECT_EQ(PortOfBoardChannel(map, 2, 1, 0), 4);

    // Each call breaks one rule: the file family, a family without boards, a board index past the
    // two that exist, a channel past the single port of board 1, and a negative board index.
    const std::pair<std::function<void()>, const char*> failures[] = {
        {[&] { PortOfBoardChannel(map, 0, 0, 0); },
         "The file frame grabber (FG_FILE) is not supported by this constructor"},
        {[&] { PortOfBoardChannel(map, 5, 0, 0); }, "No framegrabber of type 5 found"},
        {[&] { PortOfBoardChannel(map, 2, 2, 0); }, "Frame Grabber 2 not found"},
        {[&] { PortOfBoardChannel(map, 2, 1, 1); }, "Port 1 not found"},
        {[&] { PortOfBoardChannel(map, 2, -1, 0); }, "Frame Grabber -1 not found"},
    };
    // ADD_FAILURE, unlike FAIL, lets the remaining cases run after one that did not throw.
    for (const auto& [call, text] : failures) {
        try {
            call();
            ADD_FAILURE() << text;
        } catch (const orv3d::Error& e) {
            EXPECT_EQ(e.code(), -1101);
            EXPECT_STREQ(e.what(), text);
        }
    }
}

class DriverConfigurationTest : public testing::Test {
protected:
    // The simulated ports have to exist before one is opened. The virtual clock is a member, so it
    // is in place before SetUp and still there when TearDown closes the port.
    void SetUp() override {
        ports_ = &SimulatedPorts();
        OpenPort(vz3dtest::kSapera1);
    }
    void TearDown() override { ClosePort(vz3dtest::kSapera1); }
    simulators::cam3d::Camera3D& Camera() { return *ports_->camera[vz3dtest::kSapera1]; }

    platform::clock::VirtualClockScope clock_;
    vz3dtest::Ports* ports_ = nullptr;
};

TEST_F(DriverConfigurationTest, BuildsTheGrabberText) {
    namespace reg = simulators::cam3d::reg;
    Camera().write_int(reg::kWindowW, 1024);
    Camera().write_int(reg::kWindowH, 100);
    Camera().write_int(reg::kResolution, 2);
    // This map comes from the simulated ports themselves, where kSapera1 is the second channel of
    // the first Sapera board.
    const BoardMap map = BuildBoardMap(PortList());
    int32_t serveridx = -1, device = -1;
    BoardOfPort(map, 2, vz3dtest::kSapera1, &serveridx, &device);
    EXPECT_EQ(DriverConfiguration(2, vz3dtest::kSapera1, serveridx, device, "configfile=cam.ccf"),
              "serveridx=0|device=1|width=1024|height=100|pixeldepth=12|ntaps=2|"
              "configfile=cam.ccf");
    // Sapera boards take widths in multiples of 16; the others as they are.
    Camera().write_int(reg::kWindowW, 1000);
    // 1000 is 62.5 times 16 and is rounded up to 63 * 16 = 1008, while the 1024 above was already
    // a multiple. An empty extra text leaves no trailing separator, and a null one below behaves
    // the same.
    EXPECT_EQ(DriverConfiguration(2, vz3dtest::kSapera1, 0, 1, ""),
              "serveridx=0|device=1|width=1008|height=100|pixeldepth=12|ntaps=2");
    EXPECT_EQ(DriverConfiguration(5, vz3dtest::kSapera1, 0, 1, nullptr),
              "serveridx=0|device=1|width=1000|height=100|pixeldepth=12|ntaps=2");
}

TEST_F(DriverConfigurationTest, GeometryByModelModeAndTypeCode) {
    namespace reg = simulators::cam3d::reg;
    struct Case {
        const char* name;
        int32_t mode, resolution;
        int32_t width, height, depth;
    };
    Camera().write_int(reg::kWindowW, 640);
    Camera().write_int(reg::kWindowH, 480);
    // On F2 mode 1 adds 8 columns (640 to 648) and mode 2 leaves just those 8. F3 does the same
    // with 4 rows: 484, then 4. The H6 and F5 cases keep the window as it is. Resolution codes 0,
    // 1 and 2 give depths 8, 10 and 12.
    const Case cases[] = {
        {"cam F2", 1, 0, 648, 480, 8},  {"cam F2", 2, 1, 8, 480, 10},
        {"cam F3", 1, 2, 640, 484, 12}, {"cam F3", 2, 0, 640, 4, 8},
        {"cam H6", 1, 0, 640, 480, 8},  {"cam F5", 0, 0, 640, 480, 8},
    };
    for (const Case& c : cases) {
        // The port stays open while name and registers change, so the geometry must be worked out
        // from the camera's present state on each call.
        Camera().set_camera_name(c.name);
        Camera().write_int(reg::kMode, c.mode);
        Camera().write_int(reg::kResolution, c.resolution);
        const GrabberGeometry g = GeometryOnPort(vz3dtest::kSapera1);
        EXPECT_EQ(g.width, c.width) << c.name << " mode " << c.mode;
        EXPECT_EQ(g.height, c.height) << c.name << " mode " << c.mode;
        EXPECT_EQ(g.depth, c.depth) << c.name << " mode " << c.mode;
    }
    // A camera named F6 (or F7) has no grabber configuration.
    Camera().set_camera_name("cam F6");
    try {
        DriverConfiguration(2, vz3dtest::kSapera1, 0, 1, nullptr);
        FAIL();
    } catch (const orv3d::Error& e) {
        EXPECT_STREQ(e.what(), "Error in frame grabber configuration callback: -1");
    }
    Camera().set_camera_name("cam F4");
    Camera().write_int(reg::kMode, 3);
    EXPECT_THROW(GeometryOnPort(vz3dtest::kSapera1), orv3d::Error);
    // Mode 1 replaces the refused mode 3, so that the negative height is what the next call fails
    // on; the width is still the 640 written at the start.
    Camera().write_int(reg::kMode, 1);
    Camera().write_int(reg::kWindowH, -1);
    try {
        GeometryOnPort(vz3dtest::kSapera1);
        FAIL();
    } catch (const orv3d::Error& e) {
        EXPECT_STREQ(e.what(), "Can't handle negative width or height. w=640 h=-1");
    }
}
