// The description writer: a register node and a feature node for every table row, escaped texts,
// the stream channel nodes, and the temporary file the fake camera reads it from.
#include "gigevision/feature_table.h"

#include "platform/gige/fake_camera.h"

#include <libxml/entities.h>
#include <libxml/xmlmemory.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace simulators::gigevision {

namespace {

// Turns a feature table into GenICam XML and starts a fake camera on it. WriteXml lists the
// features in one category, then writes each feature's node through Node and NodeBody and, where
// it has a separate value register, that register through Register. Feature and register nodes
// find each other by name alone, so both sides take the name from RegisterName. StartFakeCamera
// passes the finished text through a temporary file and then sets the identity registers.
void Register(std::ostringstream& x, const Feature& f, const char* node, uint32_t length) {
    x << "\t<" << node << " Name=\"" << RegisterName(f.address, f.selector)
      << "\" NameSpace=\"Custom\">\n"
      << "\t\t<Address>" << Hex(f.address) << "</Address>\n";
    if (f.selector != nullptr)
        x << "\t\t<pIndex Offset=\"" << Hex(f.stride) << "\">" << f.selector << "</pIndex>\n";
    x << "\t\t<Length>" << length << "</Length>\n"
      << "\t\t<AccessMode>" << f.access << "</AccessMode>\n"
      << "\t\t<pPort>Device</pPort>\n";
    // Sign belongs to integer registers; a FloatReg has no such element.
    if (std::string(node) == "IntReg")
        x << "\t\t<Sign>Unsigned</Sign>\n";
    x << "\t\t<Endianess>BigEndian</Endianess>\n"
      << "\t</" << node << ">\n";
}

// Plain text as XML character data (libxml2's entity references for <, >, & and quotes).
std::string Escaped(const char* text) {
    // libxml2 allocates the result and the caller owns it, so it is copied into a string and freed
    // with xmlFree.
    xmlChar* encoded = xmlEncodeSpecialChars(nullptr, reinterpret_cast<const xmlChar*>(text));
    if (encoded == nullptr)
        throw std::runtime_error("gigevision: a feature description could not be encoded");
    std::string out = reinterpret_cast<const char*>(encoded);
    xmlFree(encoded);
    return out;
}

// Declared ahead because Node, above the definition, calls it.
void NodeBody(std::ostringstream& x, const Feature& f);

// The feature's node, its description first inside it.
void Node(std::ostringstream& x, const Feature& f) {
    // The node goes into a buffer of its own first, so that the first line break found is the one
    // after its opening tag. The description is inserted right behind it.
    std::ostringstream body;
    NodeBody(body, f);
    std::string text = body.str();
    if (f.description != nullptr)
        text.insert(text.find('\n') + 1,
                    "\t\t<Description>" + Escaped(f.description) + "</Description>\n");
    x << text;
}

void NodeBody(std::ostringstream& x, const Feature& f) {
    const std::string name = f.name;
    const std::string value = RegisterName(f.address, f.selector);
    switch (f.kind) {
    case Kind::String:
        // The StringReg is feature and register in one, so WriteXml adds no register node for
        // strings.
        x << "\t<StringReg Name=\"" << name << "\" NameSpace=\"Standard\">\n"
          << "\t\t<Address>" << Hex(f.address) << "</Address>\n"
          << "\t\t<Length>" << f.length << "</Length>\n"
          << "\t\t<AccessMode>" << f.access << "</AccessMode>\n"
          << "\t\t<pPort>Device</pPort>\n\t</StringReg>\n";
        break;
    case Kind::Constant:
        // For constants the address field holds the value itself, and no register is involved.
        x << "\t<Integer Name=\"" << name << "\" NameSpace=\"Custom\">\n"
          << "\t\t<Value>" << f.address << "</Value>\n\t</Integer>\n";
        break;
    case Kind::Integer:
        x << "\t<Integer Name=\"" << name << "\" NameSpace=\"Custom\">\n"
          << "\t\t<pValue>" << value << "</pValue>\n"
          << "\t\t<Min>" << f.min << "</Min>\n\t\t<Max>" << f.max << "</Max>\n"
          << "\t\t<Inc>" << f.inc << "</Inc>\n";
        if (f.representation != nullptr)
            x << "\t\t<Representation>" << f.representation << "</Representation>\n";
        x << "\t</Integer>\n";
        break;
    case Kind::Float:
        // Min and max come from integer fields, so a float's limits can be whole numbers only.
        x << "\t<Float Name=\"" << name << "\" NameSpace=\"Custom\">\n"
          << "\t\t<pValue>" << value << "</pValue>\n"
          << "\t\t<Min>" << f.min << "</Min>\n\t\t<Max>" << f.max << "</Max>\n"
          << "\t</Float>\n";
        break;
    case Kind::Boolean:
        x << "\t<Boolean Name=\"" << name << "\" NameSpace=\"Custom\">\n"
          << "\t\t<pValue>" << value << "</pValue>\n"
          << "\t\t<OnValue>1</OnValue>\n\t\t<OffValue>0</OffValue>\n\t</Boolean>\n";
        break;
    case Kind::Command:
        // The command value is kept in min, which lets two commands share one register with
        // different values.
        x << "\t<Command Name=\"" << name << "\" NameSpace=\"Custom\">\n"
          << "\t\t<pValue>" << value << "</pValue>\n"
          << "\t\t<CommandValue>" << f.min << "</CommandValue>\n\t</Command>\n";
        break;
    case Kind::Enum: {
        x << "\t<Enumeration Name=\"" << name << "\" NameSpace=\"Custom\">\n";
        // The entries must not be null for an enumeration, and each needs an equals sign. Base 0
        // accepts decimal and 0x values, and the output is decimal: Mono8=0x01080001 is written as
        // 17301505.
        std::istringstream entries(f.entries);
        std::string entry;
        while (std::getline(entries, entry, ',')) {
            const size_t eq = entry.find('=');
            x << "\t\t<EnumEntry Name=\"" << entry.substr(0, eq) << "\">\n"
              << "\t\t\t<Value>" << std::stoll(entry.substr(eq + 1), nullptr, 0)
              << "</Value>\n\t\t</EnumEntry>\n";
        }
        x << "\t\t<pValue>" << value << "</pValue>\n\t</Enumeration>\n";
        break;
    }
    }
}

} // namespace

