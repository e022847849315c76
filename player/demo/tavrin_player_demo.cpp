// tavrin_player_demo [--out DIR]: the stream player's controller on simulated cameras in a
// private network namespace, driven as the main window drives it but through the headless
// controller: every connection role and stream destination on the "KR7" camera, a USB3 Vision
// camera, the second source of a two-source transmitter, the status text while Kroval lines are
// decoded, a project saved and restored into a new player, and a lost link that comes back.
// One line per step; the project ("project.pvcfg", the KR7 camera connected) and the
// preferences ("preferences.pvcfg") stay in DIR, by default "tavrin_player_demo_out" in the
// current directory.
// Exits 0 when every step worked, 77 without a private network, 1 otherwise.
#include "demo_environment.h"
#include "gigevision/coded_camera.h"
#include "gigevision/multi_source.h"
#include "platform/clock.h"
#include "platform/gige/fake_camera.h"
#include "tavrin/player.h"
#include "tavrin_headless/headless_controller.h"

#include <QCoreApplication>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace sim = platform::gige::testing;
using namespace tavrin;

namespace {

constexpr int kFrames = 20;
// Limits one wait, not a whole step: Link first waits up to 20 seconds for the recovery, then
// WaitFrames starts a new deadline for the frames after it.
constexpr std::uint64_t kStepTimeoutMs = 20000;
const char* const kMulticastIP = "239.192.1.1";
constexpr std::uint16_t kMulticastPort = 1042;
constexpr std::uint16_t kReceiverPort = 20304;
// The bootstrap register that names the application in control of a GigE Vision camera.
constexpr std::uint32_t kControlChannelPrivilege = 0x0A00;

// A failed step: what went wrong, for the one error line.
struct StepFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Ends the current step by throwing. Demo::Run catches the exception, prints it with the step's
// name and starts no further step.
void check(bool ok, const std::string& what) {
    if (!ok)
        throw StepFailed(what);
}

// The same for SDK results, with the result's code and description added to the message.
void check(const PvResult& r, const std::string& what) {
    if (!r.IsOK())
        throw StepFailed(what + ": " + r.GetCodeString().str() + " " + r.GetDescription().str());
}

class CheckBox : public ICheckBox {
public:
    bool IsWindowEnabled() const override { return true; }
    void SetCheck(bool on) override { checked = on; }
    bool checked = false;
};

// A player with the main window's two codec check boxes and its setup for one connection.
struct DemoPlayer {
    explicit DemoPlayer(HeadlessController& controller)
        : player(&controller, nullptr, &kroval, &tessoval) {}
    // Gives each player the same addresses and ports whatever its role, so that separately made
    // controllers and receivers agree on them. Call it before Connect, which works from this
    // setup.
    void Configure(std::int32_t role, std::int32_t destination) {
        Setup& setup = player.GetSetup();
        setup.SetRole(role);
        setup.SetDestination(destination);
        setup.SetUnicastIP("127.0.0.1");
        setup.SetUnicastPort(kReceiverPort);
        // The same port as the unicast one above: in ConnectUnicastOther the controller's "other"
        // destination and the receiver's "specific" port have to meet.
        setup.SetSpecificPort(kReceiverPort);
        setup.SetMulticastIP(kMulticastIP);
        setup.SetMulticastPort(kMulticastPort);
    }
    // Declared before `player`, which is given their addresses: the boxes are built before it and
    // destroyed after it.
    CheckBox kroval, tessoval;
    Player player;
};

// Runs the steps one after another against one KR7 camera that lives as long as this object. The
// early connection steps make and drop their own players. From Status on, a player is handed
// along: Status leaves kr7_player_, DeviceLine reads it, Project saves it and replaces it with
// restored_, and Link breaks and recovers that one's connection. A step therefore cannot be moved
// ahead of the one that leaves its player.
class Demo {
public:
    // The handler keeps `this`, so the object must stay at its address while controller_ can still
    // deliver messages.
    explicit Demo(fs::path out) : out_(std::move(out)) {
        controller_.SetHandler([this](std::uint32_t message, std::intptr_t, std::intptr_t) {
            // Until Link chooses a player, link messages are dropped, so the connects and
            // disconnects of the earlier steps cannot change the counters that Link checks.
            if (linked_ == nullptr)
                return;
            if (message == WM_LINK_LOST) {
                // The player is called before the counter goes up, here and for the recovery: a
                // raised count means that the player has already handled the message.
                linked_->LinkDisconnected();
                ++links_lost_;
            } else if (message == WM_LINK_RESTORED) {
                linked_->Recover();
                ++links_restored_;
            }
        });
    }

