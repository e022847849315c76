// Labels, subnet test, list text and details rows of the discovery dialog as plain functions.
#pragma once

#include "VZDeviceManager/ICameraDevice.h"

#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace discovery_rules {

// A text field of a camera record; null reads as empty.
QString text(const char* value);

// "'description' [MAC]  [IP]", the MAC as six upper-case hex bytes joined by ':'.
QString adapterLabel(const QString& description, const std::array<std::uint8_t, 6>& mac,
                     const QString& ip);
QString adapterLabel(const DiscoveryItemGEV& camera);
QString cameraLabel(const DiscoveryItemGEV& camera);
QString cameraLabel(const DiscoveryItemU3V& camera);

// The first max(n, 1) octets of adapter and camera IP agree, n being the count of leading "255"
// octets of the adapter mask.
bool inAdapterSubnet(const QString& adapterIp, const QString& adapterMask, const QString& cameraIp);
bool inAdapterSubnet(const DiscoveryItemGEV& camera);

QString accessStatusText(std::int32_t status);

// "%1- %2\r\n" per GigE Vision camera, then per USB3 Vision camera, each numbered from 1.
std::string cameraListText(const std::vector<DiscoveryItemGEV>& gev,
                           const std::vector<DiscoveryItemU3V>& u3v);

using DetailRows = std::vector<std::pair<QString, QString>>;
DetailRows detailRows(const DiscoveryItemGEV& camera);
DetailRows detailRows(const DiscoveryItemU3V& camera);

// The records whose camera MAC, respectively device GUID, occurs in the text; -1 for none.
int findGevByMac(const std::vector<DiscoveryItemGEV>& gev, const QString& text);
int findU3vByGuid(const std::vector<DiscoveryItemU3V>& u3v, const QString& text);

// The connect request's description for a record that findCameraInList returned.
std::string connectDescription(const DiscoveryItem& item);

} // namespace discovery_rules
