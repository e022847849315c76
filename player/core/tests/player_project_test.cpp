// Project and preference files of the player on the fake camera: what each kind holds, the
// round trip into a fresh player, and loads that cannot connect.
#include "player_fixture.h"

#include "platform/gige/testing.h"

using namespace tavrin;
using namespace tavrin_test;

namespace {

// Saves a player's configuration to text, loads that text into another player and checks what came
// back. Most tests connect a player to the fake camera, call save_project, make a new player and
// hand a reader over the text to OpenConfig. The last argument of SaveConfig and OpenConfig picks
// a project, which also carries the connection, or preferences, which hold options alone. The
// fixture's camera, controller, trace and step records outlive a single player, so tests clear
// them before the part they measure. The remaining tests cover loads whose device or stream cannot
// be opened.
constexpr std::uint32_t kChannel0Destination = 0xd18;
constexpr std::uint32_t kCurrentIPAddress = 0x1424;
constexpr std::uint32_t kDeviceClass = 0x140c;

class PlayerProject : public PlayerTest {
protected:
    // The camera with the player's test features, telling its current address (as a project's
    // device is found again by it).
    void start_camera() {
        // The current address must be in the camera before a player connects and saves. 0x7f000001
        // is 127.0.0.1.
        StartCamera(CameraXml::Full);
        // A camera that did not start leaves the pointer null; the guard lets the test fail at its
        // own checks instead of crashing here.
        if (camera_)
            camera_->write_register(kCurrentIPAddress, 0x7f000001);
    }
    // Options that differ from every default.
    static void change_options(Player& p) {
        // The tests compare against these same literals after a load, so a change here must be
        // made there too. A value equal to its default would let a load that restored nothing
        // pass.
        p.GetSetup().SetUnicastIP("10.1.2.3");
        p.GetImageFiltering().SetBayerFilter(2);
        p.GetImageSaving().SetFormat(FormatTIFF);
        p.GetImageSaving().SetOneOutOf(7);
        p.GetLogBuffer().SetFileName("events.txt");
        p.GetBufferOptions().SetBufferCount(5);
        p.GetBufferOptions().SetDefaultBufferSize(500000);
        p.GetBufferOptions().SetAutoResize(false);
        p.GetDisplayThread().SetTargetFPS(25);
    }
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. A failed save
    // is therefore reported but still returns its text, and the caller's checks go on.
    std::string save_project(bool device_state, PvStringList* errors = nullptr) {
        PvConfigurationWriter writer;
        PvStringList list;
        EXPECT_TRUE(player_->SaveConfig(writer, errors ? *errors : list, device_state).IsOK());
        PvString text;
        EXPECT_TRUE(writer.SaveToString(text).IsOK());
        return text.str();
    }
    // The result code of Restore tells whether the entry exists; the restored text itself is
    // thrown away.
    static bool has_text(PvConfigurationReader& r, const char* name) {
        PvString text;
        return r.Restore(PvString(name), text).IsOK();
    }
    // Entries stored as property lists, such as displayoptions and the bridge managers, are looked
    // up through this overload, while activesource and setuprole are texts and go through
    // has_text.
    static bool has_list(PvConfigurationReader& r, const char* name) {
        PvPropertyList list;
        return r.Restore(PvString(name), list).IsOK();
    }
};

TEST_F(PlayerProject, ProjectRoundTripsIntoAFreshPlayer) {
    start_camera();
    MakePlayer();
    WithProgress();
    ASSERT_TRUE(player_->Connect(info_, nullptr).IsOK());
    change_options(*player_);
    ASSERT_TRUE(player_->ChangeSource(1).IsOK());
    ASSERT_TRUE(player_->GetDeviceParameters()->SetIntegerValue("Window_W", 320).IsOK());
    // Connecting recorded steps as well. Without the clear, front() would be the first step of the
    // connection and not the title of the save.
    steps_.clear();
    const std::string project = save_project(true);
    EXPECT_EQ(steps_.front(), "title Configuration Saving Progress task SaveTask");
    // Only the last five steps are compared, in order, so steps recorded before them can change
    // without breaking this check.
    EXPECT_EQ(
        std::vector<std::string>(steps_.end() - 5, steps_.end()),
        (std::vector<std::string>{"Saving device configuration...", "Saving selected source...",
                                  "Saving camera bridges configuration...",
                                  "Saving serial communication bridges configuration...",
                                  "Saving stream configuration..."}));
    // Reporting of parameter updates is on again after the save.
    player_->GetLogBuffer().TakeLines();
    // Besides giving the log something to report, this leaves 640 in the camera after 320 was
    // saved. The 320 read at the end can then come only from the project, not from a camera that
    // kept its value.
    ASSERT_TRUE(player_->GetDeviceParameters()->SetIntegerValue("Window_W", 640).IsOK());
    EXPECT_FALSE(player_->GetLogBuffer().TakeLines().empty());
    player_.reset();
    camera_->write_register(kChannel0Destination, 0);

    PvConfigurationReader reader;
    ASSERT_TRUE(reader.LoadFromString(project).IsOK());
    EXPECT_EQ(reader.GetDeviceCount(), 1u);
    EXPECT_EQ(reader.GetStreamCount(), 1u);
    EXPECT_TRUE(has_text(reader, "activesource"));
    EXPECT_TRUE(has_list(reader, "SerialBridgeManager"));
    EXPECT_TRUE(has_list(reader, "CameraBridgeManager"));

    MakePlayer();
    // Drops what was gathered while the player was made, so that the refreshes checked below
    // belong to the load.
    controller_.take();
    steps_.clear();
    PvStringList errors;
    ASSERT_TRUE(player_->OpenConfig(reader, errors, true).IsOK());
    // The first error is added to the failure message; the size test keeps GetItem(0) from being
    // called on an empty list.
    EXPECT_EQ(errors.GetSize(), 0u) << (errors.GetSize() ? errors.GetItem(0)->GetAscii() : "");
    EXPECT_EQ(steps_.front(), "title Configuration Restore Progress task LoadTask");
    EXPECT_EQ(sent(), refreshes(1));
    EXPECT_EQ(player_->GetActiveSource(), 1);
    ASSERT_NE(player_->GetDevice(), nullptr);
    EXPECT_TRUE(player_->IsStreaming());
    EXPECT_EQ(player_->GetMACAddress(), "00:0a:bc:de:f1:23");
    std::int64_t window = 0;
    ASSERT_TRUE(player_->GetDeviceParameters()->GetIntegerValue("Window_W", window).IsOK());
    EXPECT_EQ(window, 320);
    // The register was set to 0 before the load, so this address was written by the restored
    // connection.
    EXPECT_EQ(camera_->read_register(kChannel0Destination), 0x7f000001u);
    EXPECT_EQ(player_->GetSetup().GetUnicastIP(), "10.1.2.3");
    EXPECT_EQ(player_->GetImageFiltering().GetBayerFilter(), 2);
    EXPECT_EQ(player_->GetImageSaving().GetFormat(), FormatTIFF);
    EXPECT_EQ(player_->GetImageSaving().GetOneOutOf(), 7u);
    EXPECT_EQ(player_->GetLogBuffer().GetFileName(), "events.txt");
    EXPECT_EQ(player_->GetBufferOptions().GetBufferCount(), 5u);
    EXPECT_EQ(player_->GetBufferOptions().GetDefaultBufferSize(), 500000u);
    EXPECT_FALSE(player_->GetBufferOptions().IsAutoResize());
    EXPECT_EQ(player_->GetDisplayThread().GetTargetFPS(), 25u);
    // The buffer options went to the pipeline.
    EXPECT_FALSE(player_->BufferOptionsNeedApply());
    // A load counts as a change of the player, and the mark stays until ResetChanged is called.
    EXPECT_TRUE(player_->HasChanged());
    player_->ResetChanged();
    EXPECT_FALSE(player_->HasChanged());
}

TEST_F(PlayerProject, EachKindOfFileHoldsItsEntries) {
    StartCamera(CameraXml::Full);
    struct Case {
        const char* name;
        std::int32_t role;
        bool device_state;
        std::uint32_t devices, streams;
        bool source, bridges;
    };
    // The role decides what a project contains: a receiver has a stream but no device, a
    // controller a device but no stream, and the source and bridge entries come with the device.
    // The first case has both open, yet saves neither because device_state is false.
    const Case cases[] = {
        {"preferences while connected", RoleCtrlData, false, 0, 0, false, false},
        {"project of a data receiver", RoleData, true, 0, 1, false, false},
        {"project of a controller", RoleCtrl, true, 1, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakePlayer();
        // The role has to be set before Connect, which opens the device, the stream or both
        // according to it.
        player_->GetSetup().SetRole(c.role);
        ASSERT_TRUE(player_->Connect(info_, nullptr).IsOK());
        PvConfigurationReader reader;
        ASSERT_TRUE(reader.LoadFromString(save_project(c.device_state)).IsOK());
        EXPECT_EQ(reader.GetDeviceCount(), c.devices);
        EXPECT_EQ(reader.GetStreamCount(), c.streams);
        EXPECT_EQ(has_text(reader, "activesource"), c.source);
        EXPECT_EQ(has_list(reader, "CameraBridgeManager"), c.bridges);
        EXPECT_EQ(has_list(reader, "SerialBridgeManager"), c.bridges);
        // Options are written for both kinds of file and for every role in the table, so these two
        // entries are expected without a column of their own.
        EXPECT_TRUE(has_list(reader, "displayoptions"));
        EXPECT_TRUE(has_text(reader, "setuprole"));
    }
}

// A data receiver's project opens the stream of the device it names; one that names none
// says why it opened nothing.
TEST_F(PlayerProject, AReceiversProjectOpensItsStream) {
    start_camera();
    MakePlayer();
    player_->GetSetup().SetRole(RoleData);
    ASSERT_TRUE(player_->Connect(info_, nullptr).IsOK());
    ASSERT_TRUE(player_->IsStreamOpen());
    // Kept as a string because the stream object goes away with the player, before the comparison
    // is made.
    const std::string address = player_->GetStreamObject()->GetAddress().str();
    const std::string project = save_project(true);
    player_.reset();

    MakePlayer();
    PvConfigurationReader reader;
    ASSERT_TRUE(reader.LoadFromString(project).IsOK());
    ASSERT_EQ(reader.GetStreamCount(), 1u);
    PvStringList errors;
    const PvResult r = player_->OpenConfig(reader, errors, true);
    ASSERT_TRUE(r.IsOK()) << r.GetDescription().str();
    // A receiver plays the stream without controlling the camera, so a successful load still
    // leaves no device.
    EXPECT_EQ(player_->GetDevice(), nullptr);
    ASSERT_TRUE(player_->IsStreamOpen());
    EXPECT_EQ(player_->GetStreamObject()->GetAddress().str(), address);
    EXPECT_TRUE(player_->IsStreaming());
    player_.reset();

    // The stream entry of a stream that never opened names no device.
    MakePlayer();
    player_->GetSetup().SetRole(RoleData);
    PvConfigurationWriter writer;
    // This configuration is built by hand from just a role and a stream entry, so that the load
    // gets as far as the stream and fails for its missing device name.
    writer.Store(PvString("data"), "setuprole");
    PvStreamGEV closed;
    writer.Store(&closed, PvString(""));
    PvString text;
    writer.SaveToString(text);
    PvConfigurationReader unnamed;
    ASSERT_TRUE(unnamed.LoadFromString(text).IsOK());
    const PvResult none = player_->OpenConfig(unnamed, errors, true);
    // The same code as for a project whose device is absent.
    EXPECT_EQ(none.GetCode(), 25u);
    EXPECT_FALSE(player_->IsStreamOpen());
}

// A USB3 Vision camera's project reopens its stream (a USB3 Vision one) on the channel it was
// saved with, whatever the setup's default channel.
TEST_F(PlayerProject, AUsb3ProjectReopensItsStreamChannel) {
    // Puts one simulated USB3 device in place of the fake camera; FindDevice then fills info_,
    // which the connections below use.
    platform::gige::testing::enable_simulated_usb3(1);
    ASSERT_TRUE(system_.FindDevice("VZSIM-U3V-1", &info_).IsOK());
    // Both channels are tried, since a load that always opened one fixed channel would pass with a
    // single value.
    for (std::uint16_t channel : {0, 1}) {
        SCOPED_TRACE(channel);
        MakePlayer();
        player_->GetSetup().SetDefaultChannel(channel);
        ASSERT_TRUE(player_->Connect(info_, nullptr).IsOK());
        ASSERT_EQ(player_->GetStreamObject()->GetChannel(), channel);
        // The project's setup then names the other channel.
        player_->GetSetup().SetDefaultChannel(channel == 0 ? 1 : 0);
        // In the round for channel 0, the stream is open on 0 while the saved setup says 1. The
        // load must open 0, so a stream that followed the restored setup would fail the check.
        const std::string project = save_project(true);
        player_.reset();

        MakePlayer();
        PvConfigurationReader reader;
        ASSERT_TRUE(reader.LoadFromString(project).IsOK());
        PvStringList errors;
        const PvResult r = player_->OpenConfig(reader, errors, true);
        ASSERT_TRUE(r.IsOK()) << r.GetDescription().str();
        ASSERT_TRUE(player_->IsStreamOpen());
        EXPECT_EQ(player_->GetStreamObject()->GetChannel(), channel);
        EXPECT_TRUE(player_->IsStreaming());
        player_.reset();
    }
}

// The codec check boxes follow a project's camera as they follow one chosen in the finder, and
// the project's stream decodes.
TEST_F(PlayerProject, AProjectsCameraGetsItsCodecCheckBoxes) {
    start_camera();
    camera_->write_register(0x1058, 1); // Kroval_Enable
    MakePlayer();
    ASSERT_TRUE(player_->Connect(info_, nullptr).IsOK());
    // Makes sure that a plain connection checks the box, so that the same result after the load is
    // a fair comparison.
    ASSERT_TRUE(kroval_box_.checked);
    const std::string project = save_project(true);
    player_.reset();

    MakePlayer();
    // The box belongs to the fixture and is still checked from the first player. Without clearing
    // it, the check after the load would pass even if the load never touched it.
    kroval_box_.checked = false;
    PvConfigurationReader reader;
    ASSERT_TRUE(reader.LoadFromString(project).IsOK());
    PvStringList errors;
    const PvResult r = player_->OpenConfig(reader, errors, true);
    ASSERT_TRUE(r.IsOK()) << r.GetDescription().str();
    ASSERT_NE(player_->GetDevice(), nullptr);
    EXPECT_TRUE(player_->HasKroval());
    EXPECT_TRUE(kroval_box_.checked);
    EXPECT_TRUE(player_->GetDisplayThread().GetDecodeSettings().krovalEnabled);
}

TEST_F(PlayerProject, PreferencesRestoreOptionsAndConnectNothing) {
    MakePlayer();
    change_options(*player_);
    const std::string preferences = save_project(false);
    // No camera is started in this test, so neither the save nor the load has anything to connect
    // to.
    MakePlayer();
    controller_.take();
    PvConfigurationReader reader;
    ASSERT_TRUE(reader.LoadFromString(preferences).IsOK());
    PvStringList errors;
    ASSERT_TRUE(player_->OpenConfig(reader, errors, false).IsOK());
    EXPECT_TRUE(idle());
    // Restoring options sends the controller nothing, unlike a project load, which sends
    // refreshes.
    EXPECT_TRUE(controller_.take().empty());
    EXPECT_EQ(player_->GetImageSaving().GetFormat(), FormatTIFF);
    EXPECT_EQ(player_->GetBufferOptions().GetBufferCount(), 5u);
    EXPECT_EQ(player_->GetDisplayThread().GetTargetFPS(), 25u);
}

TEST_F(PlayerProject, ActiveSourceOfADeviceWithoutSourcesIsIgnored) {
    start_camera();
    camera_->write_register(kDeviceClass, 1); // a receiver offers no source selection
    MakePlayer();
    ASSERT_TRUE(player_->Connect(info_, nullptr).IsOK());
    PvConfigurationWriter writer;
    PvStringList errors;
    ASSERT_TRUE(player_->SaveConfig(writer, errors, true).IsOK());
    // The entry is added after the player's own save, so the file names source 1 for a device that
    // offers none. The load must pass over it and still succeed.
    writer.Store(PvString("1"), "activesource");
    PvString project;
    writer.SaveToString(project);
    player_.reset();
    MakePlayer();
    PvConfigurationReader reader;
    ASSERT_TRUE(reader.LoadFromString(project).IsOK());
    const PvResult r = player_->OpenConfig(reader, errors, true);
    ASSERT_TRUE(r.IsOK()) << r.GetDescription().str();
    ASSERT_NE(player_->GetDevice(), nullptr);
    // The value for no selected source; the 1 from the file was not taken over.
    EXPECT_EQ(player_->GetActiveSource(), -1);
}

TEST_F(PlayerProject, AnAbsentDeviceEndsTheLoadWithItsOptionsHalfRestored) {
    start_camera();
    MakePlayer();
    ASSERT_TRUE(player_->Connect(info_, nullptr).IsOK());
    change_options(*player_);
    const std::string project = save_project(true);
    // The player goes first, so that it is not left connected to a camera that has been destroyed.
    // With both gone, the load finds no device.
    player_.reset();
    camera_.reset();

    MakePlayer();
    controller_.take();
    trace_.take();
    PvConfigurationReader reader;
    ASSERT_TRUE(reader.LoadFromString(project).IsOK());
    PvStringList errors;
    const PvResult r = player_->OpenConfig(reader, errors, true);
    EXPECT_EQ(r.GetCode(), 25u);
    EXPECT_EQ(r.GetDescription(),
              "Unable to connect the device. It is either absent or already in use.");
    EXPECT_TRUE(idle());
    EXPECT_EQ(sent(), refreshes());
    const auto lines = trace_.take();
    EXPECT_NE(PlayerTrace::find(lines, "Player::ConnectTaskHandler U3V device restore failed "),
              nullptr);
    // Setup, filtering and the event monitor came first; the rest stays.
    EXPECT_EQ(player_->GetSetup().GetUnicastIP(), "10.1.2.3");
    // These checks pin the order of the restore: options read before the connection keep the
    // file's values, those after it are not reached. Moving an option across the connection step
    // changes what a failed load leaves behind.
    EXPECT_EQ(player_->GetImageFiltering().GetBayerFilter(), 2);
    EXPECT_EQ(player_->GetLogBuffer().GetFileName(), "events.txt");
    // The saving format, buffer count and frame rate were all changed before the save, so a value
    // from the file here would mean that the load went on after the failure.
    EXPECT_NE(player_->GetImageSaving().GetFormat(), FormatTIFF);
    EXPECT_EQ(player_->GetBufferOptions().GetBufferCount(), BufferOptions::kDefaultCount);
    EXPECT_NE(player_->GetDisplayThread().GetTargetFPS(), 25u);
}

TEST_F(PlayerProject, ARestoreWithoutAStreamNotesItAndGoesOn) {
    StartCamera(CameraXml::Kroval);
    MakePlayer();
    ASSERT_TRUE(player_->Connect(info_, nullptr).IsOK());
    const std::string project = save_project(true);
    // A controller's connection: the project's role asks for a stream that is not there.
    MakePlayer();
    // The player is connected before the load, as a controller without a stream, so the restore
    // works on a connection that already exists.
    player_->GetSetup().SetRole(RoleCtrl);
    ASSERT_TRUE(player_->Connect(info_, nullptr).IsOK());
    PvConfigurationReader reader;
    ASSERT_TRUE(reader.LoadFromString(project).IsOK());
    PvStringList errors;
    ASSERT_TRUE(player_->OpenConfig(reader, errors, true).IsOK());
    // A missing stream does not fail the load: the result is OK and the problem is reported only
    // through this list.
    ASSERT_EQ(errors.GetSize(), 1u);
    // rfind with position 0 matches only at the start of the text, so this checks the prefix and
    // leaves the reason after it open.
    EXPECT_EQ(errors.GetItem(0)->str().rfind("Stream restore error. ", 0), 0u);
    EXPECT_NE(player_->GetDevice(), nullptr);
    EXPECT_FALSE(player_->IsStreamOpen());
}

} // namespace

namespace {

TEST_F(PlayerProject, AFailingProjectConnectStepLeavesThePlayerIdle) {
    StartCamera(CameraXml::Kroval);
    MakePlayer();
    ASSERT_TRUE(player_->Connect(info_, nullptr).IsOK());
    // This camera tells no current address, so its device cannot be found again by it.
    const std::string unfindable = save_project(true);
    // Saved from the same connected player, but without device state, so this file has no stream
    // entry for a receiver to restore.
    const std::string preferences = save_project(false);
    // The file member is a reference, so the saved strings must live as long as the table; a
    // temporary passed here would dangle.
    struct Case {
        const char* name;
        const std::string& file;
        std::int32_t role;
        const char* line;
    };
    const Case cases[] = {
        {"no stream entry", preferences, RoleData,
         "Player::ConnectTaskHandler U3V stream restore failed "},
        {"device not found again", unfindable, RoleCtrlData,
         "Player::ConnectTaskHandler system find device failed "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakePlayer();
        // The handler is called directly and not through OpenConfig, so the test sets the role
        // that sends it down the wanted path: the stream for a receiver, the device search
        // otherwise.
        player_->GetSetup().SetRole(c.role);
        PvConfigurationReader reader;
        ASSERT_TRUE(reader.LoadFromString(c.file).IsOK());
        trace_.take();
        PvStringList errors;
        const PvResult r = player_->ConnectTaskHandler(nullptr, nullptr, &reader, &errors);
        EXPECT_FALSE(r.IsOK());
        EXPECT_TRUE(idle());
        // find returns a pointer into this list, so the list must stay alive while the line is
        // used.
        const auto lines = trace_.take();
        const TraceLine* line = PlayerTrace::find(lines, c.line);
        ASSERT_NE(line, nullptr);
        // The whole message is compared: the prefix, whose trailing space matters, followed by the
        // code string of the result that was returned.
        EXPECT_EQ(line->message, c.line + r.GetCodeString().str());
    }
}

} // namespace
