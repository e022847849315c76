#pragma once
// What the dialogs show of an entry and which actions it offers, as plain data.
#include "boxfinder/box_entry.h"

#include <cstdint>
#include <string>

namespace klxfinder {

struct DeviceRow {
    std::string address; // dotted
    std::string description;
    std::string mac; // "00-1B-..." with kHasMac, else empty
};

// The row of an entry as the list shows it. The description is the box's own text: control
// characters and writing-direction overrides in it are shown as U+FFFD, so that no box can hide or
// reorder what the list says.
DeviceRow RowOf(const boxfinder::iKLXBox& entry);

// `text` (UTF-8) with control and direction-override characters replaced by U+FFFD.
std::string ShownText(const std::string& text);

struct DeviceActions {
    bool reset = false;
    bool change_ip = false;
    bool tcp_display = false;
    bool web_browser = false;
    bool firmware_update = false;
};

// Each action by its capability bit; the remote display also needs the archive.
DeviceActions ActionsOf(const boxfinder::iKLXBox& entry, bool archive_available);

// "a.b.c.d" as a host-order address; false for anything else.
bool ParseDottedAddress(const std::string& text, uint32_t& host_order);

} // namespace klxfinder