// Gives lower-case digits without leading zeros, so 0x0d04 becomes 0xd04. Register names are built
// from this text, so changing the form changes the names as well.
std::string Hex(uint32_t v) {
    std::ostringstream s;
    s << "0x" << std::hex << v;
    return s.str();
}

// Gives Register_0x124, or Register_0x124_by_SourceSelector with that selector, so a selected and
// a plain register at one address stay separate nodes.
std::string RegisterName(uint32_t address, const char* selector) {
    std::string name = "Register_" + Hex(address);
    if (selector != nullptr)
        name += std::string("_by_") + selector;
    return name;
}

// The first match counts. For a selected feature this is the base address, without the selector's
// offset. As 0 stands for no match, a value register at address 0 could not be told apart from a
// missing one.
uint32_t AddressOf(const std::vector<Feature>& features, const std::string& name) {
    for (const Feature& f : features)
        if (name == f.name && f.kind != Kind::Constant && f.kind != Kind::String)
            return f.address;
    return 0;
}

std::string StreamChannelNodes(bool selected) {
    std::ostringstream x;
    // The registers of successive channels lie 0x40 apart: the packet size is at 0xd04 for channel
    // 0 and at 0xd44 for channel 1.
    const std::string index =
        selected ? "\t\t<pIndex Offset=\"0x40\">GevStreamChannelSelector</pIndex>\n" : "";
    // Writes a pair of nodes: the feature with its limits, and the masked register it refers to,
    // named after it with Register appended.
    auto masked = [&](const char* name, uint32_t address, int lsb, int msb, int64_t min,
                      int64_t max) {
        x << "\t<Integer Name=\"" << name << "\" NameSpace=\"Standard\">\n"
          << "\t\t<pValue>" << name << "Register</pValue>\n"
          << "\t\t<Min>" << min << "</Min>\n\t\t<Max>" << max << "</Max>\n\t</Integer>\n"
          << "\t<MaskedIntReg Name=\"" << name << "Register\" NameSpace=\"Custom\">\n"
          << "\t\t<Address>" << Hex(address) << "</Address>\n"
          << index << "\t\t<Length>4</Length>\n\t\t<AccessMode>RW</AccessMode>\n"
          << "\t\t<pPort>Device</pPort>\n\t\t<LSB>" << lsb << "</LSB>\n\t\t<MSB>" << msb
          << "</MSB>\n\t\t<Sign>Unsigned</Sign>\n\t\t<Endianess>BigEndian</Endianess>\n"
          << "\t</MaskedIntReg>\n";
    };
    // Bits of a big-endian register are numbered from the most significant one, so LSB 31 and MSB
    // 16 select the low 16 bits. The mask keeps the upper bits out of the feature's value. The
    // address GevSCDA uses the whole register.
    masked("GevSCPSPacketSize", 0x0d04, 31, 16, 64, 65535);
    masked("GevSCPHostPort", 0x0d00, 31, 16, 0, 65535);
    masked("GevSCDA", 0x0d18, 31, 0, 0, 0xFFFFFFFF);
    return x.str();
}

Feature CurrentIpAddress() {
    Feature f{"GevCurrentIPAddress", Kind::Integer, 0x024, "RO", 0, 0xFFFFFFFF, 1};
    // Set by name because it comes after several fields that keep their defaults.
    f.representation = "IPV4Address";
    return f;
}

