// The player's connection on the fake camera: what each role opens, failing steps, format
// detection, source changes and the tasks' progress windows.
#include "player_fixture.h"

#include "tavrin/player_tasks.h"

using namespace tavrin;
using namespace tavrin_test;

namespace {

// Runs a player against a fake camera and checks what connecting, failing, changing source,
// disconnecting and destruction leave behind. Outcomes are read back from camera registers, the
// controller's messages, trace lines and the step list. Those recordings pile up until taken or
// cleared, so they are emptied where earlier output would spoil a comparison. Progress windows
// exist only after WithProgress; without it tasks run directly and the step list stays empty.
constexpr std::uint32_t kChannel0Destination = 0xd18;
constexpr std::uint32_t kKrovalEnable = 0x1058;

class PlayerConnect : public PlayerTest {};

TEST_F(PlayerConnect, EachRoleOpensItsShare) {
    StartCamera(CameraXml::Kroval);
    struct Case {
        std::int32_t role;
        bool device, stream, destination;
    };
    const Case cases[] = {
        {RoleCtrlData, true, true, true},
        {RoleCtrl, true, false, false},
        {RoleData, false, true, false},
        {RoleMonitor, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        // Zeroed per round, or an address written for an earlier role could pass for one written
        // in this round.
        camera_->write_register(kChannel0Destination, 0);
        MakePlayer();
        WithProgress();
        steps_.clear();
        controller_.take();
        player_->GetSetup().SetRole(c.role);
        ASSERT_TRUE(player_->Connect(info_, nullptr).IsOK());
        EXPECT_EQ(player_->GetDevice() != nullptr, c.device);
        EXPECT_EQ(player_->IsStreamOpen(), c.stream);
        EXPECT_EQ(player_->IsStreaming(), c.stream);
        // The status ticks while a stream plays, and only then.
        EXPECT_EQ(controller_.timer_running, c.stream);
        EXPECT_EQ(camera_->read_register(kChannel0Destination) == 0x7f000001, c.destination);
        // The formats are detected on a connected device only.
        EXPECT_EQ(player_->HasKroval(), c.device);
        // sent() empties the controller's queue and keeps the messages marked 'S'. The three
        // refreshes must match in order, even for RoleMonitor, which opens nothing.
        EXPECT_EQ(sent(), refreshes());
        EXPECT_EQ(steps_.front(), "title Connection Progress task ConnectTask");
        EXPECT_EQ(player_->GetMACAddress(), "00:0a:bc:de:f1:23");
        EXPECT_EQ(player_->GetDeviceGUID(), "N/A");
        EXPECT_FALSE(player_->GetModelName().IsEmpty());

        steps_.clear();
        ASSERT_TRUE(player_->Disconnect().IsOK());
        EXPECT_TRUE(idle());
        EXPECT_FALSE(controller_.timer_running);
        EXPECT_TRUE(player_->GetMACAddress().IsEmpty());
        // The expected steps grow with what was open: RoleMonitor has the title alone, RoleData
        // two entries, RoleCtrl four and RoleCtrlData five. The stream has to close before the
        // device parts.
        std::vector<std::string> closing{"title Disconnect Progress task DisconnectTask"};
        if (c.stream)
            closing.push_back("Closing stream...");
        if (c.device)
            closing.insert(closing.end(),
                           {"Closing camera bridge manager...", "Closing serial bridge manager...",
                            "Disconnecting device..."});
        EXPECT_EQ(steps_, closing);
    }
}

TEST_F(PlayerConnect, ControllerConnectSetsLinkTimingAndTraces) {
    StartCamera(CameraXml::Kroval);
    MakePlayer();
    // What the user set in the default parameters is what a new connection starts from.
    PvGenParameterArray* defaults = Device::DefaultGevDevice().GetCommunicationParameters();
    // The defaults are reached through a static call, not through the player, so the old value is
    // kept here and put back once Connect has used the 7.
    std::int64_t retries = 0;
    ASSERT_TRUE(defaults->GetIntegerValue("CommandRetryCount", retries).IsOK());
    ASSERT_TRUE(defaults->SetIntegerValue("CommandRetryCount", 7).IsOK());
    ASSERT_TRUE(player_->Connect(info_, nullptr).IsOK());
    defaults->SetIntegerValue("CommandRetryCount", retries);
    PvGenParameterArray* link = player_->GetCommunicationParameters();
    ASSERT_NE(link, nullptr);
    std::int64_t used = 0;
    ASSERT_TRUE(link->GetIntegerValue("CommandRetryCount", used).IsOK());
    EXPECT_EQ(used, 7);
    for (auto [name, value] :
         {std::pair{"DefaultHeartbeatTimeout", 5000}, std::pair{"HeartbeatInterval", 2000},
          std::pair{"AnswerTimeout", 2000}}) {
        std::int64_t v = 0;
        ASSERT_TRUE(link->GetIntegerValue(name, v).IsOK());
        EXPECT_EQ(v, value) << name;
    }
    const auto lines = trace_.take();
    const TraceLine* begin = PlayerTrace::find(lines, "Connecting from device info: ");
    ASSERT_NE(begin, nullptr);
    EXPECT_EQ(begin->message, "Connecting from device info: 00:0a:bc:de:f1:23");
    // The prefix is 11 characters long and ends at the parenthesis, so the file name is pinned
    // while whatever stands inside the parentheses stays unchecked.
    EXPECT_EQ(begin->where.compare(0, 11, "Player.cpp("), 0);
    const TraceLine* status = PlayerTrace::find(lines, "Status: Opening stream...");
    ASSERT_NE(status, nullptr);
    EXPECT_NE(status->where.find(") Player::ConnectTaskHandler"), std::string::npos);
    ASSERT_NE(PlayerTrace::find(lines, "Player successful completion of connecting task handler"),
              nullptr);
    // Without a progress window the handlers ran directly.
    EXPECT_TRUE(steps_.empty());
}

// Each case blocks a different step, and the role makes sure that step is reached: RoleData tries
// to open a stream, while RoleCtrl has a device but no stream that could fail first.
TEST_F(PlayerConnect, AFailingStepLeavesThePlayerIdle) {
    StartCamera(CameraXml::Kroval);
    // Must outlive the loop: the port is free again once this object is destroyed, and the stream
    // case needs it taken during Connect.
    HeldPort held;
    struct Case {
        const char* name;
        // Qualified because testing::Test has a member function called Setup, which the plain name
        // would find inside a test body.
        std::function<void(tavrin::Setup&)> setup;
        const char* line;
    };
    const Case cases[] = {
        {"stream",
         [&](tavrin::Setup& s) {
             s.SetRole(RoleData);
             s.SetDestination(DestinationUnicastSpecific);
             s.SetSpecificPort(held.port());
         },
         "Player::ConnectTaskHandler stream open failed "},
        {"destination",
         [](tavrin::Setup& s) {
             s.SetRole(RoleCtrl);
             s.SetDestination(DestinationMulticast);
             s.SetMulticastIP("no address");
         },
         "Player::ConnectTaskHandler device set stream destination failed "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakePlayer();
        c.setup(player_->GetSetup());
        controller_.take();
        trace_.take();
        const PvResult r = player_->Connect(info_, nullptr);
        EXPECT_FALSE(r.IsOK());
        EXPECT_TRUE(idle());
        EXPECT_TRUE(player_->GetVendorName().IsEmpty());
        EXPECT_EQ(sent(), refreshes());
        const auto lines = trace_.take();
        const TraceLine* line = PlayerTrace::find(lines, c.line);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->level, PvLogLevelError);
        // find matched the prefix alone; here the rest must be the code string of the result
        // Connect returned, so trace and caller report the same error.
        EXPECT_EQ(line->message, c.line + r.GetCodeString().str());
    }

    // The device is gone by the time the player connects.
    MakePlayer();
    // info_ still describes the camera, so Connect gets past the null check and fails at the
    // device step.
    camera_.reset();
    trace_.take();
    const PvResult r = player_->Connect(info_, nullptr);
    EXPECT_FALSE(r.IsOK());
    EXPECT_TRUE(idle());
    const auto lines = trace_.take();
    const TraceLine* line =
        PlayerTrace::find(lines, "Player::ConnectTaskHandler device connect failed ");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->message,
              "Player::ConnectTaskHandler device connect failed " + r.GetCodeString().str());
}

TEST_F(PlayerConnect, NeitherInformationNorReaderIsRefused) {
    MakePlayer();
    WithProgress();
    // The refusal comes from the task handler, not from Connect itself: a progress window is still
    // opened, as the single title step checked below shows.
    EXPECT_EQ(player_->Connect(nullptr, nullptr).GetCode(), 16385u);
    EXPECT_TRUE(idle());
    EXPECT_EQ(sent(), refreshes());
    const auto lines = trace_.take();
    const TraceLine* line = PlayerTrace::find(
        lines, "Player::ConnectTaskHandler cannot connect with null device info or null "
               "configuration reader");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->level, PvLogLevelError);
    // The device operations without a device.
    EXPECT_EQ(player_->ChangeSource(1).GetCode(), 23u);
    EXPECT_EQ(player_->ChangeSourceTaskHandler(nullptr, 1).GetCode(), 23u);
    EXPECT_EQ(player_->SetAcquisitionMode(0).GetCode(), 23u);
    EXPECT_EQ(player_->SaveDeviceXML("unused.xml").GetCode(), 23u);
    EXPECT_EQ(player_->ApplyBufferOptions().GetCode(), 23u);
    EXPECT_TRUE(player_->BufferOptionsNeedApply());
    EXPECT_EQ(player_->GetDefaultGenICamXMLFilename(), "");
    EXPECT_FALSE(player_->IsLinkRecoveryEnabled());
    EXPECT_EQ(player_->GetStreamParameters(), nullptr);
    EXPECT_EQ(steps_, (std::vector<std::string>{"title Connection Progress task ConnectTask"}));
    // Nothing to do, and nothing dereferenced.
    player_->Play();
    player_->StopIfApplicable();
    player_->ForceStop();
    player_->Recover();
    player_->LinkDisconnected();
    player_->SaveCurrentImage();
    player_->ResetStreamingStatistics();
    player_->ClearSourceRefreshFlag();
    player_->ClearModeRefreshFlag();
    EXPECT_EQ(player_->GetCameraBridge(), nullptr);
}

