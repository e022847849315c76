// The vAZI layer's feature window over the fake camera's parameters, from a host without Qt:
// edits through the layer, the levels, addresses in dotted form.
#include "VZFeatureBrowserWidget/CameraFeatureWidget.h"
#include "desktop/sim_camera.h"
#include "genbrowser/genbrowser.h"
#include "platform/gige/testing.h"
#include "platform/temp_dir.h"
#include "propertyeditor/managers.h"
#include "qtcall/qtcall.h"
#include "vazi/device.h"
#include "vazi/windows.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/mman.h>
#include <tuple>
#include <unistd.h>

namespace sim = platform::gige::testing;

namespace {

const bool g_private_network = [] {
    static const std::string table = "/vzgenbrowser-test-slots-" + std::to_string(getpid());
    setenv("VZ_GEV_SLOT_TABLE", table.c_str(), 1);
    std::atexit([] { shm_unlink(table.c_str()); });
    return sim::enter_private_network();
}();

// The feature dialog on screen, found on the GUI thread.
CameraFeatureWidget* openWidget() {
    CameraFeatureWidget* found = nullptr;
    vzqt::invokeOnGuiThread([&] {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* widget = qobject_cast<CameraFeatureWidget*>(w))
                found = widget;
    });
    return found;
}

// A modeless feature window over the parameters of the fake camera with the given description
// ("": the simulated camera's).
class GenBrowserWindow : public ::testing::Test {
protected:
    void open(const std::string& description = {}) {
        if (!g_private_network)
            GTEST_SKIP() << platform::gige::testing::private_network_problem();
        fake_.emplace("VZSIM0001", description);
        ASSERT_TRUE(fake_->running());
        fake_->set_frame_size(64, 32);
        PvResult r;
        device_ = PvDevice::CreateAndConnect(PvString("127.0.0.1"), &r);
        ASSERT_NE(device_, nullptr) << r.GetDescription().str();
        genbrowser::install();
        window_.emplace();
        window_->SetTitle("GEV Device Control");
        window_->SetGenParameterArray(device_->GetParameters());
        ASSERT_TRUE(window_->ShowModeless().IsOK());
        widget_ = openWidget();
        ASSERT_NE(widget_, nullptr);
    }
    void TearDown() override {
        window_.reset();
        if (device_ != nullptr)
            PvDevice::Free(device_);
    }
    std::int64_t cameraInteger(const char* name) {
        std::int64_t value = 0;
        EXPECT_TRUE(device_->GetParameters()->GetIntegerValue(name, value).IsOK()) << name;
        return value;
    }

    platform::testing::TempDir folder_{"vzgenbrowser"};
    std::optional<sim::FakeGigeCamera> fake_;
    PvDevice* device_ = nullptr;
    std::optional<PvGenBrowserWnd> window_;
    CameraFeatureWidget* widget_ = nullptr;
};

TEST_F(GenBrowserWindow, ModelessWindowEditsThroughTheLayerAndCloses) {
    open();
    EXPECT_NE(window_->GetHandle(), nullptr);
    EXPECT_TRUE(vzqt::guiThreadIsOwn());
    QString title;
    std::int64_t shown = 0;
    vzqt::invokeOnGuiThread([&] {
        title = widget_->featureDialog()->windowTitle();
        const auto& tree = widget_->level(0);
        QtProperty* width = tree.ints->propertyByFeatureName("Width");
        ASSERT_NE(width, nullptr);
        tree.ints->setValue(width, 32); // as the user would
        shown = tree.ints->value(tree.ints->propertyByFeatureName("Width"));
    });
    EXPECT_EQ(title, "GEV Device Control");
    EXPECT_EQ(cameraInteger("Width"), 32);
    EXPECT_EQ(shown, 32);
    ASSERT_TRUE(window_->Close().IsOK());
    EXPECT_EQ(window_->GetHandle(), nullptr);
    EXPECT_EQ(openWidget(), nullptr);
}

