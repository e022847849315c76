// Every model's plug-in on its own simulated camera, walked through the device-access interface
// as a program walks it: every mode property reads a value that one of its items has (the
// camera dialog shows a value by its item), and every command the tree offers finishes with a
// status that is no failure, at 9600 baud and at the rate camtest raises to, within what its Part
// has it wait for on the camera's own times, and leaves the camera answering at that rate, on the
// virtual clock.
#include "model_testing/model_plugin_test.h"
#include "platform/clock.h"
#include "platform/temp_dir.h"
#include "simulators/ecam_models.h"
#include "simulators/mcam_models.h"
#include "simulators/nibblecam.h"
#include "simulators/textcam.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

enum class Link { e, m, nibble, text };

struct Model {
    std::string stem;
    Link link;
    bool raised = false; // walked at the rate camtest raises to, not at the open's 9600
};

void PrintTo(const Model& m, std::ostream* os) {
    *os << m.stem << (m.raised ? " at camtest's rate" : " at 9600 baud");
}

std::vector<Model> every_model() {
    std::vector<Model> out;
    for (const auto* m : simulators::ecam_models::all_models())
        out.push_back({m->name, Link::e});
    for (const auto* m : simulators::mcam::all_models())
        out.push_back({m->name, Link::m});
    for (const auto* m : simulators::nibblecam::all_models())
        out.push_back({m->name, Link::nibble});
    for (const auto* m : simulators::textcam::all_models())
        out.push_back({m->name, Link::text});
    return out;
}

// The models of the register links, whose rate camtest raises; the nibble and text links run at
// 9600 only.
std::vector<Model> raised_models() {
    std::vector<Model> out;
    for (Model m : every_model())
        if (m.link == Link::e || m.link == Link::m) {
            m.raised = true;
            out.push_back(m);
        }
    return out;
}

std::string model_name(const ::testing::TestParamInfo<Model>& info) {
    return info.param.stem;
}

struct Node {
    std::string path;
    PropertyToken token;
    int32_t type;
    uint16_t flags;
    std::vector<int32_t> items; // a mode's item values, in order
};

class EveryModel : public model_testing::ModelPluginTest,
                   public ::testing::WithParamInterface<Model> {
protected:
    void SetUp() override {
        // What a command writes (the cooler's measurement file) goes into this test's folder.
        setenv("XDG_DATA_HOME", (home.path / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home.path / "config").c_str(), 1);
        const Model& m = GetParam();
        switch (m.link) {
        case Link::e:
            ASSERT_NO_FATAL_FAILURE(load(m.stem));
            break;
        case Link::m:
            simulators::mcam::register_model_camera(*simulators::mcam::find_model(m.stem));
            ASSERT_NO_FATAL_FAILURE(load_plugin(m.stem, true));
            break;
        case Link::nibble:
            simulators::nibblecam::register_model_camera(
                *simulators::nibblecam::find_model(m.stem));
            ASSERT_NO_FATAL_FAILURE(load_plugin(m.stem));
            break;
        case Link::text:
            simulators::textcam::register_model_camera(*simulators::textcam::find_model(m.stem));
            ASSERT_NO_FATAL_FAILURE(load_plugin(m.stem));
            break;
        }
        ASSERT_NO_FATAL_FAILURE(open());
        collect(api.vzDevice_GetRoot(0), "");
        ASSERT_FALSE(nodes.empty());
    }

    // The properties below `parent` in tree order; groups are walked into, a property's own
    // children (items, limits, events) are not.
    void collect(PropertyToken parent, const std::string& prefix) {
        for (PropertyToken t = api.vzProperty_Select(0, parent, 0); t != 0;
             t = api.vzProperty_Select(0, parent, t)) {
            Node n{prefix + api.vzProperty_GetName(0, t),
                   t,
                   api.vzProperty_GetType(0, t),
                   api.vzProperty_GetFlags(0, t),
                   {}};
            if (n.type == VZ_STRUCT || n.type == VZ_ARRAY) {
                groups.push_back(n.path + ".");
                collect(t, n.path + ".");
                continue;
            }
            if (n.type == VZ_MODE)
                for (PropertyToken c = api.vzProperty_Select(0, t, 0); c != 0;
                     c = api.vzProperty_Select(0, t, c))
                    if (api.vzProperty_GetType(0, c) == VZ_INT) {
                        VZValue item{};
                        api.vzDevice_GetProperty(0, c, &item);
                        n.items.push_back(item.value.i);
                    }
            nodes.push_back(std::move(n));
        }
    }

    // Every command of the tree, hidden ones too (a program reaches those by name): the records
    // in token order, each named by the path that finds it.
    std::vector<Node> every_command() {
        std::vector<PropertyToken> hidden_groups, commands;
        for (PropertyToken t = 1; api.vzProperty_GetType(0, t) != VZ_INVALID; ++t) {
            const int32_t type = api.vzProperty_GetType(0, t);
            if (type == VZ_COMMAND)
                commands.push_back(t);
            else if (type == VZ_STRUCT && (api.vzProperty_GetFlags(0, t) & VZ_FLAG_HIDDEN) != 0)
                hidden_groups.push_back(t);
        }
        std::vector<std::string> prefixes{""};
        prefixes.insert(prefixes.end(), groups.begin(), groups.end());
        // A hidden group lies below a known one (in token order, its parent comes first).
        for (PropertyToken g : hidden_groups)
            if (const auto path = path_of(g, prefixes))
                prefixes.push_back(*path + ".");
        std::vector<Node> out;
        for (PropertyToken t : commands)
            out.push_back({path_of(t, prefixes).value_or(api.vzProperty_GetName(0, t)),
                           t,
                           VZ_COMMAND,
                           api.vzProperty_GetFlags(0, t),
                           {}});
        return out;
    }

    std::optional<std::string> path_of(PropertyToken t, const std::vector<std::string>& prefixes) {
        for (const std::string& prefix : prefixes) {
            const std::string path = prefix + api.vzProperty_GetName(0, t);
            if (api.vzProperty_ParseName(0, path.c_str()) == t)
                return path;
        }
        return std::nullopt;
    }

    platform::testing::TempDir home{"model-walk"};
    std::vector<Node> nodes;
    std::vector<std::string> groups; // the visible groups' paths, each ending in a point
};