    // Runs the steps in order; false after the first that fails.
    bool Run() {
        const std::vector<std::pair<const char*, std::function<std::string()>>> steps = {
            {"connect ctrldata unicastauto", [this] { return ConnectCtrlData(); }},
            {"connect ctrl unicastother + data unicastspecific",
             [this] { return ConnectUnicastOther(); }},
            {"connect ctrl multicast + data multicast", [this] { return ConnectMulticast(); }},
            {"connect monitor", [this] { return ConnectMonitor(); }},
            {"connect u3v", [this] { return ConnectU3V(); }},
            {"source 1", [this] { return SourceOne(); }},
            {"status", [this] { return Status(); }},
            {"device", [this] { return DeviceLine(); }},
            {"project", [this] { return Project(); }},
            {"link", [this] { return Link(); }},
        };
        // Stops at the first failure, since later steps use the players that earlier ones leave
        // without checking the pointers for null.
        for (const auto& [name, step] : steps) {
            try {
                const std::string line = step();
                std::printf("%s: %s\n", name, line.c_str());
                // Flushed per step so that finished steps are visible during a long wait and come
                // before a later error line, even when stdout is a pipe.
                std::fflush(stdout);
                ++ok_;
            } catch (const std::exception& e) { // a failed check, or anything a step throws
                std::fprintf(stderr, "tavrin_player_demo: step \"%s\" failed: %s\n", name,
                             e.what());
                return false;
            }
        }
        return true;
    }
    int StepsOk() const { return ok_; }

private:
    // Takes an IP address for the network cameras and a device name for the USB3 one. A failed
    // search throws, so callers get a result without testing for it. They do not free it.
    const PvDeviceInfo* Find(const std::string& id) {
        const PvDeviceInfo* info = nullptr;
        system_.SetDetectionTimeout(300);
        check(system_.FindDevice(PvString(id), &info), "finding " + id);
        return info;
    }

    // Returns a connected player or throws, in which case the unique_ptr destroys the half-made
    // one. ConnectMonitor does not use it, because it leaves the result of Player::Connect
    // unchecked.
    std::unique_ptr<DemoPlayer> Connect(const PvDeviceInfo* info, std::int32_t role,
                                        std::int32_t destination) {
        auto p = std::make_unique<DemoPlayer>(controller_);
        p->Configure(role, destination);
        check(p->player.Connect(info, nullptr), "connecting");
        return p;
    }

    // Gives 0 when the player has no stream parameters or the counter cannot be read. Such a
    // receiver makes no progress in WaitFrames, which then ends by its deadline.
    static std::int64_t Blocks(Player& player) {
        std::int64_t blocks = 0;
        if (PvGenParameterArray* params = player.GetStreamParameters())
            params->GetIntegerValue("BlockCount", blocks);
        return blocks;
    }

    // Lets the controller's loop run until every receiver has `frames` more blocks.
    int WaitFrames(const std::vector<Player*>& receivers, int frames) {
        // The counters may already stand above zero, so progress is measured from these starting
        // values.
        std::vector<std::int64_t> start;
        for (Player* r : receivers)
            start.push_back(Blocks(*r));
        platform::clock::Deadline deadline(kStepTimeoutMs);
        int least = 0;
        controller_.RunUntil([&] {
            // Starting at `frames` caps the result. With 20 wanted and two receivers 25 and 12
            // blocks further, the minimum goes 20, 20, 12 and the loop runs on until the slower
            // one has its 20. A successful wait thus returns exactly `frames`.
            least = frames;
            for (std::size_t i = 0; i < receivers.size(); ++i)
                least = std::min<int>(least, static_cast<int>(Blocks(*receivers[i]) - start[i]));
            return least >= frames || deadline.expired();
        });
        // The loop also ends when the deadline has passed; this check tells the two endings apart.
        // Frames that are complete at that very moment still count as success.
        check(least >= frames, "receiving " + std::to_string(frames) + " frames (got " +
                                   std::to_string(least) + ")");
        return least;
    }

    // `controller` starts and stops the camera while `receivers` are the players whose blocks
    // count. They are the same player for a combined role and different ones when control and data
    // are split. The list must not be empty, as its first entry has to be streaming before Play.
    int Stream(Player& controller, const std::vector<Player*>& receivers) {
        check(receivers.front()->IsStreaming(), "streaming");
        controller.Play();
        const int frames = WaitFrames(receivers, kFrames);
        controller.StopIfApplicable();
        return frames;
    }

