// The simulated devices of the window tests: the catalogue, conveyer controls of chosen
// identities, and 3D cameras of every type and of chosen manufacturer texts.
#include "test_devices.h"

#include <mutex>

#include "simulators/board_cameras.h"
#include "simulators/cam3d.h"
#include "simulators/catalog.h"
#include "simulators/test_fixtures.h"

namespace suite3d_test {

namespace {

// Each conveyer case registers the address of this one pointer, so it cannot tell two of them in
// the same port list apart.
simulators::conveyer::Conveyer* g_conveyer = nullptr;
// Indexed by camera type, 0 to 5; the maker cameras are registered without a slot and cannot be
// reached through it.
simulators::cam3d::Camera3D* g_cameras[6] = {};

} // namespace

simulators::conveyer::Conveyer* LastConveyer() {
    return g_conveyer;
}

// The type is not range-checked: it must be 0 to 5.
simulators::cam3d::Camera3D* CameraOfType(int32_t model) {
    return g_cameras[model];
}

std::string CameraPorts() {
    std::string list;
    // The comma goes before each name but the first, so the caller can put its own device and a
    // comma in front: one plus these six gives the seven ports the fixture asserts.
    for (int32_t model = 0; model <= 5; ++model)
        list += (model > 0 ? "," : "") + CameraName(model);
    return list;
}

void RegisterTestDevices() {
    // The fixture calls this before each test, while the registrations last for the whole program.
    static std::once_flag once;
    std::call_once(once, [] {
        simulators::register_catalog();
        simulators::testing::register_test_fixtures();
        using simulators::conveyer::Identity;
        using simulators::conveyer::register_conveyer;
        for (const ConveyerCase& c : ConveyerCases())
            register_conveyer(c.name, &g_conveyer, c.identity);
        for (int32_t model = 0; model <= 5; ++model)
            simulators::cam3d::register_camera3d(CameraName(model),
                                                 simulators::cam3d::BoardSetting(model),
                                                 "EURESYS S.A.", &g_cameras[model]);
        for (const char* maker : {"A", "B"})
            for (int i = 0; i < 2; ++i)
                simulators::cam3d::register_camera3d(std::string("maker") + maker +
                                                         std::to_string(i),
                                                     simulators::cam3d::BoardSetting(2), maker);
    });
}

// Registration and the port list both take names from here, so they agree: type 0 gives
// "geometry_f2", type 5 "geometry_f7".
std::string CameraName(int32_t model) {
    return "geometry_f" + std::to_string(model + 2);
}

const std::vector<ConveyerCase>& ConveyerCases() {
    using simulators::conveyer::Identity;
    // Static, so the returned reference stays valid; a case added here is registered too.
    static const std::vector<ConveyerCase> cases = {
        {"conveyer_ok", Identity{}},
        {"conveyer_105", Identity{105, {1, 0, 0}, {1, 0, 0}}},
        {"conveyer_old", Identity{106, {0, 9, 9}, {1, 0, 0}}},
        {"conveyer_new", Identity{106, {1, 0, 0}, {1, 0, 10}}},
    };
    return cases;
}

} // namespace suite3d_test