TEST_P(EveryModel, ModesReadAValueOfTheirItems) {
    int modes = 0;
    for (const Node& n : nodes) {
        if (n.type != VZ_MODE || (n.flags & VZ_FLAG_WRITE_ONLY) != 0)
            continue;
        VZValue v{};
        const StatusCode s = api.vzDevice_GetProperty(0, n.token, &v);
        if (s < 0)
            continue; // not offered by this firmware: the dialog disables it
        ++modes;
        EXPECT_NE(std::find(n.items.begin(), n.items.end(), v.value.i), n.items.end())
            << n.path << " reads " << v.value.i;
    }
    EXPECT_GT(modes, 0);
}

// Settings that switch on commands that are off at power-up, as a user makes them first.
const struct {
    const char* command;
    const char* setting;
    const char* value;
} kSwitchedOnBy[] = {
    {"Trigger.SWTrigger", "Trigger.Source", "Interface Trigger"},
    {"LUT0.Max", "LUT.EnRegionLUT", "1"},
    {"LUT1.Max", "LUT.EnRegionLUT", "1"},
    {"ResetCounter.OnNextTriggerRTC", "ResetCounter.Dual", "1"},
    {"AutoIris.Once", "AutoIris.Enable", "1"},
};

// The correction's reference steps wait for a picture of the right brightness (the camera's
// average grey value): the black reference under a dark scene, the grey one under a lit one.
// The candidates cover the windows of every variant.
const struct {
    const char* validation;
    const char* step;
    uint32_t averages[2];
} kReferences[] = {
    {"Correction.ValidationBlack", "Correction.SetBlackRef", {80, 300}},
    {"Correction.ValidationGrey", "Correction.SetGreyRef", {700, 3000}},
};

// Commands that send nothing: the image switches' LUT placeholders have no register (length 0),
// and the interface refuses to write one.
const char* const kNothingToSend[] = {"LUT_0.Data", "LUT_1.Data", "LUT_2.Data"};

// A user's next click comes seconds after the last one: by then a camera that stores its
// settings (and goes quiet for a while, which its command does not wait for) answers again.
constexpr uint64_t kUserPaceMs = 2000;

// A command read with this status is not offered by the camera's firmware.
constexpr StatusCode kNotOffered = -1000;