// Model name, tooltip and extra nodes go in as they are, so the caller must supply text that is
// already valid XML.
std::string WriteXml(const Description& d) {
    std::ostringstream x;
    x << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      << "<RegisterDescription ModelName=\"" << d.model_name
      << "\" VendorName=\"Velzora\" StandardNameSpace=\"None\" SchemaMajorVersion=\"1\""
         " SchemaMinorVersion=\"0\" SchemaSubMinorVersion=\"1\" MajorVersion=\"1\""
         " MinorVersion=\"0\" SubMinorVersion=\"0\" ToolTip=\""
      << d.tooltip
      << "\" ProductGuid=\"0\" VersionGuid=\"0\""
         " xmlns=\"http://www.genicam.org/GenApi/Version_1_0\">\n";
    // One category under the root holds every feature, as cameras group theirs: feature trees
    // take the root's direct children for their top categories.
    x << "\t<Category Name=\"Root\" NameSpace=\"Standard\">\n"
      << "\t\t<pFeature>CameraControl</pFeature>\n\t</Category>\n";
    x << "\t<Category Name=\"CameraControl\" NameSpace=\"Custom\">\n";
    for (const Feature& f : d.features)
        x << "\t\t<pFeature>" << f.name << "</pFeature>\n";
    for (const std::string& name : d.more_features)
        x << "\t\t<pFeature>" << name << "</pFeature>\n";
    x << "\t</Category>\n";

    // Names of the registers written so far. Start and stop both refer to Register_0x124, and a
    // second node of that name would clash with the first.
    std::vector<std::string> registers;
    for (const Feature& f : d.features) {
        Node(x, f);
        if (f.kind == Kind::String || f.kind == Kind::Constant)
            continue;
        const std::string reg = RegisterName(f.address, f.selector);
        if (std::find(registers.begin(), registers.end(), reg) != registers.end())
            continue;
        // The first row on a register settles its node: access mode, kind and length come from
        // that row, and later rows merely refer to it.
        registers.push_back(reg);
        if (f.kind == Kind::Float)
            Register(x, f, "FloatReg", f.length);
        else
            Register(x, f, "IntReg", 4);
    }
    // These nodes may refer to the registers above by name, as the WidthInterface formula does.
    x << d.nodes;
    // The register nodes name Device as their port, so this node has to be there.
    x << "\t<Port Name=\"Device\" NameSpace=\"Standard\"/>\n</RegisterDescription>\n";
    return x.str();
}

std::string WriteTemporary(const std::string& text) {
    // A writable array, because mkstemp replaces the X characters in place with the name it chose.
    char path[] = "/tmp/vz-gigevision-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        throw std::runtime_error("gigevision: no temporary file for the camera description");
    // A short write counts as a failure too, since a cut description would not be valid XML.
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    // The caller gets no path when this throws, so the file is removed here.
    if (!written) {
        ::unlink(path);
        throw std::runtime_error("gigevision: the camera description could not be written");
    }
    return path;
}

void PutString(platform::gige::testing::FakeGigeCamera& fake, uint32_t address,
               const std::string& text, size_t room) {
    // The room must be at least 1. At most room - 1 characters are copied, so the text stays
    // zero-terminated: 31 characters in a 32-byte register.
    std::vector<char> bytes(room, '\0');
    std::memcpy(bytes.data(), text.data(), std::min(text.size(), room - 1));
    fake.write_memory(address, bytes.data(), room);
}

std::unique_ptr<platform::gige::testing::FakeGigeCamera>
StartFakeCamera(const std::string& xml, const FakeIdentity& identity, const std::string& address) {
    // The file must exist while the fake camera is constructed, and can go right after.
    const std::string path = WriteTemporary(xml);
    auto fake =
        std::make_unique<platform::gige::testing::FakeGigeCamera>(identity.serial, path, address);
    ::unlink(path.c_str());
    if (fake->running()) {
        // These are the addresses that DeviceVendorName and DeviceModelName have in the coded
        // camera's table. The serial number went in through the constructor.
        PutString(*fake, 0x48, identity.vendor, 32);
        PutString(*fake, 0x68, identity.model_name, 32);
        fake->set_mac(identity.mac);
    }
    return fake;
}

void PutDouble(platform::gige::testing::FakeGigeCamera& fake, uint32_t address, double value) {
    uint64_t bits = 0;
    // Copying the bits out and shifting them gives the same bytes on hosts of either byte order.
    // The highest byte comes first: 1.0 is stored as 3F F0 and six zero bytes.
    std::memcpy(&bits, &value, sizeof bits);
    uint8_t big_endian[8];
    for (int i = 0; i < 8; ++i)
        big_endian[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    fake.write_memory(address, big_endian, sizeof big_endian);
}

} // namespace simulators::gigevision