TEST_F(PlayerConnect, FormatsAreDetectedFromTheDevice) {
    struct Case {
        const char* name;
        std::string xml;
        // kroval_on goes into the camera's register. The other three are expectations: the feature
        // is found, the box and decoder setting are on, the current format is a colour one.
        bool kroval_on, kroval, checked, colour;
    };
    // Each Bayer entry gets a pIsAvailable pointing to BayerOff, an added integer fixed at 0, so
    // it stays in the description but counts as unavailable. The last edit inserts that integer
    // and repeats the opening tag it replaces.
    const std::string hidden_bayer =
        edited_xml(CameraXml::Kroval, "player-no-bayer.xml",
                   {{"<EnumEntry Name=\"BayerBG8\" NameSpace=\"Standard\">",
                     "<EnumEntry Name=\"BayerBG8\" NameSpace=\"Standard\"><pIsAvailable>BayerOff"
                     "</pIsAvailable>"},
                    {"<EnumEntry Name=\"BayerGB8\" NameSpace=\"Standard\">",
                     "<EnumEntry Name=\"BayerGB8\" NameSpace=\"Standard\"><pIsAvailable>BayerOff"
                     "</pIsAvailable>"},
                    {"<EnumEntry Name=\"BayerGR8\" NameSpace=\"Standard\">",
                     "<EnumEntry Name=\"BayerGR8\" NameSpace=\"Standard\"><pIsAvailable>BayerOff"
                     "</pIsAvailable>"},
                    {"<EnumEntry Name=\"BayerRG8\" NameSpace=\"Standard\">",
                     "<EnumEntry Name=\"BayerRG8\" NameSpace=\"Standard\"><pIsAvailable>BayerOff"
                     "</pIsAvailable>"},
                    {"<Enumeration Name=\"PixelFormat\" NameSpace=\"Standard\">",
                     "<Integer Name=\"BayerOff\" NameSpace=\"Custom\"><Value>0</Value></Integer>\n"
                     "\t<Enumeration Name=\"PixelFormat\" NameSpace=\"Standard\">"}});
    // The camera starts in Mono8 and offers Bayer formats: the colour flag follows the format
    // it sends, not the ones it offers.
    const Case cases[] = {
        {"kroval off", camera_xml(CameraXml::Kroval), false, true, false, false},
        {"kroval on", camera_xml(CameraXml::Kroval), true, true, true, false},
        {"no kroval", camera_xml(CameraXml::Plain), true, false, false, false},
        {"bayer unavailable", hidden_bayer, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartCamera(c.xml);
        // The description without kroval also gets a 1 here, yet its box must end up off: the
        // register alone is not enough.
        camera_->write_register(kKrovalEnable, c.kroval_on ? 1 : 0);
        MakePlayer();
        // Both boxes start checked, so an unchecked one afterwards proves that Connect cleared it.
        kroval_box_.checked = true;
        tessoval_box_.checked = true;
        ASSERT_TRUE(player_->Connect(info_, nullptr).IsOK());
        EXPECT_EQ(player_->HasKroval(), c.kroval);
        EXPECT_FALSE(player_->HasTessoval());
        EXPECT_EQ(kroval_box_.checked, c.checked);
        EXPECT_FALSE(tessoval_box_.checked);
        const DecodeSettings s = player_->GetDisplayThread().GetDecodeSettings();
        EXPECT_EQ(s.krovalEnabled, c.checked);
        EXPECT_EQ(s.colour, c.colour);
        // A change of format is taken up at the next configuration (each Play).
        PvGenParameterArray* p = player_->GetDeviceParameters();
        // Colour first, then Mono8, so the flag is seen to go on and off again. With the entries
        // hidden BayerRG8 cannot be selected, so that case leaves at once.
        for (const char* format : {"BayerRG8", "Mono8"}) {
            if (c.xml == hidden_bayer)
                break;
            ASSERT_TRUE(p->SetEnumValue("PixelFormat", PvString(format)).IsOK()) << format;
            player_->GetDisplayThread().ConfigureDecoding();
            EXPECT_EQ(player_->GetDisplayThread().GetDecodeSettings().colour,
                      std::string(format) == "BayerRG8")
                << format;
        }
        // The player goes first so that it lets go of a camera that still exists.
        player_.reset();
        camera_.reset();
    }
}

TEST_F(PlayerConnect, SourceChangesRunOnlyWhenTheyChangeSomething) {
    StartCamera(CameraXml::Full);
    MakePlayer();
    ASSERT_TRUE(player_->Connect(info_, nullptr).IsOK());
    ASSERT_TRUE(player_->GetDeviceObject()->HasSourceSelector());
    ASSERT_EQ(player_->GetDeviceObject()->GetSource(), 0);
    ASSERT_EQ(player_->GetSources().size(), 2u);
    PvResult nested;
    // The callback runs after the title is noted and before the task starts, which puts the nested
    // call inside the outer ChangeSource(1). The call on the next line opens no window and so
    // never reaches it.
    WithProgress([&] { nested = player_->ChangeSource(0); });
    EXPECT_EQ(player_->ChangeSource(0).GetCode(), 1u);
    EXPECT_TRUE(steps_.empty());

    ASSERT_TRUE(player_->ChangeSource(1).IsOK());
    // A change asked for while one runs is not made.
    EXPECT_EQ(nested.GetCode(), 1u);
    EXPECT_FALSE(player_->IsSourceChangeBusy());
    EXPECT_EQ(player_->GetDeviceObject()->GetSource(), 1);
    // The whole list is compared, so order matters: the stream closes before the new source is
    // selected and reopens afterwards. The single title also shows that the nested call opened no
    // window.
    EXPECT_EQ(steps_, (std::vector<std::string>{
                          "title Source Change Progress task ChangeSourceTask",
                          "Stopping acquisition...", "Resetting stream destination...",
                          "Closing stream...", "Selecting new source...", "Re-opening stream...",
                          "Setting stream destination...", "Restarting display thread..."}));
    EXPECT_TRUE(player_->IsStreaming());
}

// The tasks run without a camera or a window, so the results are those of an unconnected player:
// two are refused, while disconnecting, loading and saving succeed.
TEST_F(PlayerConnect, TasksNameThemselvesAndKeepTheirResult) {
    MakePlayer();
    ConnectTask connect(player_.get(), nullptr, nullptr);
    DisconnectTask disconnect(player_.get());
    ChangeSourceTask change(player_.get(), 2);
    // The load and save tasks are given pointers to these objects, which therefore have to live
    // until the tasks have run.
    PvConfigurationReader reader;
    PvConfigurationWriter writer;
    PvStringList errors;
    LoadTask load(player_.get(), &reader, &errors);
    SaveTask save(player_.get(), &writer, &errors);
    const std::pair<Task*, const char*> tasks[] = {{&connect, "ConnectTask"},
                                                   {&disconnect, "DisconnectTask"},
                                                   {&change, "ChangeSourceTask"},
                                                   {&load, "LoadTask"},
                                                   {&save, "SaveTask"}};
    for (auto [task, name] : tasks) {
        EXPECT_STREQ(task->ClassName(), name);
        Task::Run(*task, nullptr);
    }
    EXPECT_EQ(connect.result.GetCode(), 16385u);
    EXPECT_TRUE(disconnect.result.IsOK());
    EXPECT_EQ(change.result.GetCode(), 23u);
    EXPECT_TRUE(load.result.IsOK());
    EXPECT_TRUE(save.result.IsOK());
    EXPECT_STREQ(player_->ClassName(), "Player");
}

} // namespace