// What a command waits for on its camera, as its Part has it.
struct Wait {
    // Restarts of the camera that the command waits out by greeting it until it answers: each
    // the camera's quiet time, then one greeting that went unanswered (a ping waits 2000 ms) and
    // the handler's pause before the next.
    int restarts = 0;
    // The camera's busy times that the command's polls wait out (the simulated cameras' times,
    // from their tree files).
    uint64_t busy_ms = 0;
    // The Part's own pauses, and the link's time-outs that end a read on a quiet line.
    uint64_t pause_ms = 0;
    // Switches of camera and port to another rate (on the 32-bit link each waits 100 ms).
    int rate_changes = 0;
};

constexpr uint64_t kGreetingMs = 2000 + 10;
constexpr uint64_t kMRateSettleMs = 100;
// Poll steps, handshakes and greeting pauses that the waits above leave out.
constexpr uint64_t kMarginMs = 50;

// The simulated EEPROM of the nibble link reports busy for two polls after each byte written,
// and the link polls once a millisecond.
constexpr uint64_t kEepromByteMs = 2;
// The text link ends its reads of the camera's output on a quiet line: up to three reads of the
// prompt (200 ms each) and three of a line (50 ms each) in one command.
constexpr uint64_t kTextLineWaitsMs = 3 * 200 + 3 * 50;

struct Waits {
    std::vector<const char*> commands;
    std::vector<const char*> models; // beginnings of the models' stems; "" every model
    Wait wait;
};

// The commands that wait; the first row that names a command and the model holds. Every other
// command waits for nothing.
const Waits kWaits[] = {
    // Storing: the later families ping the camera until it answers; the E generation, Zarn-K5 and
    // Norrel-C8X write the command and return.
    {{"StoreDefaults"},
     {"zarn_k5", "norrel_n7x", "kestov_n7", "norrel_c9x", "norrel_c8x", "brenn"},
     {}},
    {{"StoreDefaults"}, {"tesk_", "kestov_k5", "wixa_k5", "quorv_"}, {.restarts = 1}},
    // The classic models copy the register table, five RAM banks and the DAC words to the EEPROM.
    {{"StoreDefaults"},
     {"norrel_n7_", "norrel_c9_"},
     {.busy_ms = (26 + 5 * 16 + 4) * kEepromByteMs}},
    {{"StoreDefaults"}, {"norrel_b3"}, {.pause_ms = kTextLineWaitsMs}},
    // Resets. Lumovo's factory reset initialises its pre-processing afterwards: a main reset and a
    // store of each of the 16 slots (the camera's busy bits: 40 ms each), and a reset.
    {{"FactoryReset"}, {"norrel_n7x_r6_g3"}, {.restarts = 2, .busy_ms = 17 * 40}},
    // Norrel-C8X pings once and goes on whatever the answer.
    {{"Reset", "FactoryReset"}, {"norrel_c8x_g1"}, {.pause_ms = 2000}},
    // The classic reset waits twice for the camera's AutoLoad bit, each up to five polls 200 ms
    // apart; the factory reset first copies 511 EEPROM bytes, the ADC offsets and the DAC words.
    {{"Reset"}, {"norrel_n7_", "norrel_c9_"}, {.pause_ms = 2 * 5 * 200}},
    {{"FactoryReset"},
     {"norrel_n7_", "norrel_c9_"},
     {.busy_ms = (511 + 4 + 4) * kEepromByteMs, .pause_ms = 2 * 5 * 200}},
    {{"Reset", "FactoryReset"}, {"norrel_b3"}, {.pause_ms = kTextLineWaitsMs}},
    {{"Reset", "FactoryReset"}, {""}, {.restarts = 1}},
    // The board reset: 9600 baud there and back around the restart, a second's pause after it in
    // the Tesk-W5 and Tesk-N7X series and the E generation's representative set; the mixed set
    // (Kestov-N7-g3) keeps the rate.
    {{"BoardReset"}, {"kestov_n7_g3"}, {.restarts = 1}},
    {{"BoardReset"},
     {"tesk_w5", "tesk_n7x", "norrel_n7x_g5", "norrel_n7x_g8", "norrel_n7x_f2_g8"},
     {.restarts = 1, .pause_ms = 1000, .rate_changes = 2}},
    {{"BoardReset"}, {""}, {.restarts = 1, .rate_changes = 2}},
    // Quorv's correction commands: the camera answers nothing while it works, then the line is
    // drained until it is quiet (50 ms).
    {{"Correction.Calculate", "Correction.SaveToFlash", "Correction.LoadFromFlash"},
     {"quorv_"},
     {.restarts = 1, .pause_ms = 50}},
    // Commands whose busy bits the handler polls until the camera clears them.
    {{"Correction.SetBlackRef", "Correction.SetGreyRef", "Correction.Calculate",
      "Correction.SaveToFlash", "Correction.LoadFromFlash", "ColCorrection.Calculate",
      "ColCorrection.SaveToFlash", "ColCorrection.LoadFromFlash", "BadPixelCorrection.Calculate",
      "BadPixelCorrection.SaveToFlash", "BadPixelCorrection.LoadFromFlash"},
     {""},
     {.busy_ms = 200}},
    {{"TestImage.CaptureImage", "TestImage.SaveToFlash", "TestImage.LoadFromFlash",
      "RegisterUpdate.Update", "LM.SaveToFlash", "LM.LoadFromFlash", "LM.MainReset",
      "LMImages.SaveToFlash"},
     {""},
     {.busy_ms = 40}},
    // Capture, then store; all three stored images loaded; the main reset, 16 stores, a reset.
    {{"LMImages.CaptureImage"}, {""}, {.busy_ms = 2 * 40}},
    {{"LMImages.LoadFromFlash"}, {""}, {.busy_ms = 3 * 40}},
    {{"LM.Init"}, {""}, {.restarts = 1, .busy_ms = 17 * 40}},
    // A LUT of 1024 entries (512 in some types) into the second EEPROM, byte by byte.
    {{"LUT.SaveEeprom"}, {"norrel_n7_", "norrel_c9_"}, {.busy_ms = 1024 * kEepromByteMs}},
};

