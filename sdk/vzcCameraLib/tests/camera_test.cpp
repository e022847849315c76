// The library against simulated cameras in a private network: discovery, connection by address
// and MAC, feature access, grabs with lost packets, configuration files, and USB3 connections.
#include "vzcCameraLib/vzcCameraLib.h"

#include "platform/gige/testing.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace sim = platform::gige::testing;

namespace {

// Each test process gets its own network namespace and its own slot table.
const bool g_private_network = [] {
    // The exit handler captures nothing, so the name has to be static. It is also constructed
    // before std::atexit registers the handler, which means it is destroyed only after the handler
    // has used it. The process id keeps test processes running side by side out of each other's
    // table.
    static const std::string table = "/vzc-test-slots-" + std::to_string(getpid());
    setenv("VZ_GEV_SLOT_TABLE", table.c_str(), 1);
    std::atexit([] { shm_unlink(table.c_str()); });
    // Evaluated during static initialisation, so the environment variable and the namespace are in
    // place before main starts any test. A false result makes the fixture skip its tests.
    return sim::enter_private_network();
}();

// Returns the whole file as one string. A file that cannot be opened gives an empty string, so a
// caller searching for text fails its expectation instead of getting an exception.
std::string read_text(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Fixture giving each test one running fake camera, a discovery result with exactly one GigE
// record, a scratch directory and a zeroed camera record. Connecting is left to the test, because
// some tests change the fake camera first or connect by another route.
class CameraLib : public ::testing::Test {
protected:
    void SetUp() override {
        if (!g_private_network)
            GTEST_SKIP() << platform::gige::testing::private_network_problem();
        // The camera has to be answering before vzDiscovery runs below, otherwise the expected
        // count of one cannot be met.
        camera_ = std::make_unique<sim::FakeGigeCamera>();
        ASSERT_TRUE(camera_->running());
        camera_->set_frame_size(64, 32);
        // Process id plus test name keep the directories of parallel runs and of different tests
        // apart, so TearDown can delete the whole directory.
        dir_ = std::filesystem::temp_directory_path() /
               ("vzc-camera-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        // Both records start zeroed because protocol 0 is what marks cam_ as not connected in
        // TearDown.
        std::memset(&discovery_, 0, sizeof discovery_);
        std::memset(&cam_, 0, sizeof cam_);
        ASSERT_EQ(vzDiscovery(&discovery_, 0), 0u);
        // Tests index cameras[0] directly and rely on this check.
        ASSERT_EQ(discovery_.gevCount, 1);
    }
    void TearDown() override {
        // vzDisconnect resets protocol to 0, so a test that never connected, or that disconnected
        // by itself, causes no second disconnect here.
        if (cam_.protocol != 0)
            vzDisconnect(&cam_);
        vzFreeDiscovery(&discovery_);
        std::filesystem::remove_all(dir_);
    }
    void connect() {
        char text[] = "ip,127.0.0.1";
        ASSERT_EQ(vzConnectWithParamsString(&discovery_, &cam_, text), 0u);
    }

    std::unique_ptr<sim::FakeGigeCamera> camera_;
    std::filesystem::path dir_;
    vzdiscovery_t discovery_;
    vzcamera_t cam_;
};

TEST_F(CameraLib, DiscoveryFillsTheInformationBlock) {
    const vzgev_info_t* g = discovery_.cameras[0].gev;
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(discovery_.cameras[0].protocol, 1u);
    EXPECT_STREQ(g->ip, "127.0.0.1");
    EXPECT_STREQ(g->hostIp, "127.0.0.1");
    EXPECT_STREQ(g->hostMask, "255.0.0.0");
    EXPECT_STREQ(g->interfaceName, "lo");
    EXPECT_STREQ(g->serial, "VZSIM0001");
    EXPECT_STREQ(g->adapterDescription, "lo");
    // Six two-digit groups and five separators: 12 + 5 = 17 characters.
    EXPECT_EQ(std::strlen(g->mac), 17u);
    EXPECT_EQ(g->unavailable, 0);
}

TEST_F(CameraLib, ConnectsByIpAndByLowerCaseMacAndFreesItsSlot) {
    connect();
    EXPECT_EQ(cam_.protocol, 1u);
    EXPECT_EQ(cam_.connected, 1);
    EXPECT_GE(cam_.slot, 1);
    // The same record is used for the second connection, so the disconnect must both succeed and
    // leave the record cleared.
    ASSERT_EQ(vzDisconnect(&cam_), 0u);
    EXPECT_EQ(cam_.connected, 0);
    EXPECT_EQ(cam_.protocol, 0u);

    std::string mac = discovery_.cameras[0].gev->mac;
    // The cast to unsigned char is needed because std::tolower is undefined for negative char
    // values.
    for (auto& c : mac)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string text = "mac," + mac;
    ASSERT_EQ(vzConnectWithParamsString(&discovery_, &cam_, text.data()), 0u);

    // An unsupported keyword and a well-formed address that no discovered camera has give
    // different results. Both attempts use a separate record, so the open connection in cam_ is
    // not disturbed.
    char bad[] = "serial,1234";
    vzcamera_t other{};
    EXPECT_EQ(vzConnectWithParamsString(&discovery_, &other, bad), 0x800A0000u);
    char missing[] = "ip,10.1.2.3";
    EXPECT_EQ(vzConnectWithParamsString(&discovery_, &other, missing), 0x80070000u);
}

TEST_F(CameraLib, FeatureAccessFollowsTypesLimitsIncrementsAndAccess) {
    connect();
    // On GigE a value off the increment is accepted and moved up to a valid one: 10 is written and
    // 12 reads back. The USB3 test sends the same 10 and expects a refusal.
    ASSERT_EQ(vzSetCameraFeatureInt(&cam_, "TestIncrement", 10), 0u);
    int64_t v = 0;
    ASSERT_EQ(vzGetCameraFeatureInt(&cam_, "TestIncrement", &v), 0u);
    EXPECT_EQ(v, 12);
    EXPECT_EQ(vzSetCameraFeatureInt(&cam_, "TestIncrement", 2000), 0x80320000u);
    EXPECT_EQ(vzSetCameraFeatureInt(&cam_, "TestReadOnly", 1), 0x803A0000u);
    EXPECT_EQ(vzSetCameraFeatureFloat(&cam_, "TestFloat", 100.5), 0x80340000u);
    EXPECT_EQ(vzSetCameraFeatureFloat(&cam_, "TestIncrement", 1.0), 0x80390000u);
    // Only the upper 16 bits are compared. They hold the error group, while the lower half can
    // carry the underlying status.
    EXPECT_EQ((vzGetCameraFeatureInt(&cam_, "NoSuchFeature", &v) & 0xFFFF0000u), 0x80300000u);
    // The value needs 37 bits, so a path that cut it to 32 would read back 0x3456789A.
    ASSERT_EQ(vzSetCameraFeatureInt(&cam_, "Test64", 0x123456789ALL), 0u);
    ASSERT_EQ(vzGetCameraFeatureInt(&cam_, "Test64", &v), 0u);
    EXPECT_EQ(v, 0x123456789ALL);

    char text[128];
    ASSERT_EQ(vzGetCameraFeatureEnumName(&cam_, "PixelFormat", 0, text), 0u);
    EXPECT_GT(std::strlen(text), 0u);
    // Index 200 lies past the last entry, and this result is how a caller enumerating the names
    // finds the end. The invalidator list below ends the same way with its own code.
    EXPECT_EQ(vzGetCameraFeatureEnumName(&cam_, "PixelFormat", 200, text), 0x803C0000u);
    ASSERT_EQ(vzGetFeatureInvalidator(&cam_, "TestInvalidated", 0, text), 0u);
    EXPECT_STREQ(text, "TestIncrement");
    EXPECT_EQ(vzGetFeatureInvalidator(&cam_, "TestInvalidated", 2, text), 0x80360000u);
    // Eight bytes leave room for seven characters and the terminator.
    char tip[8];
    ASSERT_EQ(vzGetFeatureTooltip(&cam_, "TestIncrement", tip, sizeof tip), 0u);
    EXPECT_STREQ(tip, "An inte"); // cut to the caller's size
    ASSERT_EQ(vzSetCameraFeatureString(&cam_, "TestStringReg", "line camera 2"), 0u);
    ASSERT_EQ(vzGetCameraFeatureString(&cam_, "TestStringReg", text), 0u);
    EXPECT_STREQ(text, "line camera 2");
    vz_feature_parameters_t p{};
    ASSERT_EQ(vzGetFeatureParams(&cam_, "TestHex", &p), 0u);
    EXPECT_EQ(p.representation, 4);
    EXPECT_EQ(p.extra, 4u);

    // Kept last because the reset drops the connection, after which no feature of this camera can
    // be reached through cam_.
    ASSERT_EQ(vzSetCameraFeatureCommand(&cam_, "DeviceReset", 1), 0u);
    EXPECT_EQ(cam_.connected, 0);
}

TEST_F(CameraLib, GrabsImagesAndSavesThem) {
    connect();
    ASSERT_EQ(vzOpenStreamChannel(&cam_), 0u);
    ASSERT_EQ(vzGrab(&cam_, 0), 0u);
    // The caller supplies the pixel memory through image.data. One byte per pixel makes 64 * 32 =
    // 2048 bytes, so this must follow the frame size set in SetUp.
    std::vector<uint8_t> data(64 * 32);
    vzimage_t image{};
    image.data = data.data();
    ASSERT_EQ(vzGetImageBuffer(&cam_, &image), 0u);
    EXPECT_EQ(image.width, 64u);
    EXPECT_EQ(image.height, 32u);
    EXPECT_EQ(image.pixelType, 0x01080001u);
    const auto bmp = dir_ / "frame.bmp";
    ASSERT_EQ(vzSaveToBmp(bmp.c_str(), image.width, image.height, 8, image.data), 0u);
    // 54 bytes of BMP headers (14 + 40), a palette of 256 entries of 4 bytes, then the pixels: 54
    // + 1024 + 2048 = 3126. BMP pads rows to a multiple of 4, and a width of 64 needs no padding.
    EXPECT_EQ(std::filesystem::file_size(bmp), 54u + 1024u + 64u * 32u);
    ASSERT_EQ(vzFreeze(&cam_), 0u);
    ASSERT_EQ(vzGetXMLFile(&cam_, (dir_ / "camera.xml").c_str()), 0u);
    EXPECT_NE(read_text(dir_ / "camera.xml").find("TestIncrement"), std::string::npos);
    // A device where a file belongs is neither written nor replaced (a full disk: files_test).
    EXPECT_EQ(vzGetXMLFile(&cam_, "/dev/full"), 0x800B0000u);
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
    uint32_t heartbeat = 0;
    ASSERT_EQ(vzSetHeartbeatRate(&cam_, 4000), 0u);
    ASSERT_EQ(vzGetHeartbeatRate(&cam_, &heartbeat), 0u);
    EXPECT_EQ(heartbeat, 4000u);
}

// Lost packets give incomplete frames with the missing-packet result, whether or not packet
// resend was asked for (the fake camera cannot resend).
TEST_F(CameraLib, LostPacketsGiveMissingPacketResults) {
    // At 65536 bytes a frame is 32 times the size set in SetUp, so it spans more packets and the
    // loss has more chances to hit it. Set before connecting.
    camera_->set_frame_size(256, 256);
    camera_->set_lost_ratio(0.3);
    connect();
    for (const uint32_t resend : {0u, 1u}) {
        SCOPED_TRACE(resend);
        ASSERT_EQ(vzSetPacketResend(&cam_, resend), 0u);
        ASSERT_EQ(vzOpenStreamChannel(&cam_), 0u);
        ASSERT_EQ(vzGrab(&cam_, 0), 0u);
        std::vector<uint8_t> data(256 * 256);
        int missing = 0;
        for (int i = 0; i < 6; ++i) {
            vzimage_t image{};
            image.data = data.data();
            const uint32_t r = vzGetImageBuffer(&cam_, &image);
            // No single grab has a fixed outcome under partial loss, so each may return any of
            // these three codes. The firm requirement is the count after the loop: at least one of
            // six grabs must report missing packets.
            EXPECT_TRUE(r == 0 || r == 0x8103C010u || r == 0x8101C008u) << std::hex << r;
            if (r == 0x8103C010u) {
                EXPECT_NE(image.missingPackets, 0u);
                ++missing;
            }
        }
        // The channel is closed at the end of each pass so the next one can open it again under
        // the other resend setting.
        EXPECT_EQ(vzFreeze(&cam_), 0u);
        EXPECT_EQ(vzCloseStreamChannel(&cam_), 0u);
        EXPECT_GT(missing, 0);
    }
}

// Megapixel frames at the camera's full rate arrive complete on both receive paths: the
// standard socket (its receive buffer sized for several frames) and the packet socket the
// filter driver stands for.
TEST_F(CameraLib, MegapixelStreamArrivesCompleteWithoutLoss) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "needs real packet timing: the ThreadSanitizer build receives megapixel "
                    "streams too slowly to keep every packet";
#endif
    constexpr uint32_t kSide = 1024;
    camera_->set_frame_size(kSide, kSide);
    connect();
    // The result is not asserted, so the test goes on with whatever packet size is in force. It
    // runs before the stream channel is opened.
    vzFindMaxPacketSize(&cam_, 9000, 576, 4);
    ASSERT_EQ(vzSetCameraFeatureInt(&cam_, "AcquisitionFramePeriod", 5000), 0u);
    for (const bool filter : {false, true}) {
        SCOPED_TRACE(filter ? "packet socket" : "standard socket");
        // The first pass short-circuits and never touches the filter driver. The standard socket
        // must therefore come first, since both passes share one connection and nothing here turns
        // the driver off again.
        if (filter && vzInitFilterDriver(&cam_) != 0)
            continue; // no packet sockets for this process
        ASSERT_EQ(vzOpenStreamChannel(&cam_), 0u);
        ASSERT_EQ(vzGrab(&cam_, 0), 0u);
        std::vector<uint8_t> data(kSide * kSide);
        for (int i = 0; i < 30; ++i) {
            vzimage_t image{};
            image.data = data.data();
            // One buffer serves all 30 frames, and the first failed grab ends the test. Only the
            // result, the missing-packet count and the width are checked, not the pixels.
            ASSERT_EQ(vzGetImageBuffer(&cam_, &image), 0u) << "frame " << i;
            EXPECT_EQ(image.missingPackets, 0u);
            EXPECT_EQ(image.width, kSide);
        }
        EXPECT_EQ(vzFreeze(&cam_), 0u);
        EXPECT_EQ(vzCloseStreamChannel(&cam_), 0u);
    }
}

TEST_F(CameraLib, ConfigurationSavesAndLoadsBack) {
    connect();
    ASSERT_EQ(vzSetCameraFeatureInt(&cam_, "TestHex", 255), 0u);
    // 0x100000005 is 4294967296 + 5, so it shows up in the file as 4294967301 only if all 64 bits
    // are kept.
    ASSERT_EQ(vzSetCameraFeatureInt(&cam_, "Test64", 0x100000005LL), 0u);
    // The spaces in this value check that loading takes the rest of the line and not just the next
    // word.
    ASSERT_EQ(vzSetCameraFeatureString(&cam_, "TestStringReg", "line camera 2"), 0u);
    ASSERT_EQ(vzSetCameraFeatureBool(&cam_, "TestBoolean", 1), 0u);
    const auto cfg = dir_ / "camera.cfg";
    ASSERT_EQ(vzSaveCurrentConfigToFile(&cam_, cfg.c_str()), 0u);
    const std::string text = read_text(cfg);
    // rfind with position 0 can match only at the start, so this is a prefix test: the file must
    // open with this camera's MAC line.
    EXPECT_EQ(text.rfind(std::string("mac ") + cam_.gevInfo->mac + "\n", 0), 0u);
    // The newlines on both sides pin the complete line, so a longer feature name or value cannot
    // match by accident.
    EXPECT_NE(text.find("\nTestHex 0x00FF\n"), std::string::npos);
    EXPECT_NE(text.find("\nTest64 4294967301\n"), std::string::npos);
    EXPECT_NE(text.find("\nTestStringReg line camera 2\n"), std::string::npos);
    EXPECT_NE(text.find("\nTestBoolean True\n"), std::string::npos);
    EXPECT_NE(text.find("\nGevSCPSPacketSize "), std::string::npos);

    // The features are moved away from their saved values first, otherwise a load that did nothing
    // would pass too.
    ASSERT_EQ(vzSetCameraFeatureInt(&cam_, "TestHex", 1), 0u);
    ASSERT_EQ(vzSetCameraFeatureInt(&cam_, "Test64", 3), 0u);
    ASSERT_EQ(vzSetCameraFeatureString(&cam_, "TestStringReg", "x"), 0u);
    int64_t packet = 0;
    vzGetCameraFeatureInt(&cam_, "GevSCPSPacketSize", &packet);
    // 1000 is set after saving, so it would be overwritten if the loader applied the
    // GevSCPSPacketSize line that the file does contain.
    ASSERT_EQ(vzSetCameraFeatureInt(&cam_, "GevSCPSPacketSize", 1000), 0u);
    ASSERT_EQ(vzLoadConfigFromFile(&cam_, cfg.c_str()), 0u);
    int64_t v = 0;
    vzGetCameraFeatureInt(&cam_, "TestHex", &v);
    EXPECT_EQ(v, 255);
    vzGetCameraFeatureInt(&cam_, "Test64", &v);
    EXPECT_EQ(v, 0x100000005LL);
    vzGetCameraFeatureInt(&cam_, "GevSCPSPacketSize", &v);
    EXPECT_EQ(v, 1000); // never loaded
    char s[128];
    vzGetCameraFeatureString(&cam_, "TestStringReg", s);
    EXPECT_STREQ(s, "line camera 2");

    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is loaded. The foreign MAC must stop the load before any write: TestHex stays
    // 255 and does not become 1.
    std::ofstream(dir_ / "other.cfg") << "mac 00:11:22:33:44:55\nTestHex 0x0001\n";
    EXPECT_EQ(vzLoadConfigFromFile(&cam_, (dir_ / "other.cfg").c_str()), 0x800C0000u);
    vzGetCameraFeatureInt(&cam_, "TestHex", &v);
    EXPECT_EQ(v, 255);

    // A failed write is passed over while others take effect; a load of which no write took
    // effect says why instead of SUCCESS.
    const struct {
        const char* lines;
        uint32_t result;
    } loads[] = {
        {"AcquisitionFrameCount 0\nTestHex 0x0002\n", 0},
        {"AcquisitionFrameCount 0\n", 0x80320000u},
        {"AcquisitionFrameCount 0\nTestFloat 1e300\n", 0x80320000u},
    };
    // In the third case both writes fail, and the result is the same as for the first line alone,
    // so the second failure does not change what is reported.
    for (const auto& l : loads) {
        SCOPED_TRACE(l.lines);
        std::ofstream(dir_ / "partly.cfg") << "mac " << cam_.gevInfo->mac << "\n" << l.lines;
        EXPECT_EQ(vzLoadConfigFromFile(&cam_, (dir_ / "partly.cfg").c_str()), l.result);
    }
    // Only the first case writes TestHex successfully, so its 2 must survive the two loads that
    // follow.
    vzGetCameraFeatureInt(&cam_, "TestHex", &v);
    EXPECT_EQ(v, 2);
}

TEST_F(CameraLib, ParameterFileConnectsAndOffersItselfToTheLoader) {
    const auto file = dir_ / "params.txt";
    std::ofstream(file) << "ip 127.0.0.1\n";
    vzconnect_params_t params{};
    std::snprintf(params.file, sizeof params.file, "%s", file.c_str());
    ASSERT_EQ(vzConnectWithParams(&discovery_, &cam_, &params), 0u);
    // The address was given only in the file, so finding it here shows that the parsed entries are
    // written back into params.
    EXPECT_STREQ(params.ip, "127.0.0.1");
    // This file starts with an ip line instead of a MAC line, and the loader refuses it with the
    // same code as a file for another camera.
    EXPECT_EQ(vzLoadConfigFromFile(&cam_, file.c_str()), 0x800C0000u);
}

TEST(CameraLibDispatch, RecordsAndArgumentsAreChecked) {
    vzcamera_t cam{};
    // 3 is neither GigE (1) nor USB3 (2), so these calls have no transport to go to.
    cam.protocol = 3;
    int64_t v = 0;
    EXPECT_EQ(vzGetCameraFeatureInt(&cam, "Width", &v), 0x80000000u);
    EXPECT_EQ(vzGrab(&cam, 0), 0x80000000u);
    EXPECT_EQ(vzDisconnect(&cam), 0x80000000u);
    EXPECT_EQ(vzGetCameraFeatureInt(nullptr, "Width", &v), 0x803B0000u);
    // The record still holds protocol 3, yet the argument error is returned, so arguments are
    // checked before the protocol is looked at.
    EXPECT_EQ(vzGetCameraFeatureInt(&cam, nullptr, &v), 0x803B0000u);
    vzdiscovery_t d{};
    EXPECT_EQ(vzFreeDiscovery(&d), 0u);
    EXPECT_EQ(d.gevCount + d.u3vCount, 0);
    const struct {
        // Each row breaks one field: a non-hex MAC group, an octet of 300, a mask with three
        // parts, a word as gateway, an empty address.
        const char *mac, *ip, *mask, *gateway;
    } malformed[] = {
        {"00:1a:2b:3c:4d:zz", "1.2.3.4", "255.0.0.0", "1.2.3.1"},
        {"00:1A:2B:3C:4D:5E", "192.168.1.300", "255.255.255.0", "192.168.1.1"},
        {"00:1A:2B:3C:4D:5E", "192.168.1.30", "255.255.255", "192.168.1.1"},
        {"00:1A:2B:3C:4D:5E", "192.168.1.30", "255.255.255.0", "gateway"},
        {"00:1A:2B:3C:4D:5E", "", "255.255.255.0", "192.168.1.1"},
    };
    for (const auto& m : malformed)
        EXPECT_EQ(vzForceIP(m.mac, m.ip, m.mask, m.gateway), 0x803B0000u) << m.ip << " " << m.mask;
    // A well-formed request gets past parsing, so it is made only inside the private namespace.
    if (g_private_network) { // lower-case digits parse; nobody answers in the namespace
        EXPECT_EQ(vzForceIP("00:1a:2b:3c:4d:ef", "1.2.3.4", "255.0.0.0", "1.2.3.1"), 0x8068C008u);
    }
}

TEST(CameraLibUsb3, TwoConnectionsKeepTheirOwnFeatureAccess) {
    sim::enable_simulated_usb3(2);
    vzdiscovery_t d{};
    vzDiscovery(&d, 0);
    ASSERT_EQ(d.u3vCount, 2);
    // USB3 records follow the GigE ones in the cameras array, so the first is at index gevCount,
    // whatever number of GigE cameras was found.
    const vzcamera_info_t first = d.cameras[d.gevCount];
    const vzcamera_info_t second = d.cameras[d.gevCount + 1];
    vzcamera_t a{}, b{};
    ASSERT_EQ(vzConnect(first, &a), 0u);
    ASSERT_EQ(vzConnect(second, &b), 0u);
    EXPECT_EQ(a.protocol, 2u);
    // Both writes come before both reads. If the connections shared feature state, the first would
    // read back 16 instead of 8.
    ASSERT_EQ(vzSetCameraFeatureInt(&a, "TestIncrement", 8), 0u);
    ASSERT_EQ(vzSetCameraFeatureInt(&b, "TestIncrement", 16), 0u);
    int64_t va = 0, vb = 0;
    ASSERT_EQ(vzGetCameraFeatureInt(&a, "TestIncrement", &va), 0u);
    ASSERT_EQ(vzGetCameraFeatureInt(&b, "TestIncrement", &vb), 0u);
    EXPECT_EQ(va, 8);
    EXPECT_EQ(vb, 16);
    EXPECT_EQ(vzSetCameraFeatureInt(&a, "TestIncrement", 10), 0x80330000u);
    EXPECT_EQ(vzCloseStreamChannel(&a), 0u);
    uint32_t hb = 0;
    EXPECT_EQ(vzGetHeartbeatRate(&a, &hb), 0x80000000u);
    // USB3 has no heartbeat to set here, and the getter and setter report that with different
    // codes.
    EXPECT_EQ(vzSetHeartbeatRate(&a, 1), 0x80010000u);
    char inv[128];
    EXPECT_EQ(vzGetFeatureInvalidator(&a, "TestInvalidated", 0, inv), 0u);

    ASSERT_EQ(vzOpenStreamChannel(&a), 0u);
    ASSERT_EQ(vzGrab(&a, 0), 0u);
    // The simulated USB3 camera's size is not set by this test, so the buffer is sized from the
    // features, at one byte per pixel.
    int64_t w = 0, h = 0;
    vzGetCameraFeatureInt(&a, "Width", &w);
    vzGetCameraFeatureInt(&a, "Height", &h);
    std::vector<uint8_t> data(static_cast<size_t>(w * h));
    vzimage_t image{};
    image.data = data.data();
    ASSERT_EQ(vzGetImageBuffer(&a, &image), 0u);
    EXPECT_EQ(image.width, static_cast<uint32_t>(w));
    ASSERT_EQ(vzFreeze(&a), 0u);
    EXPECT_EQ(vzDisconnect(&a), 0u);
    EXPECT_EQ(vzDisconnect(&b), 0u);
    vzFreeDiscovery(&d);
}

// On USB3 Vision a feature whose parameters cannot be read reports the bare status from some
// calls and the getter or setter group from others.
TEST(CameraLibUsb3, FailedParameterReadsReportAsEachCallDefines) {
    sim::enable_simulated_usb3(1);
    vzdiscovery_t d{};
    vzDiscovery(&d, 0);
    ASSERT_EQ(d.u3vCount, 1);
    vzcamera_t cam{};
    ASSERT_EQ(vzConnect(d.cameras[d.gevCount], &cam), 0u);
    const char* missing = "NoSuchFeature";
    int64_t i = 0;
    double f = 0;
    int32_t b = 0;
    char text[256] = {};
    // The float getter is one of the calls that pass the status through unchanged, so its result
    // serves as the reference for the table.
    const uint32_t bare = vzGetCameraFeatureFloat(&cam, missing, &f);
    ASSERT_NE(bare, 0u);
    // The upper half must be empty, because the expectations below OR a group code into it:
    // 0x80300000 for getters, 0x80310000 for setters.
    ASSERT_EQ(bare & 0xFFFF0000u, 0u) << "a bare transport status";
    const struct {
        const char* call;
        // The calls run while the table is being initialised, in the order listed, so each one is
        // made before the first comparison and one mismatch does not hide the others.
        uint32_t result, expected;
    } cases[] = {
        {"get command", vzGetCameraFeatureCommand(&cam, missing, &b), bare},
        {"get enum", vzGetCameraFeatureEnum(&cam, missing, text), bare},
        {"get string", vzGetCameraFeatureString(&cam, missing, text), bare},
        {"set command", vzSetCameraFeatureCommand(&cam, missing, 1), bare},
        {"set enum", vzSetCameraFeatureEnum(&cam, missing, "On"), bare},
        {"set string", vzSetCameraFeatureString(&cam, missing, "x"), bare},
        {"get int", vzGetCameraFeatureInt(&cam, missing, &i), 0x80300000u | bare},
        {"get bool", vzGetCameraFeatureBool(&cam, missing, &b), 0x80300000u | bare},
        {"set int", vzSetCameraFeatureInt(&cam, missing, 1), 0x80310000u | bare},
        {"set bool", vzSetCameraFeatureBool(&cam, missing, 1), 0x80310000u | bare},
        {"set float", vzSetCameraFeatureFloat(&cam, missing, 1.0), 0x80310000u | bare},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.call;
    EXPECT_EQ(vzDisconnect(&cam), 0u);
    vzFreeDiscovery(&d);
}

} // namespace
