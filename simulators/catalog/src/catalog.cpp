// Every simulated device of the catalogue registered under its name.
#include "simulators/catalog.h"

#include "simulators/board_cameras.h"
#include "simulators/conveyer.h"
#include "simulators/ecam_models.h"
#include "simulators/mcam.h"
#include "simulators/mcam_models.h"
#include "simulators/nibblecam.h"
#include "simulators/textcam.h"

namespace simulators {

// Adds no device itself: each family's own module does the registering, and only the three single
// devices get their names here, two of them with their type code; it must run before the ports are
// enumerated.
void register_catalog() {
    nibblecam::register_nibblecam("nibblecam", 6);
    nibblecam::register_model_cameras();
    textcam::register_textcam("textcam", 18);
    textcam::register_model_cameras();
    conveyer::register_conveyer("trundle");
    ecam_models::register_model_cameras();
    mcam::register_model_cameras();
    cam3d::register_board_cameras();
}

} // namespace simulators