    std::string ConnectCtrlData() {
        auto p = Connect(Find(kr7_.options().address), RoleCtrlData, DestinationUnicastAuto);
        check(p->player.GetDeviceObject() != nullptr && p->player.IsStreamOpen(),
              "device and stream");
        const int frames = Stream(p->player, {&p->player});
        p->player.Disconnect();
        return std::to_string(frames) + " frames";
    }

    std::string ConnectUnicastOther() {
        const PvDeviceInfo* info = Find(kr7_.options().address);
        // The receiver connects before the controller and disconnects after it, so its port is
        // open for the whole time the controller has the camera send there.
        auto receiver = Connect(info, RoleData, DestinationUnicastSpecific);
        // The two roles split one connection: this player has a stream but no device, the
        // controller below a device but no stream.
        check(receiver->player.GetDeviceObject() == nullptr, "receiver without device");
        auto ctrl = Connect(info, RoleCtrl, DestinationUnicastOther);
        check(!ctrl->player.IsStreamOpen(), "controller without stream");
        const int frames = Stream(ctrl->player, {&receiver->player});
        ctrl->player.Disconnect();
        receiver->player.Disconnect();
        return std::to_string(frames) + " frames";
    }

    std::string ConnectMulticast() {
        const PvDeviceInfo* info = Find(kr7_.options().address);
        auto first = Connect(info, RoleData, DestinationMulticast);
        auto second = Connect(info, RoleData, DestinationMulticast);
        auto ctrl = Connect(info, RoleCtrl, DestinationMulticast);
        // WaitFrames goes by the slower receiver, so both must get all 20 frames from the group;
        // one receiver taking everything would fail the step.
        const int frames = Stream(ctrl->player, {&first->player, &second->player});
        ctrl->player.Disconnect();
        first->player.Disconnect();
        second->player.Disconnect();
        return std::to_string(frames) + " frames on 2 receivers";
    }

    std::string ConnectMonitor() {
        auto p = std::make_unique<DemoPlayer>(controller_);
        p->Configure(RoleMonitor, DestinationUnicastAuto);
        // The result is left unchecked on purpose of the step: what counts is the state
        // afterwards, with neither a device nor a stream open.
        p->player.Connect(Find(kr7_.options().address), nullptr);
        check(p->player.GetDeviceObject() == nullptr && !p->player.IsStreamOpen(),
              "a monitor opens nothing");
        return "nothing opened";
    }

    std::string ConnectU3V() {
        // This device can be found because main() turned on one simulated USB3 camera before it
        // made the Demo.
        auto p = Connect(Find("VZSIM-U3V-1"), RoleCtrlData, DestinationUnicastAuto);
        const int frames = Stream(p->player, {&p->player});
        p->player.Disconnect();
        return std::to_string(frames) + " frames";
    }

    std::string SourceOne() {
        // The address has to exist on the loopback interface before the transmitter can start on
        // it.
        check(sim::add_loopback_address(transmitter_options().address), "a second address");
        // Declared before the player, so the transmitter outlives it when the step ends, also when
        // a failed check throws.
        simulators::gigevision::MultiSourceTransmitter transmitter(transmitter_options());
        check(transmitter.running(), "starting the transmitter");
        auto p = Connect(Find(transmitter_options().address), RoleCtrlData, DestinationUnicastAuto);
        check(p->player.ChangeSource(1), "changing to source 1");
        check(p->player.GetDeviceObject()->GetSource() == 1, "source 1 selected");
        const int frames = Stream(p->player, {&p->player});
        // The player's block count does not say which source the blocks came from; the
        // transmitter's own count for source 1 does.
        check(transmitter.frames_sent(1) > 0, "source 1 sending");
        p->player.Disconnect();
        return std::to_string(frames) + " frames";
    }

    // One place for the options, so that the added address, the transmitter and the search use the
    // same one.
    static simulators::gigevision::MultiSourceOptions transmitter_options() {
        simulators::gigevision::MultiSourceOptions options;
        options.address = "127.0.0.2";
        return options;
    }