// Each level's tree shows the parameters of its level and the levels below it, none of the
// invisible ones; an edit in the Guru tree writes through the layer and every tree follows.
TEST_F(GenBrowserWindow, EveryLevelShowsItsFeatures) {
    const std::string description = desktop::descriptionWithAGuruFeature(folder_.path);
    ASSERT_FALSE(description.empty());
    open(description);
    const struct {
        const char* name;
        bool beginner, expert, guru;
    } rows[] = {
        {"Width", true, true, true},
        {"TestIncrement", false, true, true},
        {"TestHex", false, false, true},
        {"TestHidden", false, false, false},
    };
    vzqt::invokeOnGuiThread([&] {
        for (const auto& row : rows) {
            SCOPED_TRACE(row.name);
            const bool shown[] = {row.beginner, row.expert, row.guru};
            for (int level = 0; level < 3; ++level)
                EXPECT_EQ(widget_->level(level).ints->propertyByFeatureName(row.name) != nullptr,
                          shown[level])
                    << "level " << level + 1;
        }
        const auto& guru = widget_->level(2);
        guru.ints->setValue(guru.ints->propertyByFeatureName("Width"), 48);
    });
    EXPECT_EQ(cameraInteger("Width"), 48);
    vzqt::invokeOnGuiThread([&] {
        for (int level = 0; level < 3; ++level) {
            const auto& tree = widget_->level(level);
            EXPECT_EQ(tree.ints->value(tree.ints->propertyByFeatureName("Width")), 48)
                << "level " << level + 1;
        }
    });
}

// The simulated camera's description with the bootstrap's current and persistent IP addresses
// as cameras describe them (Representation IPV4Address), in the category VzTest.
std::string descriptionWithAddresses(const std::filesystem::path& folder) {
    std::ifstream in(sim::sim_camera_xml_path());
    std::stringstream text;
    text << in.rdbuf();
    std::string xml = text.str();
    const std::string listed = "<pFeature>TestHex</pFeature>";
    const auto at = xml.find(listed);
    const auto end = xml.rfind("</RegisterDescription>");
    if (at == std::string::npos || end == std::string::npos)
        return {};
    std::string nodes;
    for (const auto& [name, address, access] :
         {std::tuple{"GevCurrentIPAddress", "0x0024", "RO"},
          std::tuple{"GevPersistentIPAddress", "0x064C", "RW"}})
        nodes += std::string("<Integer Name=\"") + name + "\"><pValue>" + name +
                 "Reg</pValue><Representation>IPV4Address</Representation></Integer>\n" +
                 "<IntReg Name=\"" + name + "Reg\"><Address>" + address +
                 "</Address><Length>4</Length><AccessMode>" + access +
                 "</AccessMode><pPort>Device</pPort><Sign>Unsigned</Sign>"
                 "<Endianess>BigEndian</Endianess></IntReg>\n";
    xml.insert(end, nodes);
    xml.insert(
        at + listed.size(),
        "<pFeature>GevCurrentIPAddress</pFeature><pFeature>GevPersistentIPAddress</pFeature>");
    const auto path = folder / "address-camera.xml";
    std::ofstream(path) << xml;
    return path.string();
}

// An integer the description gives as an IPv4 address is a row of dotted text in every level,
// read-only as the parameter is; a dotted address typed into a writable one is written as the
// number it stands for, and a text that is no address writes nothing and shows the camera's value
// again.
TEST_F(GenBrowserWindow, Ipv4AddressesShowAndAreTypedDotted) {
    const std::string description = descriptionWithAddresses(folder_.path);
    ASSERT_FALSE(description.empty());
    open(description);
    fake_->write_register(0x064C, 0x0A000001); // 10.0.0.1
    vzqt::invokeOnGuiThread([&] {
        for (int level = 0; level < 3; ++level) {
            SCOPED_TRACE(level + 1);
            const auto& tree = widget_->level(level);
            QtProperty* current = tree.strings->propertyByFeatureName("GevCurrentIPAddress");
            ASSERT_NE(current, nullptr);
            EXPECT_EQ(tree.ints->propertyByFeatureName("GevCurrentIPAddress"), nullptr);
            EXPECT_EQ(tree.strings->value(current), "127.0.0.1");
            EXPECT_TRUE(current->isReadOnly());
            EXPECT_EQ(tree.strings->inputMask(current), "000.000.000.000");
        }
    });
    const struct {
        const char* typed;
        std::int64_t written;
        const char* shown;
    } cases[] = {
        {"192.168.1.10", 0xC0A8010A, "192.168.1.10"},
        {"192.168.1.300", 0xC0A8010A, "192.168.1.10"},
        {"10.0 .0 .2", 0x0A000002, "10.0.0.2"}, // the mask's blanks after short octets
        {"...", 0x0A000002, "10.0.0.2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        QString shown;
        vzqt::invokeOnGuiThread([&] {
            const auto& tree = widget_->level(0);
            QtProperty* persistent = tree.strings->propertyByFeatureName("GevPersistentIPAddress");
            ASSERT_NE(persistent, nullptr);
            EXPECT_FALSE(persistent->isReadOnly());
            tree.strings->setValue(persistent, c.typed); // as the row's editor commits it
            shown = tree.strings->value(persistent);
        });
        EXPECT_EQ(cameraInteger("GevPersistentIPAddress"), c.written);
        EXPECT_EQ(shown.toStdString(), c.shown);
    }
}

} // namespace