bool names(const std::vector<const char*>& list, const std::string& text, bool beginning) {
    return std::any_of(list.begin(), list.end(), [&](const char* item) {
        return beginning ? text.rfind(item, 0) == 0 : text == item;
    });
}

Wait wait_of(const std::string& stem, const std::string& command) {
    for (const Waits& w : kWaits)
        if (names(w.commands, command, false) && names(w.models, stem, true))
            return w.wait;
    return {};
}

// The quiet time of the model's camera after a restart.
uint64_t quiet_ms(const Model& m) {
    if (m.link == Link::e)
        return simulators::ecam_models::find_model(m.stem)->reboot_ms;
    if (m.link == Link::m)
        return simulators::mcam::find_model(m.stem)->reboot_ms;
    return 0;
}

// The longest a command may take on the model's camera at the rate walked.
uint64_t bound_ms(const Model& m, const std::string& command) {
    const Wait w = wait_of(m.stem, command);
    const uint64_t rate_change = m.link == Link::m && m.raised ? kMRateSettleMs : 0;
    return static_cast<uint64_t>(w.restarts) * (quiet_ms(m) + kGreetingMs) + w.busy_ms +
           w.pause_ms + static_cast<uint64_t>(w.rate_changes) * rate_change + kMarginMs;
}

// camtest raises the rate once the camera is open: the first of these that the port and the
// camera both offer.
constexpr int kCamtestRates[] = {1500000, 921600, 460800, 230400, 115200, 57600};