    // The KR7 camera from here on: streams decoded Kroval lines into one player that stays.
    std::string Status() {
        // Kept in a member rather than a local because DeviceLine and Project go on with this
        // connection.
        kr7_player_ = Connect(Find(kr7_.options().address), RoleCtrlData, DestinationUnicastAuto);
        Player& p = kr7_player_->player;
        check(p.HasKroval(), "Kroval detected");
        PvGenParameterArray* params = p.GetDeviceParameters();
        // A camera that offers 8-bit Bayer formats is decoded as colour: let it send colour
        // lines.
        if (p.GetDisplayThread().GetDecodeSettings().colour)
            check(params->SetEnumValue("PixelFormat", PvString("BayerRG8")), "colour lines");
        // What the main window's check box does.
        check(params->SetBooleanValue("Kroval_Enable", true), "Kroval on");
        p.Play();
        // Long enough for the bandwidth and the decode-time figures to be measured.
        WaitFrames({&p}, 6 * kFrames);
        check(p.GetDisplayThread().GetDecodedCount() > 0, "decoding Kroval lines");
        PvString text;
        bool recording = false;
        // Read before the stream is stopped, so the text describes a running stream.
        p.PlayerStatusText(text, recording);
        p.StopIfApplicable();
        // Splits the text at each "\n". Where lines end in "\r\n" the "\r" stays at the end of
        // `line`, and is cut off so that it does not get into the step's output.
        std::istringstream lines(text.str());
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // rfind with position 0 can match at the start of the line alone, so "Kroval: "
            // further along in another line is not taken.
            if (line.rfind("Kroval: ", 0) == 0)
                return line;
        }
        throw StepFailed("no \"Kroval: \" line in the status text");
    }

    std::string DeviceLine() {
        const std::string mac = kr7_player_->player.GetMACAddress().str();
        check(!mac.empty() && mac != "N/A", "the device's MAC address");
        return mac;
    }

    std::string Project() {
        Player& p = kr7_player_->player;
        // Both files come from the same connected player and differ in the last argument alone, so
        // CheckFiles can tell what that flag adds or leaves out.
        WriteFile(p, out_ / "project.pvcfg", true);
        WriteFile(p, out_ / "preferences.pvcfg", false);
        CheckFiles();
        // A GigE Vision camera gives control to one application at a time, so the saved player has
        // to let go before the restored one can connect to the same camera.
        p.Disconnect();
        kr7_player_.reset();

        restored_ = std::make_unique<DemoPlayer>(controller_);
        PvConfigurationReader reader;
        check(reader.Load((out_ / "project.pvcfg").string()), "loading the project");
        PvStringList errors;
        // The new player gets neither Configure nor Connect from here: its role, destination and
        // device have to come from the file, which the checks below rely on.
        check(restored_->player.OpenConfig(reader, errors, true), "restoring the project");
        Player& r = restored_->player;
        check(r.GetDeviceObject() != nullptr && r.GetDeviceObject()->IsConnected(),
              "the project's device connected");
        check(r.GetModelName().str().find("KR7") != std::string::npos, "the KR7 camera");
        bool kroval = false;
        // Status switched this on before the project was saved, so it must read true here. A
        // failed read fails the check as well.
        check(r.GetDeviceParameters()->GetBooleanValue("Kroval_Enable", kroval).IsOK() && kroval,
              "the project's camera settings");
        return "restored into a new player";
    }

    // The main window's entries around the player's, as its save commands write them.
    void WriteFile(Player& p, const fs::path& path, bool project) {
        PvConfigurationWriter writer;
        // These three entries are stored before the player adds its own, and CheckFiles expects
        // them in this order at the front of its list.
        writer.Store(PvString("1"), PvString("tavrinconfig"));
        // The values come from device objects that this demo does not connect, so they are the
        // defaults and not the KR7 connection's settings.
        writer.Store(gev_defaults_.GetCommunicationParameters(), PvString("gevcommunication"));
        writer.Store(u3v_defaults_.GetCommunicationParameters(), PvString("u3vcommunication"));
        PvStringList errors;
        check(p.SaveConfig(writer, errors, project), "saving " + path.filename().string());
        check(writer.Save(path.string()), "writing " + path.string());
    }

