// The viewer's feature dialog driven as a user does: the camera connected, the dialog opened
// from the Features button, categories opened, values typed into a row's field and Return.
#pragma once

#include "desktop/sim_camera.h"
#include "viewer_desktop.h"

namespace viewer_desktop {

inline const char* const kFeatures = "Camera Features";

// The fake camera's registers of the rows the tests edit.
constexpr std::uint32_t kWidthRegister = 0x100, kHeightRegister = 0x104, kExposureRegister = 0x120,
                        kFloatRegister = 0x1010, kIncrementRegister = 0x1008, kHexRegister = 0x1004,
                        kLockRegister = 0x1300, kLockedRegister = 0x1304;
// Its trigger's mode (1 on), source (1 software) and software trigger.
constexpr std::uint32_t kTriggerModeRegister = 0x300, kTriggerSourceRegister = 0x304,
                        kTriggerSoftwareRegister = 0x30c;

inline double cameraFloat(const sim::FakeGigeCamera& camera) {
    return desktop::cameraDouble(camera, kFloatRegister);
}

class FeatureDesktop : public ViewerDesktop {
protected:
    // Connects the camera and opens its features; every category is collapsed.
    void openFeatures() {
        ASSERT_TRUE(locateMainWindow());
        connectCamera();
        // Once the connection is made, which comes after the chooser closes.
        ASSERT_TRUE(until([&] {
            const desktop::LayoutEntry* features = layout_.control(kMain, "Features");
            return features != nullptr && features->has('e');
        })) << "not connected";
        ASSERT_TRUE(clickAt(layout_.control(kMain, "Features")->box));
        ASSERT_TRUE(settled(kFeatures)) << "the feature dialog did not open";
        ASSERT_TRUE(until([&] { return layout_.row(kFeatures, "VzTest") != nullptr; }));
        expectWhole(kFeatures);
    }
    // Opens or closes a category with the arrow left of its name.
    void toggleCategory(const std::string& name) {
        const desktop::LayoutEntry* row = layout_.row(kFeatures, name);
        ASSERT_NE(row, nullptr) << name;
        const bool wasOpen = row->has('x');
        ASSERT_TRUE(x_.click(row->box.x - 10, row->box.cy()));
        ASSERT_TRUE(until([&] {
            const desktop::LayoutEntry* now = layout_.row(kFeatures, name);
            return now != nullptr && now->has('x') != wasOpen;
        })) << name;
    }
    // The tree as the user sees it: the rows shown, where, which are open and which is current,
    // and its scroll position.
    std::string treeState() {
        std::string state;
        for (const desktop::LayoutEntry* r : layout_.rows(kFeatures))
            state += r->name + " " + std::to_string(r->box.y) + " " + r->flags + "\n";
        if (const desktop::LayoutEntry* tree = layout_.controlOfType(kFeatures, "QTreeWidget"))
            state += "scroll " + tree->text;
        return state;
    }
    // The text of the row's open editor.
    std::string editorText() {
        for (const char* type : {"QSpinBox", "QDoubleSpinBox", "QLineEdit"})
            if (const desktop::LayoutEntry* e = layout_.controlOfType(kFeatures, type))
                return e->text;
        return {};
    }
    // Whether the open editor shows text in the refusal's red (the text field's own pixels, read
    // from the screen).
    bool editorRed() {
        const desktop::LayoutEntry* e = layout_.controlOfType(kFeatures, "QLineEdit");
        const auto w = x_.find(kFeatures, viewer_->pid());
        if (e == nullptr || !w)
            return false;
        const Screenshot s = x_.capture(*w);
        const WindowGeometry g = x_.geometry(*w);
        for (int y = e->box.y - g.y; y < e->box.y - g.y + e->box.h; ++y)
            for (int x = e->box.x - g.x; x < e->box.x - g.x + e->box.w; ++x) {
                if (x < 0 || y < 0 || x >= s.width || y >= s.height)
                    continue;
                const std::uint32_t p = s.at(x, y);
                const int r = int(p >> 16) & 0xFF, gr = int(p >> 8) & 0xFF, b = int(p) & 0xFF;
                if (r > 120 && gr < 80 && b < 80)
                    return true;
            }
        return false;
    }
    // Clicks the row's name or its value's text field (at its right end: a decimal row's slider
    // lies at the left of its field), types `text`, checks that nothing reached the camera
    // before Return, presses Return and waits until `written` holds; the tree is then as it was
    // before Return: the same rows open and in their places, the edited row current.
    // `beforeReturn` runs its checks on the typed text before Return.
    void typeInto(const std::string& row, bool onValue, const std::string& text,
                  const std::function<bool()>& unchanged, const std::function<bool()>& written,
                  const std::function<void()>& beforeReturn = {}) {
        SCOPED_TRACE(row + " <- " + text);
        const desktop::LayoutEntry* r = layout_.row(kFeatures, row);
        ASSERT_NE(r, nullptr);
        ASSERT_TRUE(onValue ? x_.click(r->frame.x + r->frame.w - 30, r->frame.cy())
                            : clickAt(r->box));
        ASSERT_TRUE(until([&] {
            const desktop::LayoutEntry* now = layout_.row(kFeatures, row);
            return now != nullptr && now->has('c');
        }));
        ASSERT_TRUE(x_.type(text));
        ASSERT_TRUE(until([&] { return editorText() == text; }))
            << "typed, shown: " << editorText();
        EXPECT_TRUE(unchanged()) << "written before Return";
        if (beforeReturn)
            beforeReturn();
        const std::string before = treeState();
        ASSERT_TRUE(x_.key("Return"));
        EXPECT_TRUE(until(written, 10000)) << "not written; the field shows " << editorText();
        // Once the rows the write affects have been read back.
        platform::clock::sleep_ms(300);
        layout_ = desktop::WindowLayout::read(layoutFile());
        EXPECT_EQ(treeState(), before) << "the tree changed with the edit";
    }
    std::uint32_t reg(std::uint32_t address) { return camera_->read_register(address); }
    // Saves the configuration through File > Save Current Configuration, typed as a user types;
    // what the file holds.
    std::string saveConfiguration(const std::string& name, const std::string& mustHold) {
        openMenu("alt+f", "Down Return");
        const auto save = window("Save configuration file");
        EXPECT_TRUE(save.has_value()) << "no save dialog";
        if (!save)
            return {};
        const fs::path configuration = root_.path / name;
        EXPECT_TRUE(x_.activate(*save));
        EXPECT_TRUE(x_.key("ctrl+a"));
        EXPECT_TRUE(x_.type(configuration.string()));
        EXPECT_TRUE(x_.key("Return"));
        EXPECT_TRUE(desktop::waitFor(*viewer_, [&] {
            return read(configuration).find(mustHold) != std::string::npos;
        })) << "no configuration written";
        return read(configuration);
    }
};

} // namespace viewer_desktop
