// Streams: which open each role and destination makes, the reallocation warning.
#include "tavrin/stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tavrin;

namespace {

// Checks how a stream picks its way of opening, what it refuses and when its reallocation mark is
// cleared, all without a network. RecordingStreamGEV overrides the two open calls of StreamGEV,
// writes down their arguments and reports success. A test can thus call OpenFromAddress or Open
// and read in calls which open was chosen, or that none was. The multicast record leaves out the
// local address.
class RecordingStreamGEV : public StreamGEV {
public:
    RecordingStreamGEV() : StreamGEV(nullptr) {}
    std::vector<std::string> calls;

protected:
    PvResult OpenUnicast(const PvString& ip, std::uint16_t port, std::uint16_t channel,
                         const PvString& local) override {
        calls.push_back("unicast " + ip.str() + " port " + std::to_string(port) + " channel " +
                        std::to_string(channel) + " local '" + local.str() + "'");
        return PvResult();
    }
    PvResult OpenMulticast(const PvString& ip, const PvString& group, std::uint16_t port,
                           std::uint16_t channel, const PvString&) override {
        calls.push_back("multicast " + ip.str() + " " + group.str() + ":" + std::to_string(port) +
                        " channel " + std::to_string(channel));
        return PvResult();
    }
};

TEST(Stream, OpenByRoleAndDestination) {
    struct Case {
        std::int32_t role, destination;
        const char* call; // nullptr: no open, success
    };
    // Role and destination decide together. A controller or monitor opens nothing, and nor does a
    // controller with data whose unicast goes elsewhere; all of these still return success. Port 0
    // stands for the automatic destination, and 5000 is used only for the specific one.
    const Case cases[] = {
        {RoleCtrlData, DestinationUnicastAuto, "unicast 10.0.0.5 port 0 channel 2 local ''"},
        {RoleCtrlData, DestinationUnicastSpecific, "unicast 10.0.0.5 port 5000 channel 2 local ''"},
        {RoleCtrlData, DestinationUnicastOther, nullptr},
        {RoleCtrlData, DestinationMulticast, "multicast 10.0.0.5 239.1.2.3:6000 channel 2"},
        {RoleData, DestinationMulticast, "multicast 10.0.0.5 239.1.2.3:6000 channel 2"},
        {RoleData, DestinationUnicastAuto, "unicast 10.0.0.5 port 0 channel 2 local ''"},
        {RoleCtrl, DestinationMulticast, nullptr},
        {RoleCtrl, DestinationUnicastAuto, nullptr},
        {RoleMonitor, DestinationUnicastAuto, nullptr},
    };
    for (const Case& c : cases) {
        // The qualified name is needed: inside a TEST body a plain Setup finds a member of that
        // name in testing::Test.
        tavrin::Setup setup;
        setup.SetRole(c.role);
        setup.SetDestination(c.destination);
        // Ports and group are set in every case, so only role and destination can make the
        // difference.
        setup.SetSpecificPort(5000);
        setup.SetMulticastIP("239.1.2.3");
        setup.SetMulticastPort(6000);
        RecordingStreamGEV stream;
        EXPECT_TRUE(stream.OpenFromAddress(setup, "10.0.0.5", "", 2).IsOK());
        SCOPED_TRACE(testing::Message() << c.role << "/" << c.destination);
        if (c.call == nullptr)
            EXPECT_TRUE(stream.calls.empty());
        else
            EXPECT_EQ(stream.calls, std::vector<std::string>{c.call});
    }
}

TEST(Stream, WrongDeviceInformationIsRefused) {
    tavrin::Setup setup;
    RecordingStreamGEV gev;
    EXPECT_EQ(gev.Open(setup, nullptr, 0).GetCode(), 16385u);
    vazi::detail::DeviceInfoData data;
    data.type = PvDeviceTypeU3V;
    data.guid = "ABC";
    PvDeviceInfoU3V u3v_info(data);
    EXPECT_EQ(gev.Open(setup, &u3v_info, 0).GetCode(), 16385u); // not GigE Vision
    data.type = PvDeviceTypeGEV;
    PvDeviceInfoGEV gev_info(data); // found on no network adapter
    EXPECT_EQ(gev.Open(setup, &gev_info, 0).GetCode(), 16385u);
    StreamU3V u3v(nullptr);
    EXPECT_EQ(u3v.Open(setup, &gev_info, 0).GetCode(), 16385u);
    // The refusals came before either open call was reached.
    EXPECT_TRUE(gev.calls.empty());
    EXPECT_FALSE(u3v.IsOpen());
}

TEST(Stream, ReallocationWarningLastsUntilStart) {
    RecordingStreamGEV stream;
    bool reallocate = false, reset = false;
    // Called directly, as no data flows in this test; both flags start as false, so true must come
    // from the handler.
    stream.OnBufferTooSmall(stream.GetPipeline(), &reallocate, &reset);
    EXPECT_TRUE(reallocate);
    EXPECT_TRUE(reset);
    EXPECT_TRUE(stream.IsPipelineReallocated());
    // A statistics reset on a closed stream does nothing.
    stream.ResetStatistics();
    EXPECT_TRUE(stream.IsPipelineReallocated());
    // Start clears the mark even though the stream was never opened, and so does not begin
    // streaming.
    stream.Start(nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(stream.IsPipelineReallocated());
    EXPECT_FALSE(stream.IsStreaming());
    EXPECT_EQ(stream.GetAddress(), "0.0.0.0");
    EXPECT_EQ(stream.GetLocalPort(), 0);
    EXPECT_EQ(stream.GetChannel(), 0);
}

TEST(Stream, CreateByKind) {
    vazi::detail::DeviceInfoData data;
    PvDeviceInfoGEV gev(data);
    data.type = PvDeviceTypeU3V;
    PvDeviceInfoU3V u3v(data);
    // The caller owns what Create returns, hence the unique_ptr for both.
    std::unique_ptr<Stream> a(Stream::Create(&gev, nullptr)), b(Stream::Create(&u3v, nullptr));
    EXPECT_NE(dynamic_cast<StreamGEV*>(a.get()), nullptr);
    EXPECT_NE(dynamic_cast<StreamU3V*>(b.get()), nullptr);
    EXPECT_EQ(b->GetAddress(), "000000000000");
    // Without device information there is no kind to choose, and the result is null.
    EXPECT_EQ(Stream::Create(nullptr, nullptr), nullptr);
}

} // namespace