    void CheckFiles() {
        const std::string project = ReadText(out_ / "project.pvcfg");
        const std::string prefs = ReadText(out_ / "preferences.pvcfg");
        std::size_t at = 0;
        for (const char* entry :
             {"name=\"tavrinconfig\"", "name=\"gevcommunication\"", "name=\"u3vcommunication\"",
              "name=\"setupversion\"", "name=\"displayoptions\"", "<device ", "<model>VZ-KR7",
              "<stream "}) {
            // Each search starts where the last entry was found, which checks order as well as
            // presence: a "setupversion" standing only before "gevcommunication" would not be
            // found. A missing entry throws in the next line, so npos is not used as a start.
            at = project.find(entry, at);
            check(at != std::string::npos, std::string("project.pvcfg: ") + entry + " in order");
        }
        // Requiring "displayoptions" matters beside the three absences: an empty or unreadable
        // file would satisfy those on its own.
        check(prefs.find("name=\"displayoptions\"") != std::string::npos &&
                  prefs.find("<device") == std::string::npos &&
                  prefs.find("<stream") == std::string::npos &&
                  prefs.find("activesource") == std::string::npos,
              "preferences.pvcfg without device and source");
    }

    // A file that cannot be opened gives an empty string, not an error; CheckFiles then fails on
    // the first entry it looks for.
    static std::string ReadText(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string Link() {
        Player& r = restored_->player;
        // Has to be on before the link breaks, or the player would not take the camera back by
        // itself.
        check(r.GetCommunicationParameters()->SetBooleanValue("LinkRecoveryEnabled", true),
              "link recovery on");
        // Set before the register is written, so that the handler passes on and counts the very
        // first message.
        linked_ = &r;
        // The camera lets go of its controller, as one does when it restarts: the player's next
        // heartbeat finds control of it lost, and link recovery takes it back.
        kr7_.fake().write_register(kControlChannelPrivilege, 0);
        platform::clock::Deadline deadline(kStepTimeoutMs);
        // Waits for both the message and a running stream, because the Stream call below fails if
        // the player is not streaming yet.
        controller_.RunUntil(
            [&] { return (links_restored_ > 0 && r.IsStreaming()) || deadline.expired(); });
        // Exactly one loss and one recovery are expected; a link that drops again while recovering
        // fails the step.
        check(links_lost_ == 1, "the link lost");
        check(links_restored_ == 1 && !r.GetDeviceObject()->IsLinkDisconnected() && r.IsStreaming(),
              "the link recovered");
        // WaitFrames takes new starting counts here, so blocks from before the loss do not add to
        // the 20.
        const int frames = Stream(r, {&r});
        // Cleared before Disconnect, so that a link message arriving during or after it no longer
        // reaches the player.
        linked_ = nullptr;
        r.Disconnect();
        return "lost and recovered, " + std::to_string(frames) + " frames after";
    }

    fs::path out_;
    // Built by a lambda because the options must be complete when the camera is constructed. As
    // the first of the simulated and SDK members it is also destroyed after the players that
    // connect to it.
    simulators::gigevision::CodedCamera kr7_{[] {
        simulators::gigevision::CodedCameraOptions options;
        options.window_w = 1024;
        return options;
    }()};
    PvSystem system_;
    HeadlessController controller_;
    PvDeviceGEV gev_defaults_;
    PvDeviceU3V u3v_defaults_;
    // Declared after the camera, system_ and controller_ and so destroyed before them: when a step
    // fails with a player still connected, what the player uses is still there.
    std::unique_ptr<DemoPlayer> kr7_player_, restored_;
    Player* linked_ = nullptr; // the player the link messages are for
    int links_lost_ = 0, links_restored_ = 0;
    int ok_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    fs::path out = "tavrin_player_demo_out";
    // Comes before the Qt application, the simulated cameras and the folder, because the network
    // namespace must be entered before a thread starts. A result of 0 or more is an exit code,
    // with 0 for the printed usage; -1 goes on.
    const int early = tavrin_demo::Start("tavrin_player_demo", argc, argv, out);
    if (early >= 0)
        return early;
    sim::enable_simulated_usb3(1);
    QCoreApplication app(argc, argv);
    // Done before the Demo starts, so a folder that cannot be made ends the run at once instead of
    // nine steps later in Project.
    if (!tavrin_demo::MakeOutFolder("tavrin_player_demo", out))
        return 1;
    int ok = 0;
    bool all = false;
    {
        // The inner block ends the Demo, with its players and camera, before the closing line is
        // printed and while `app` still exists. The results are copied out for that reason.
        Demo demo(out);
        all = demo.Run();
        ok = demo.StepsOk();
    }
    // Run has already printed the failed step and its reason, so nothing is added here.
    if (!all)
        return 1;
    std::printf("tavrin_player_demo: %d steps ok\n", ok);
    return 0;
}
