#pragma once
// The catalogue of simulated devices that programs offer, each under the name that
// SERLINK_SIMULATED lists (a port "Simulated camera (<name>)" then appears):
//
//   vzfixture    E-generation camera whose name text selects the fixture plug-in "vzfixture"
//   vzfixture_m  M-generation camera whose name text selects the fixture plug-in "vzfixture_m"
//   nibblecam    nibble-link camera with type code 6
//   textcam      text-command camera with type code 18
//   trundle      the conveyer controller
//
// A program calls register_catalog() once, before it enumerates the ports.
namespace simulators {
void register_catalog();
}
