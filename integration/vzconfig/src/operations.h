#pragma once
// The operations behind the exports, on the library state.
#include "library_state.h"

namespace vzconfig {

// Runs the port enumeration while the number of ports is 0; returns the number of ports (or the
// failed enumeration's code).
int32_t enumerate_ports(LibraryState& s);

// Text of vzGetPortInfo for `port` (no enumeration).
std::string port_info_text(const LibraryState& s, int32_t port);

// vzOpenPort's steps from the slot check on.
int32_t open_port(LibraryState& s, int32_t port, int32_t switchBaudRate);

// The camera's listed properties in walk order, below `parent`, with names under `prefix`.
void walk_properties(const VzcamCalls& vzcam, int32_t cameraPort, PropertyToken parent,
                     const std::string& prefix, std::vector<PropertyEntry>& out);

// Access by name on an open port; the value functions refuse other types with kRefused.
int32_t set_text(const LibraryState& s, PortSession& session, const char* name, const char* value);
int32_t get_text(const LibraryState& s, PortSession& session, const char* name, std::string& text);
int32_t set_float(const LibraryState& s, PortSession& session, const char* name, float value);
int32_t get_float(const LibraryState& s, PortSession& session, const char* name, float& value);
int32_t set_int(const LibraryState& s, PortSession& session, const char* name, int32_t value);
int32_t get_int(const LibraryState& s, PortSession& session, const char* name, int32_t& value);

} // namespace vzconfig
