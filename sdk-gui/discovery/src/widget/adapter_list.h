// The PC's Ethernet adapters as the discovery dialog lists them.
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

struct NetworkAdapter {
    QString description;
    std::array<std::uint8_t, 6> mac{};
    QString ip; // the first IPv4 address
};

// Up Ethernet adapters (hardware type Ethernet, so not the loopback) in the system's order.
std::vector<NetworkAdapter> systemAdapters();

// The list the dialog shows: the system's, or a test's list while one is set (empty function:
// the system's again).
std::vector<NetworkAdapter> networkAdapters();
void setNetworkAdapterSource(std::function<std::vector<NetworkAdapter>()> source);