class EveryModelCommands : public EveryModel {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EveryModel::SetUp());
        rate = 9600;
        if (!GetParam().raised)
            return;
        for (int r : kCamtestRates) {
            if (api.vzIsBaudRateSupported(0, r) == 1) {
                ASSERT_EQ(api.vzSetBaudRate(0, r), 0) << r;
                rate = r;
                return;
            }
        }
        FAIL() << "camtest would not raise the rate";
    }

    // The camera answers a read on the same link at the walk's rate: a register that the
    // plug-in never caches, so that the request goes out.
    void expect_link_answers(const char* after) {
        int now = 0;
        ASSERT_EQ(api.vzGetBaudRate(0, &now), 0);
        EXPECT_EQ(now, rate) << "after " << after;
        uint8_t data[4] = {};
        StatusCode s = 0;
        switch (GetParam().link) {
        case Link::e:
            s = api.vzRead(0, 0x2000, data, 1); // beyond the register cache
            break;
        case Link::m:
            s = api.vzRead2(0, 0x10000000, data, 4); // the identity block
            break;
        case Link::nibble:
            s = api.vzRead(0, 0xA001, data, 1); // a register window the link does not cache
            break;
        case Link::text:
            s = api.vzRead(0, 0x1100, data, 2); // EEPROM word 0x80, past the cached ones
            break;
        }
        EXPECT_EQ(s, 0) << "a read after " << after;
    }

    // Runs a command as the dialog's button does; false when it answered "inactive".
    bool run(const char* path) {
        VZValue state{};
        if (api.vzDevice_GetProperty(0, token(path), &state) == kNotOffered)
            return true; // the dialog disables it: this firmware has no such command
        VZValue v{};
        v.type = VZ_COMMAND;
        v.value.i = 99;
        const uint64_t start = platform::clock::now_ms();
        const StatusCode s = api.vzDevice_SetProperty(0, token(path), &v);
        const uint64_t took = platform::clock::now_ms() - start;
        if (s == 7)
            return false;
        EXPECT_GE(s, 0) << path << " after " << took << " ms";
        const uint64_t bound = bound_ms(GetParam(), path);
        EXPECT_LE(took, bound) << path << " took " << took << " ms, its Part waits up to "
                               << bound - kMarginMs << " ms on this camera";
        platform::clock::sleep_ms(kUserPaceMs);
        expect_link_answers(path);
        return true;
    }

    int rate = 9600;

    // The E camera's register of `Average.Value`, as the plug-in reads it; 0 when none.
    uint32_t average_register() {
        if (camera == nullptr || api.vzProperty_ParseName(0, "Average.Value") == 0)
            return 0;
        traffic();
        get_int("Average.Value");
        for (const auto& t : traffic())
            if (!t.write)
                return t.address;
        return 0;
    }

    void take_references(std::vector<const Node*>& pending) {
        const uint32_t average = average_register();
        if (average == 0)
            return;
        for (const auto& r : kReferences) {
            if (api.vzProperty_ParseName(0, r.step) == 0)
                continue;
            for (uint32_t grey : r.averages) {
                camera->set_register_le(static_cast<uint16_t>(average), grey, 2);
                run(r.validation);
                if (!inactive(r.step))
                    break;
            }
            if (run(r.step))
                std::erase_if(pending, [&](const Node* n) { return n->path == r.step; });
        }
    }
};

// Every command runs once it is active: a command that answers "inactive" is tried again after
// the others ran (a correction step becomes active once the step before it ran), and after the
// settings and pictures above.
TEST_P(EveryModelCommands, FinishEachOnceActive) {
    const std::vector<Node> commands = every_command();
    std::vector<const Node*> pending;
    for (const Node& n : commands)
        if (std::find(std::begin(kNothingToSend), std::end(kNothingToSend), n.path) ==
            std::end(kNothingToSend))
            pending.push_back(&n);
    ASSERT_FALSE(pending.empty());
    bool switched_on = false;
    while (!pending.empty()) {
        std::vector<const Node*> inactive;
        for (const Node* n : pending)
            if (!run(n->path.c_str()))
                inactive.push_back(n);
        if (inactive.size() == pending.size()) {
            if (switched_on)
                break;
            switched_on = true;
            for (const auto& s : kSwitchedOnBy)
                if (std::any_of(inactive.begin(), inactive.end(),
                                [&](const Node* n) { return n->path == s.command; }))
                    EXPECT_GE(api.vzDevice_SetProperty_String(0, token(s.setting), s.value), 0)
                        << s.setting;
            take_references(inactive);
        }
        pending = std::move(inactive);
    }
    for (const Node* n : pending)
        ADD_FAILURE() << n->path << " never became active";
}

INSTANTIATE_TEST_SUITE_P(Models, EveryModelCommands, ::testing::ValuesIn(every_model()),
                         model_name);
INSTANTIATE_TEST_SUITE_P(AtCamtestRate, EveryModelCommands, ::testing::ValuesIn(raised_models()),
                         model_name);

INSTANTIATE_TEST_SUITE_P(Models, EveryModel, ::testing::ValuesIn(every_model()), model_name);

} // namespace