namespace {

TEST_F(PlayerConnect, DestructionLetsGoOfTheCameraWithoutAProgressWindow) {
    StartCamera(CameraXml::Kroval);
    MakePlayer();
    WithProgress();
    ASSERT_TRUE(player_->Connect(info_, nullptr).IsOK());
    player_->Play();
    ASSERT_TRUE(player_->IsStreaming());
    steps_.clear();
    // The progress factory is still installed, and a window would at least have noted its title.
    // An empty list therefore means the destructor asked for none.
    player_.reset();
    EXPECT_TRUE(steps_.empty());
    // The control channel is free again.
    Connect();
    EXPECT_TRUE(device_->IsConnected());
}

TEST_F(PlayerConnect, OptionsTrackChangesAndBuffersApplyToTheOpenStream) {
    MakePlayer();
    EXPECT_FALSE(player_->HasChanged());
    // Image saving and the display thread feed the same HasChanged answer; the ResetChanged in
    // between shows that each can set it alone.
    player_->GetImageSaving().SetOneOutOf(3);
    EXPECT_TRUE(player_->HasChanged());
    player_->ResetChanged();
    EXPECT_FALSE(player_->HasChanged());
    player_->GetDisplayThread().SetTargetFPS(12);
    EXPECT_TRUE(player_->HasChanged());
    player_->ResetChanged();

    StartCamera(CameraXml::Kroval);
    ASSERT_TRUE(player_->Connect(info_, nullptr).IsOK());
    EXPECT_FALSE(player_->BufferOptionsNeedApply());
    player_->GetBufferOptions().SetBufferCount(4);
    EXPECT_TRUE(player_->BufferOptionsNeedApply());
    // While streaming: the stream goes on with the new buffers.
    ASSERT_TRUE(player_->IsStreaming());
    EXPECT_TRUE(player_->ApplyBufferOptions().IsOK());
    EXPECT_FALSE(player_->BufferOptionsNeedApply());
    EXPECT_TRUE(player_->IsStreaming());
    EXPECT_EQ(player_->GetStreamObject()->GetPipeline()->GetBufferCount(), 4u);
    EXPECT_NE(player_->GetStreamParameters(), nullptr);
    EXPECT_FALSE(player_->GetDefaultGenICamXMLFilename().IsEmpty());

    // A project's setup differs only from a connection's in what counts.
    PvConfigurationWriter writer;
    // RoleData differs from the player's own role, which opened a device as well as a stream. The
    // setup passes through text to get from a writer into a reader.
    tavrin::Setup other;
    other.SetRole(RoleData);
    other.Save(writer);
    PvString text;
    writer.SaveToString(text);
    PvConfigurationReader different;
    ASSERT_TRUE(different.LoadFromString(text).IsOK());
    EXPECT_TRUE(player_->IsSetupDifferent(different));
    PvConfigurationWriter same_writer;
    player_->GetSetup().Save(same_writer);
    same_writer.SaveToString(text);
    PvConfigurationReader same;
    ASSERT_TRUE(same.LoadFromString(text).IsOK());
    EXPECT_FALSE(player_->IsSetupDifferent(same));
    ASSERT_TRUE(player_->Disconnect().IsOK());
    // The reader that differed a moment ago no longer does: after Disconnect there is no
    // connection to differ from.
    EXPECT_FALSE(player_->IsSetupDifferent(different));
}

} // namespace
