// What a device gives beyond its features: its description as stored (XML or ZIP) and the name
// the first URL register gives it, packet sizes per channel, and configuration entries that
// connect an unconnected device (or only seed its link settings).
#include "fixture.h"
#include "platform/temp_dir.h"
#include "vazi/configuration.h"

#include <cstring>
#include <fstream>
#include <sstream>

using namespace vazi_test;

namespace {

// Adds access to the camera's first URL register, 512 bytes at 0x200, so that tests can point the
// device at another description.
class DeviceDescription : public FakeCameraTest {
protected:
    std::string url() const {
        // The buffer is zeroed and one byte fewer than its size is read, so the text is terminated
        // even when the register is full.
        char text[512] = {};
        camera_->read_memory(0x200, text, sizeof text - 1);
        return text;
    }
    void set_url(const std::string& text) {
        std::string bytes = text;
        // Padding to the full register wipes the tail of a longer URL written before; a text over
        // 512 bytes would be cut.
        bytes.resize(512, '\0');
        camera_->write_memory(0x200, bytes.data(), bytes.size());
    }
};

TEST_F(DeviceDescription, DumpedAsStoredPlainOrZip) {
    DevicePtr d = connect();
    ASSERT_TRUE(d);
    platform::testing::TempDir dir;
    // The fake camera's own description: plain XML at its local URL.
    ASSERT_TRUE(d->DumpGenICamXML(dir / "plain.xml").IsOK());
    EXPECT_EQ(read_file(dir / "plain.xml").substr(0, 5), "<?xml");
    PvString name;
    ASSERT_TRUE(d->GetDefaultGenICamXMLFilename(name).IsOK()) << url();
    EXPECT_FALSE(name.IsEmpty());

    // A zipped description elsewhere in the device's memory comes out byte for byte.
    const std::string zip("PK\x03\x04\x14\x00zipped-bytes\x00\x01", 20);
    camera_->write_memory(0x9000, zip.data(), zip.size());
    // Address and length are hexadecimal without a prefix: 9000 is 0x9000, where the bytes were
    // just written, and 14 is 0x14, or 20, the size of the zip string.
    set_url("Local:sim-camera.zip;9000;14");
    ASSERT_TRUE(d->GetDefaultGenICamXMLFilename(name).IsOK());
    EXPECT_EQ(name, "sim-camera.zip");
    ASSERT_TRUE(d->DumpGenICamXML(dir / "camera.zip").IsOK());
    EXPECT_EQ(read_file(dir / "camera.zip"), zip);

    // The two codes differ because the name needs only a URL that parses, while the dump also has
    // to read the memory. A length of zero therefore still yields a name but no dump.
    const struct {
        const char* url;
        std::uint32_t name_code;
        std::uint32_t dump_code;
    } cases[] = {
        // Not a local description: the name is unknown, the dump is the XML text.
        {"http://example.invalid/camera.xml", PvResult::Code::NOT_FOUND, PvResult::Code::OK},
        {"Local:cam.xml;9000", PvResult::Code::NOT_FOUND, PvResult::Code::OK},
        {"Local:../../cam.xml;9000;10", PvResult::Code::NOT_FOUND, PvResult::Code::OK},
        {"Local:cam.xml;zz;10", PvResult::Code::NOT_FOUND, PvResult::Code::OK},
        // Lengths past the cap, or empty, are refused.
        {"Local:cam.xml;9000;40000000", PvResult::Code::OK, PvResult::Code::INVALID_DATA},
        {"Local:cam.xml;9000;0", PvResult::Code::OK, PvResult::Code::INVALID_DATA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // The device stays connected throughout, so each pass also shows that the register is read
        // again and not remembered from an earlier call.
        set_url(c.url);
        EXPECT_EQ(d->GetDefaultGenICamXMLFilename(name).GetCode(), c.name_code);
        EXPECT_EQ(d->DumpGenICamXML(dir / "case.xml").GetCode(), c.dump_code);
    }
    // A valid URL is put back so that the next failure can only come from the destination, whose
    // folder does not exist.
    set_url("Local:sim-camera.zip;9000;14");
    EXPECT_EQ(d->DumpGenICamXML(dir / "missing/x.xml").GetCode(),
              PvResult::Code::CANNOT_WRITE_FILE);
    d->Disconnect();
    EXPECT_EQ(d->DumpGenICamXML(dir / "x.xml").GetCode(), PvResult::Code::NOT_CONNECTED);
}

TEST_F(DeviceDescription, PacketSizePerChannel) {
    DevicePtr d = connect();
    ASSERT_TRUE(d);
    auto* gev = static_cast<PvDeviceGEV*>(d.get());
    ASSERT_TRUE(gev->SetPacketSize(1400).IsOK());
    std::int64_t size = 0;
    // Read back through the camera's own feature, which shows that the size reached the device and
    // not just the layer.
    ASSERT_TRUE(d->GetParameters()->GetIntegerValue("GevSCPSPacketSize", size).IsOK());
    EXPECT_EQ(size, 1400);
    EXPECT_EQ(gev->SetPacketSize(100).GetCode(), PvResult::Code::INVALID_PARAMETER);
}

// The stored entry holds the MAC address. Restoring it into an unconnected device first finds and
// connects that camera, then applies the features and link settings.
TEST_F(DeviceDescription, EntriesConnectAnUnconnectedDeviceByItsMac) {
    PvString text;
    {
        // The inner scope ends this connection before the restore, which needs control of the same
        // camera.
        DevicePtr d = connect();
        ASSERT_TRUE(d);
        d->GetParameters()->SetIntegerValue("TestIncrement", 46);
        d->GetCommunicationParameters()->SetIntegerValue("AnswerTimeout", 1700);
        std::int64_t ip = 0;
        ASSERT_TRUE(d->GetCommunicationParameters()->GetIntegerValue("IPAddress", ip).IsOK());
        EXPECT_EQ(ip, 0x7F000001);
        PvConfigurationWriter writer;
        ASSERT_TRUE(writer.Store(d.get(), "DeviceConfiguration").IsOK());
        writer.SaveToString(text);
    }
    camera_->write_register(0x1f0, 0); // anything; the camera is free again
    PvConfigurationReader reader;
    ASSERT_TRUE(reader.LoadFromString(text).IsOK());
    PvDeviceGEV fresh;
    ASSERT_TRUE(reader.Restore(PvString("DeviceConfiguration"), &fresh).IsOK());
    EXPECT_TRUE(fresh.IsConnected());
    EXPECT_EQ(fresh.GetMACAddress(), kMacText);
    std::int64_t v = 0;
    fresh.GetParameters()->GetIntegerValue("TestIncrement", v);
    EXPECT_EQ(v, 46);
    fresh.GetCommunicationParameters()->GetIntegerValue("AnswerTimeout", v);
    EXPECT_EQ(v, 1700);
    fresh.Disconnect();

    // The same entry for a device that is not there: the restore fails, nothing connects.
    std::string absent = text.str();
    const auto at = absent.find(kMacText);
    ASSERT_NE(at, std::string::npos);
    // 17 is the length of a MAC address as text: six pairs of digits and five colons. The rest of
    // the entry stays the same, so only the identity can make the restore fail.
    absent.replace(at, 17, "00:11:22:33:44:55");
    PvConfigurationReader other;
    ASSERT_TRUE(other.LoadFromString(absent).IsOK());
    PvDeviceGEV lonely;
    EXPECT_EQ(other.Restore(0u, &lonely).GetCode(), PvResult::Code::NOT_FOUND);
    EXPECT_FALSE(lonely.IsConnected());
}

// A device that was never connected stores its link settings without a MAC address, and restoring
// such an entry sets them without connecting anything.
TEST(VaziDefaults, AnUnconnectedDeviceCarriesLinkSettingsOnly) {
    PvDeviceGEV defaults;
    defaults.GetCommunicationParameters()->SetIntegerValue("DefaultHeartbeatTimeout", 5000);
    defaults.GetCommunicationParameters()->SetBooleanValue("AutoNegotiation", false);
    defaults.GetCommunicationParameters()->SetIntegerValue("DefaultPacketSize", 8000);
    PvConfigurationWriter writer;
    ASSERT_TRUE(writer.Store(&defaults, "").IsOK());
    PvString text;
    writer.SaveToString(text);
    EXPECT_EQ(text.str().find("<mac>"), std::string::npos);

    PvConfigurationReader reader;
    ASSERT_TRUE(reader.LoadFromString(text).IsOK());
    PvDeviceGEV next;
    ASSERT_TRUE(reader.Restore(0u, &next).IsOK());
    EXPECT_FALSE(next.IsConnected());
    std::int64_t v = 0;
    // Starts as true, so the false checked below must have been read from the restored settings.
    bool automatic = true;
    next.GetCommunicationParameters()->GetIntegerValue("DefaultHeartbeatTimeout", v);
    EXPECT_EQ(v, 5000);
    next.GetCommunicationParameters()->GetBooleanValue("AutoNegotiation", automatic);
    EXPECT_FALSE(automatic);
    next.GetCommunicationParameters()->GetIntegerValue("DefaultPacketSize", v);
    EXPECT_EQ(v, 8000);
    // Starts out non-empty so that the read has something to overwrite.
    PvString guid("x");
    PvDeviceU3V usb;
    ASSERT_TRUE(usb.GetCommunicationParameters()->GetStringValue("DeviceGUID", guid).IsOK());
    EXPECT_EQ(guid, "");
    EXPECT_EQ(usb.GetDefaultGenICamXMLFilename(guid).GetCode(), PvResult::Code::NOT_SUPPORTED);
}

} // namespace

#include "vazi/gen_state_stack.h"

namespace {

TEST_F(DeviceDescription, VisibilityDisplayNamesAndTemporaryValues) {
    DevicePtr d = connect();
    ASSERT_TRUE(d);
    PvGenParameterArray* p = d->GetParameters();
    EXPECT_EQ(p->Get("PixelFormat")->GetVisibility(), PvGenVisibilityBeginner);
    EXPECT_EQ(p->Get("TestIncrement")->GetVisibility(), PvGenVisibilityExpert);
    const PvGenEnumEntry* entry = nullptr;
    ASSERT_TRUE(p->GetEnum("PixelFormat")->GetEntryByName("Mono8", &entry).IsOK());
    PvString shown;
    ASSERT_TRUE(entry->GetDisplayName(shown).IsOK());
    // An entry without a display name falls back to its symbolic name.
    EXPECT_EQ(shown, "Mono8"); // no display name of its own

    p->SetIntegerValue("TestIncrement", 44);
    p->SetEnumValue("PixelFormat", PvString("Mono8"));
    // The stack puts back what it changed when it is destroyed. The lambda is run once to its
    // normal end and once left by an exception, since both must restore the values.
    auto temporarily = [&](bool fail) {
        PvGenStateStack stack(p);
        EXPECT_TRUE(stack.SetIntegerValue("TestIncrement", 48).IsOK());
        EXPECT_TRUE(stack.SetEnumValue("PixelFormat", PvString("Mono16")).IsOK());
        // A failed set is reported and leaves the changes made before it in place.
        EXPECT_FALSE(stack.SetIntegerValue("NoSuchFeature", 1).IsOK());
        std::int64_t v = 0;
        p->GetIntegerValue("TestIncrement", v);
        EXPECT_EQ(v, 48);
        if (fail)
            throw std::runtime_error("leaving early");
    };
    temporarily(false);
    EXPECT_THROW(temporarily(true), std::runtime_error);
    std::int64_t v = 0;
    p->GetIntegerValue("TestIncrement", v);
    // 44 and not 48: both runs, the one that threw included, put the earlier value back.
    EXPECT_EQ(v, 44);
    PvString format;
    p->GetEnumValue("PixelFormat", format);
    EXPECT_EQ(format, "Mono8");
}

} // namespace
