// Every simulated device of the catalogue registered under its name, and which names serve tests
// only.
#include "simulators/catalog.h"

#include "platform/serlink_simulator.h"
#include "simulators/board_cameras.h"
#include "simulators/conveyer.h"
#include "simulators/ecam_models.h"
#include "simulators/mcam.h"
#include "simulators/mcam_models.h"
#include "simulators/nibblecam.h"
#include "simulators/textcam.h"

namespace simulators {

void register_catalog() {
    platform::serlink::register_simulator("vzfixture", [] {
        auto camera = std::make_unique<ecam::ECamera>();
        conveyer::place_name_text(*camera, "vzfixture");
        return camera;
    });
    mcam::register_mcam("vzfixture_m");
    nibblecam::register_nibblecam("nibblecam", 6);
    nibblecam::register_model_cameras();
    textcam::register_textcam("textcam", 18);
    textcam::register_model_cameras();
    conveyer::register_conveyer("trundle");
    ecam_models::register_model_cameras();
    mcam::register_model_cameras();
    cam3d::register_board_cameras();
}

bool test_only(const std::string& name) {
    return name == "vzfixture" || name == "vzfixture_m";
}

} // namespace simulators
