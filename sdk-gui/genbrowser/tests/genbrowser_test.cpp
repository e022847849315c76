// The vAZI layer's feature window over the fake camera's parameters, from a host without Qt.
#include "VZFeatureBrowserWidget/CameraFeatureWidget.h"
#include "genbrowser/genbrowser.h"
#include "platform/gige/testing.h"
#include "propertyeditor/managers.h"
#include "qtcall/qtcall.h"
#include "vazi/device.h"
#include "vazi/windows.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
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
        GTEST_SKIP() << platform::gige::testing::private_network_problem();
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

} // namespace
