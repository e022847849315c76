// The viewer's feature dialog as a user edits it on a desktop: values typed into a row's field
// right after a click on the row, on the C and on a German desktop, read back from the camera and
// from the saved configuration; the tree as it was after each edit; the three visibility levels.
#include "desktop/sim_camera.h"
#include "viewer_desktop.h"

namespace {

using namespace viewer_desktop;

const char* const kFeatures = "Camera Features";

// The fake camera's registers of the rows the tests edit.
constexpr std::uint32_t kWidthRegister = 0x100, kHeightRegister = 0x104, kFloatRegister = 0x1010,
                        kIncrementRegister = 0x1008;

double cameraFloat(const sim::FakeGigeCamera& camera) {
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
    // Clicks the row's name or its value's text field (at its right end: a decimal row's slider
    // lies at the left of its field), types `text`, checks that nothing reached the camera
    // before Return, presses Return and waits until `written` holds; the tree is then as it was
    // before Return: the same rows open and in their places, the edited row current.
    void typeInto(const std::string& row, bool onValue, const std::string& text,
                  const std::function<bool()>& unchanged, const std::function<bool()>& written) {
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
        const std::string before = treeState();
        ASSERT_TRUE(x_.key("Return"));
        EXPECT_TRUE(until(written, 10000)) << "not written; the field shows " << editorText();
        // Once the rows the write affects have been read back.
        platform::clock::sleep_ms(300);
        layout_ = desktop::WindowLayout::read(layoutFile());
        EXPECT_EQ(treeState(), before) << "the tree changed with the edit";
    }
    std::uint32_t reg(std::uint32_t address) { return camera_->read_register(address); }
};

// The desktop's locale: the viewer runs in it, and the numbers typed follow it.
class FeatureEditsDesktop : public FeatureDesktop,
                            public ::testing::WithParamInterface<const char*> {
protected:
    std::vector<std::string> extraEnvironment() const override {
        return {std::string("LC_ALL=") + GetParam()};
    }
    std::string decimalPoint() const { return std::string(GetParam()) == "C" ? "." : ","; }
    std::string groupSeparator() const { return std::string(GetParam()) == "C" ? "," : "."; }
};

TEST_P(FeatureEditsDesktop, TypedValuesReachTheCameraWholeAndTheTreeStaysAsItWas) {
    openFeatures();
    toggleCategory("ImageFormatControl");

    // A click on the row's name or on its value, and every key typed goes to the camera on
    // Return, and only then.
    const std::uint32_t height = reg(kHeightRegister), width = reg(kWidthRegister);
    typeInto(
        "Height", false, "256", [&] { return reg(kHeightRegister) == height; },
        [&] { return reg(kHeightRegister) == 256; });
    typeInto(
        "Width", true, "128", [&] { return reg(kWidthRegister) == width; },
        [&] { return reg(kWidthRegister) == 128; });

    // A decimal value in the desktop's notation, in a tree scrolled down to its last category.
    toggleCategory("VzTest");
    const desktop::LayoutEntry* tree = layout_.controlOfType(kFeatures, "QTreeWidget");
    ASSERT_NE(tree, nullptr);
    // Wheel notches, each from a point of its own (a pointer move to where the pointer is
    // already would never report done).
    for (int notch = 0; notch < 3; ++notch)
        ASSERT_TRUE(x_.click(tree->box.cx() + notch, tree->box.cy(), 5));
    ASSERT_TRUE(until([&] {
        const desktop::LayoutEntry* t = layout_.controlOfType(kFeatures, "QTreeWidget");
        return t != nullptr && t->text != "0" && layout_.row(kFeatures, "TestFloat") != nullptr;
    })) << "the tree did not scroll to TestFloat";
    const double first = cameraFloat(*camera_);
    typeInto(
        "TestFloat", false, "2" + decimalPoint() + "5",
        [&] { return cameraFloat(*camera_) == first; },
        [&] { return cameraFloat(*camera_) == 2.5; });
    // The other separator is no decimal point here: refused, the value stays.
    typeInto(
        "TestFloat", true, "7" + groupSeparator() + "5",
        [&] { return cameraFloat(*camera_) == 2.5; },
        [&] { return editorText() == "2" + decimalPoint() + "50"; });
    EXPECT_EQ(cameraFloat(*camera_), 2.5);

    // The saved configuration holds the value in the C form.
    openMenu("alt+f", "Down Return");
    const auto save = window("Save configuration file");
    ASSERT_TRUE(save.has_value()) << "no save dialog";
    const fs::path configuration = root_.path / "configuration.txt";
    ASSERT_TRUE(x_.activate(*save));
    ASSERT_TRUE(x_.key("ctrl+a"));
    ASSERT_TRUE(x_.type(configuration.string()));
    ASSERT_TRUE(x_.key("Return"));
    ASSERT_TRUE(desktop::waitFor(*viewer_, [&] {
        return read(configuration).find("TestFloat") != std::string::npos;
    })) << "no configuration written";
    const std::string saved = read(configuration);
    EXPECT_NE(saved.find("TestFloat 2.500000\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Width 128\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Height 256\n"), std::string::npos) << saved;
    x_.close(main_);
    EXPECT_EQ(viewer_->waitExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Locales, FeatureEditsDesktop, ::testing::Values("C", "de_DE.UTF-8"),
                         [](const auto& info) {
                             return std::string(info.param) == "C" ? "C" : "German";
                         });

// A camera with a feature at each level: TestIncrement is an Expert feature, TestHex a Guru one.
class FeatureLevelsDesktop : public FeatureDesktop {
protected:
    std::string cameraDescription() const override {
        return desktop::descriptionWithAGuruFeature(root_.path);
    }
    // Chooses the level in the dialog's visibility list, by a click on the list and one on the
    // entry; the category VzTest opened in the tree it shows.
    void chooseLevel(const std::string& level) {
        SCOPED_TRACE(level);
        const desktop::LayoutEntry* combo = layout_.controlOfType(kFeatures, "QComboBox");
        ASSERT_NE(combo, nullptr);
        ASSERT_TRUE(clickAt(combo->box));
        const desktop::LayoutEntry* entry = nullptr;
        ASSERT_TRUE(until([&] {
            for (const desktop::LayoutEntry& e : layout_.entries())
                if (e.kind == 'I' && e.window != kFeatures && e.name == level)
                    entry = &e;
            return entry != nullptr;
        })) << "the list did not open";
        ASSERT_TRUE(clickAt(entry->box));
        ASSERT_TRUE(until([&] {
            const desktop::LayoutEntry* c = layout_.controlOfType(kFeatures, "QComboBox");
            return c != nullptr && c->text == level && layout_.row(kFeatures, "VzTest");
        }));
        if (!layout_.row(kFeatures, "VzTest")->has('x'))
            toggleCategory("VzTest");
        expectWhole(kFeatures);
    }
};

TEST_F(FeatureLevelsDesktop, EachLevelShowsItsFeatures) {
    openFeatures();
    const struct {
        const char* level;
        bool expert, guru;
    } levels[] = {{"Expert", true, false}, {"Guru", true, true}, {"Beginner", false, false}};
    for (const auto& l : levels) {
        chooseLevel(l.level);
        EXPECT_NE(layout_.row(kFeatures, "TestBoolean"), nullptr) << l.level;
        EXPECT_EQ(layout_.row(kFeatures, "TestIncrement") != nullptr, l.expert) << l.level;
        EXPECT_EQ(layout_.row(kFeatures, "TestHex") != nullptr, l.guru) << l.level;
    }
    // An Expert feature edited in the Guru tree reaches the camera.
    chooseLevel("Guru");
    const std::uint32_t before = reg(kIncrementRegister);
    typeInto(
        "TestIncrement", true, "40", [&] { return reg(kIncrementRegister) == before; },
        [&] { return reg(kIncrementRegister) == 40; });
    x_.close(main_);
    EXPECT_EQ(viewer_->waitExit(), 0);
}

} // namespace
