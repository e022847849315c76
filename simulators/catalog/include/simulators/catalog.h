#pragma once
// The catalogue of simulated devices that programs offer, each under the name that
// SERLINK_SIMULATED lists (a port "Simulated camera (<name>)" then appears):
//
//   nibblecam    nibble-link camera with type code 6
//   textcam      text-command camera with type code 18
//   trundle      the conveyer controller (its port has the conveyer controller's type, 7)
//   cam3d_euresys, cam3d_sapera, cam3d_bitflow, cam3d_halvrt5
//                a 3D laser camera behind that grabber family's simulated board, which
//                delivers its frames (simulators/board_cameras.h; type F4 unless
//                VZ_CAM3D_MODEL names another)
//   <stem>       the simulated camera of each camera model, one per tree file in
//                camera-models/trees (tesk_k5_g9, tesk_k5q_g8, kestov_k5_g3, ...)
//
// A program calls register_catalog() once, before it enumerates the ports. The cameras of the
// test fixture plug-ins, which only the test run has, are not in it: tests register them
// (simulators/test_fixtures.h).
namespace simulators {
void register_catalog();
} // namespace simulators
