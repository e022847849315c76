// Camera labels, the subnet test, access status texts, details rows, lookups by MAC and GUID,
// and the description of a connection.
#include "discovery_rules.h"

#include <QStringList>

namespace discovery_rules {

// Turns camera records into the texts the dialogs show and finds the record again from such a
// text. Labels contain the camera's MAC or GUID, and the find functions search for exactly that,
// so a change to the labels must keep the identifier in them unaltered. The functions hold no
// state, and null record fields read as empty strings throughout.
QString text(const char* value) {
    return value ? QString::fromUtf8(value) : QString();
}

QString adapterLabel(const QString& description, const std::array<std::uint8_t, 6>& mac,
                     const QString& ip) {
    QStringList bytes;
    // Width 2, base 16 and zero fill: the byte 10 becomes "0a" and then "0A".
    for (std::uint8_t b : mac)
        bytes << QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    // The arg overload with several strings replaces all places in one pass, so a "%2" inside a
    // description is not taken for a placeholder.
    return QStringLiteral("'%1' [%2]  [%3]").arg(description, bytes.join(QLatin1Char(':')), ip);
}

QString adapterLabel(const DiscoveryItemGEV& c) {
    return QStringLiteral("'%1' [%2]  [%3]")
        .arg(text(c.adapterDescription), text(c.adapterMac), text(c.adapterIp));
}

QString cameraLabel(const DiscoveryItemGEV& c) {
    return QStringLiteral("%1 [%2]  [%3]")
        .arg(text(c.modelName), text(c.cameraMac), text(c.cameraIp));
}

QString cameraLabel(const DiscoveryItemU3V& c) {
    return QStringLiteral("'%1' %2").arg(text(c.modelName), text(c.deviceGUID));
}

bool inAdapterSubnet(const QString& adapterIp, const QString& adapterMask,
                     const QString& cameraIp) {
    const QStringList mask = adapterMask.split(QLatin1Char('.'));
    int n = 0;
    while (n < mask.size() && n < 4 && mask[n] == QLatin1String("255"))
        ++n;
    // An empty mask or one starting below 255 would give 0 and make any two addresses match; at
    // least the first octet is compared.
    n = std::max(n, 1);
    const QStringList a = adapterIp.split(QLatin1Char('.'));
    const QStringList c = cameraIp.split(QLatin1Char('.'));
    for (int i = 0; i < n; ++i) {
        const QString ai = i < a.size() ? a[i] : QString();
        const QString ci = i < c.size() ? c[i] : QString();
        if (ai != ci)
            return false;
    }
    return true;
}

bool inAdapterSubnet(const DiscoveryItemGEV& c) {
    return inAdapterSubnet(text(c.adapterIp), text(c.adapterSubnetMask), text(c.cameraIp));
}

QString accessStatusText(std::int32_t status) {
    // The dialog's buttons depend on the same codes: 0 allows connecting, 0 and 2 allow forcing an
    // address.
    switch (status) {
    case 0:
        return QStringLiteral("OK");
    case 1:
        return QStringLiteral("Already Opened");
    case 2:
        return QStringLiteral("Not in the same subnet");
    case 3:
        return QStringLiteral("Control Opened");
    default:
        return QStringLiteral("Unknown");
    }
}

std::string cameraListText(const std::vector<DiscoveryItemGEV>& gev,
                           const std::vector<DiscoveryItemU3V>& u3v) {
    QString out;
    int n = 1;
    for (const auto& c : gev)
        out += QStringLiteral("%1- %2\r\n").arg(n++).arg(text(c.modelName));
    // Numbering starts again, so these numbers are not positions in a common list.
    n = 1;
    for (const auto& c : u3v)
        out += QStringLiteral("%1- %2\r\n").arg(n++).arg(text(c.modelName));
    return out.toStdString();
}

DetailRows detailRows(const DiscoveryItemGEV& c) {
    return {{QStringLiteral("MAC"), text(c.cameraMac)},
            {QStringLiteral("IP"), text(c.cameraIp)},
            {QStringLiteral("Subnet Mask"), text(c.cameraSubnetMask)},
            {QStringLiteral("Default Gateway"), text(c.cameraDefaultGateway)},
            {QStringLiteral("Model"), text(c.modelName)},
            {QStringLiteral("Access Status"), accessStatusText(c.accessStatus)},
            {QStringLiteral("Manufacturer Info"), text(c.manufacturerInfo)},
            {QStringLiteral("Version"), text(c.deviceVersion)},
            {QStringLiteral("Serial Number"), text(c.serialNumber)},
            {QStringLiteral("User Defined Name"), text(c.userDefinedName)}};
}

DetailRows detailRows(const DiscoveryItemU3V& c) {
    const auto version = [](std::uint32_t v) {
        // The high 16 bits stand before the dot and the low 16 after it: 0x00010002 becomes "1.2".
        return QStringLiteral("%1.%2").arg(v >> 16).arg(v & 0xFFFFu);
    };
    return {{QStringLiteral("Vendor Name"), text(c.vendorName)},
            {QStringLiteral("Model Name"), text(c.modelName)},
            {QStringLiteral("Device Version"), text(c.deviceVersion)},
            {QStringLiteral("Manufacturer Info"), text(c.manufacturerInfo)},
            {QStringLiteral("Serial Number"), text(c.serialNumber)},
            {QStringLiteral("GenCP Version"), version(c.genCPVersion)},
            {QStringLiteral("U3V Version"), version(c.u3vVersion)},
            {QStringLiteral("Device GUID"), text(c.deviceGUID)},
            {QStringLiteral("Family Name"), text(c.familyName)},
            {QStringLiteral("Speed Supported"), QString::number(c.speedSupport)},
            {QStringLiteral("User Defined Name"), text(c.userDefinedName)},
            {QStringLiteral("Status"), QString::number(c.accessStatus)}};
}

int findGevByMac(const std::vector<DiscoveryItemGEV>& gev, const QString& t) {
    for (std::size_t i = 0; i < gev.size(); ++i) {
        const QString mac = text(gev[i].cameraMac);
        // Every text contains the empty string, so a record without a MAC would match any row if
        // it were not skipped. The match is case-sensitive and the first one wins.
        if (!mac.isEmpty() && t.contains(mac))
            return static_cast<int>(i);
    }
    return -1;
}

int findU3vByGuid(const std::vector<DiscoveryItemU3V>& u3v, const QString& t) {
    for (std::size_t i = 0; i < u3v.size(); ++i) {
        const QString guid = text(u3v[i].deviceGUID);
        // An empty GUID is skipped for the same reason as an empty MAC.
        if (!guid.isEmpty() && t.contains(guid))
            return static_cast<int>(i);
    }
    return -1;
}

std::string connectDescription(const DiscoveryItem& item) {
    if (item.protocol == 1) {
        // The cast is unchecked: protocol 1 must be set only on records that really are
        // DiscoveryItemGEV. Other records are described by their serial number.
        const auto& g = static_cast<const DiscoveryItemGEV&>(item);
        return "Name: " + text(g.modelName).toStdString() +
               "   MAC: " + text(g.cameraMac).toStdString() +
               " IP: " + text(g.cameraIp).toStdString();
    }
    return "Name: " + text(item.modelName).toStdString() +
           "   Serial: " + text(item.serialNumber).toStdString();
}

} // namespace discovery_rules
