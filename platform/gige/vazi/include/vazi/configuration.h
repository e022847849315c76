// Configuration files: named entries (a device's parameters with its identity and link settings,
// a stream's parameters, a parameter array, a text) written together to one file and restored one
// by one, by name or by index.
//
// The file is XML of our own, one element per line. A device entry holds its identity first, one
// element per line indented by one tab: "\t<mac>" followed by the 17-character MAC address
// (GigE Vision devices), then "<ip>", "<vendor>", "<model>", "<serial>" (or "<guid>" for USB3
// Vision), then its parameters:
//
//   <configuration version="1">
//   <device name="DeviceConfiguration">
//   	<mac>00:0a:bc:de:f1:23</mac>
//   	...
//   	<parameter name="Width">1024</parameter>
//   	<communication name="AnswerTimeout">1000</communication>
//   </device>
//   <stream name="StreamConfiguration"> <parameter .../> ... </stream>
//   <parameters name="..."> ... </parameters>
//   <text name="...">...</text>
//   <properties name="..."> <property name="...">...</property> ... </properties>
//   </configuration>
//
// A device that is not connected stores its link settings only (an entry without identity). A
// restore into a device that is not connected writes the link settings, then connects the device
// the entry names (by MAC address, or identifier for USB3 Vision; an entry without identity
// stops there) and restores its parameters; an absent device fails the restore with the
// connection's result.
//
// Only parameters that can be read and written are stored (no commands, no registers). A restore
// writes them in file order, then once more those that failed (a value may depend on another one
// written later); what still fails goes to the error list, each line "<prefix><name>: <reason>",
// and the restore reports GENERIC_ERROR. Saves go to a temporary file that is renamed over the
// target.
//
// Writer and reader objects belong to one thread at a time.
#pragma once

#include "vazi/device.h"
#include "vazi/property_list.h"
#include "vazi/stream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vazi::detail {
struct ConfigurationEntry;
}

class VZ_EXPORT PvConfigurationWriter {
public:
    PvConfigurationWriter();
    ~PvConfigurationWriter();
    PvConfigurationWriter(const PvConfigurationWriter&) = delete;
    PvConfigurationWriter& operator=(const PvConfigurationWriter&) = delete;

    // An empty name becomes "Device<n>", "Stream<n>", "Parameters<n>", "Text<n>".
    PvResult Store(PvDevice* device, const PvString& name = PvString());
    PvResult Store(PvStream* stream, const PvString& name = PvString());
    PvResult Store(PvGenParameterArray* parameters, const PvString& name = PvString());
    PvResult Store(const PvString& text, const PvString& name = PvString());
    PvResult Store(const PvPropertyList* properties, const PvString& name = PvString());
    // Where parameters that cannot be read go while storing.
    void SetErrorList(PvStringList* list, const PvString& prefix);

    PvResult Save(const PvString& path);
    PvResult SaveToString(PvString& out);

private:
    PvResult store(vazi::detail::ConfigurationEntry entry);
    void error(const std::string& name, const PvResult& result);

    std::vector<std::unique_ptr<vazi::detail::ConfigurationEntry>> entries_;
    PvStringList* errors_ = nullptr;
    std::string prefix_;
};

class VZ_EXPORT PvConfigurationReader {
public:
    PvConfigurationReader();
    ~PvConfigurationReader();
    PvConfigurationReader(const PvConfigurationReader&) = delete;
    PvConfigurationReader& operator=(const PvConfigurationReader&) = delete;

    // CANNOT_OPEN_FILE for a file that cannot be read, INVALID_DATA for one that does not parse.
    PvResult Load(const PvString& path);
    PvResult LoadFromString(const PvString& text);

    std::uint32_t GetDeviceCount() const;
    std::uint32_t GetStreamCount() const;
    std::uint32_t GetGenParameterArrayCount() const;
    std::uint32_t GetStringCount() const;
    std::uint32_t GetPropertyListCount() const;
    PvResult GetDeviceName(std::uint32_t index, PvString& name) const;
    PvResult GetStreamName(std::uint32_t index, PvString& name) const;
    // The stored identity of a device entry (its MAC address or USB3 Vision identifier).
    PvResult GetDeviceIdentity(const PvString& name, PvString& identity) const;

    // NOT_FOUND without such an entry.
    PvResult Restore(const PvString& name, PvDevice* device);
    PvResult Restore(std::uint32_t index, PvDevice* device);
    PvResult Restore(const PvString& name, PvStream* stream);
    PvResult Restore(std::uint32_t index, PvStream* stream);
    PvResult Restore(const PvString& name, PvGenParameterArray* parameters);
    PvResult Restore(std::uint32_t index, PvGenParameterArray* parameters);
    PvResult Restore(const PvString& name, PvString& text);
    PvResult Restore(std::uint32_t index, PvString& text);
    PvResult Restore(const PvString& name, PvPropertyList& properties);
    PvResult Restore(std::uint32_t index, PvPropertyList& properties);
    void SetErrorList(PvStringList* list, const PvString& prefix);

private:
    const vazi::detail::ConfigurationEntry* find(int kind, const std::string& name) const;
    const vazi::detail::ConfigurationEntry* at(int kind, std::uint32_t index) const;
    PvResult restore(const vazi::detail::ConfigurationEntry* entry, PvGenParameterArray* params,
                     PvGenParameterArray* communication);

    std::vector<std::unique_ptr<vazi::detail::ConfigurationEntry>> entries_;
    PvStringList* errors_ = nullptr;
    std::string prefix_;
};
