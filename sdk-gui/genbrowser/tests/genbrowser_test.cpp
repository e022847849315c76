// The vAZI layer's feature window over the fake camera's parameters, from a host without Qt.
#include "VZFeatureBrowserWidget/CameraFeatureWidget.h"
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
#include <sstream>
#include <sys/mman.h>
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

TEST(GenBrowser, ModelessWindowEditsThroughTheLayerAndCloses) {
    if (!g_private_network)
        GTEST_SKIP() << "needs a private network namespace (root)";
    sim::FakeGigeCamera fake;
    ASSERT_TRUE(fake.running());
    fake.set_frame_size(64, 32);
    PvResult r;
    PvDevice* device = PvDevice::CreateAndConnect(PvString("127.0.0.1"), &r);
    ASSERT_NE(device, nullptr) << r.GetDescription().str();
    genbrowser::install();
    {
        PvGenBrowserWnd window;
        window.SetTitle("GEV Device Control");
        window.SetGenParameterArray(device->GetParameters());
        ASSERT_TRUE(window.ShowModeless().IsOK());
        EXPECT_NE(window.GetHandle(), nullptr);
        EXPECT_TRUE(vzqt::guiThreadIsOwn());
        CameraFeatureWidget* widget = openWidget();
        ASSERT_NE(widget, nullptr);
        QString title;
        std::int64_t shown = 0;
        vzqt::invokeOnGuiThread([&] {
            title = widget->featureDialog()->windowTitle();
            const auto& tree = widget->level(0);
            QtProperty* width = tree.ints->propertyByFeatureName("Width");
            ASSERT_NE(width, nullptr);
            tree.ints->setValue(width, 32); // as the user would
            shown = tree.ints->value(tree.ints->propertyByFeatureName("Width"));
        });
        EXPECT_EQ(title, "GEV Device Control");
        std::int64_t width = 0;
        ASSERT_TRUE(device->GetParameters()->GetIntegerValue("Width", width).IsOK());
        EXPECT_EQ(width, 32);
        EXPECT_EQ(shown, 32);
        ASSERT_TRUE(window.Close().IsOK());
        EXPECT_EQ(window.GetHandle(), nullptr);
        EXPECT_EQ(openWidget(), nullptr);
    }
    PvDevice::Free(device);
}

// The simulated camera's description with one Guru feature (TestHex): it has Beginner, Expert
// (TestIncrement) and invisible (TestHidden) ones of its own.
std::string descriptionWithAGuruFeature(const std::filesystem::path& folder) {
    std::ifstream in(sim::sim_camera_xml_path());
    std::stringstream text;
    text << in.rdbuf();
    std::string xml = text.str();
    const std::string hex = "<Integer Name=\"TestHex\" NameSpace=\"Custom\">";
    const auto at = xml.find(hex);
    if (at == std::string::npos)
        return {};
    xml.insert(at + hex.size(), "<Visibility>Guru</Visibility>");
    const auto path = folder / "guru-camera.xml";
    std::ofstream(path) << xml;
    return path.string();
}

// Each level's tree shows the parameters of its level and the levels below it, none of the
// invisible ones; an edit in the Guru tree writes through the layer and every tree follows.
TEST(GenBrowser, EveryLevelShowsItsFeatures) {
    if (!g_private_network)
        GTEST_SKIP() << "needs a private network namespace (root)";
    platform::testing::TempDir folder("vzgenbrowser-levels");
    const std::string xml = descriptionWithAGuruFeature(folder.path);
    ASSERT_FALSE(xml.empty());
    sim::FakeGigeCamera fake("VZSIM0001", xml);
    ASSERT_TRUE(fake.running());
    PvResult r;
    PvDevice* device = PvDevice::CreateAndConnect(PvString("127.0.0.1"), &r);
    ASSERT_NE(device, nullptr) << r.GetDescription().str();
    genbrowser::install();
    {
        PvGenBrowserWnd window;
        window.SetTitle("GEV Device Control");
        window.SetGenParameterArray(device->GetParameters());
        ASSERT_TRUE(window.ShowModeless().IsOK());
        CameraFeatureWidget* widget = openWidget();
        ASSERT_NE(widget, nullptr);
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
                    EXPECT_EQ(widget->level(level).ints->propertyByFeatureName(row.name) != nullptr,
                              shown[level])
                        << "level " << level + 1;
            }
            const auto& guru = widget->level(2);
            guru.ints->setValue(guru.ints->propertyByFeatureName("Width"), 48);
        });
        std::int64_t width = 0;
        ASSERT_TRUE(device->GetParameters()->GetIntegerValue("Width", width).IsOK());
        EXPECT_EQ(width, 48);
        vzqt::invokeOnGuiThread([&] {
            for (int level = 0; level < 3; ++level) {
                const auto& tree = widget->level(level);
                EXPECT_EQ(tree.ints->value(tree.ints->propertyByFeatureName("Width")), 48)
                    << "level " << level + 1;
            }
        });
        ASSERT_TRUE(window.Close().IsOK());
    }
    PvDevice::Free(device);
}

} // namespace
