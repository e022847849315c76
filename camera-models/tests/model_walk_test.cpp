// Every model's plug-in on its own simulated camera, walked through the device-access interface
// as a program walks it: every mode property reads a value that one of its items has (the
// camera dialog shows a value by its item), and every command the tree offers finishes with a
// status that is no failure before the longest wait of the model handlers runs out, on the
// virtual clock.
#include "model_testing/model_plugin_test.h"
#include "models/poll.h"
#include "platform/clock.h"
#include "platform/temp_dir.h"
#include "simulators/ecam_models.h"
#include "simulators/mcam_models.h"
#include "simulators/nibblecam.h"
#include "simulators/textcam.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

enum class Link { e, m, nibble, text };

struct Model {
    std::string stem;
    Link link;
};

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

class EveryModelCommands : public EveryModel {
protected:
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
        EXPECT_LT(took, models::kCommandBoundMs) << path;
        platform::clock::sleep_ms(kUserPaceMs);
        return true;
    }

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
                         [](const ::testing::TestParamInfo<Model>& info) {
                             return info.param.stem;
                         });

INSTANTIATE_TEST_SUITE_P(Models, EveryModel, ::testing::ValuesIn(every_model()),
                         [](const ::testing::TestParamInfo<Model>& info) {
                             return info.param.stem;
                         });

} // namespace
