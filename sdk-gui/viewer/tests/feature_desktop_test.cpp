// The viewer's feature dialog as a user edits it on a desktop: values typed into a row's field
// right after a click on the row, on the C and on a German desktop, read back from the camera and
// from the saved configuration; the tree as it was after each edit; the three visibility levels;
// a refused number red while typed and no longer once the kept value is back; clicks into a
// number row's value that write nothing; a hexadecimal number typed in decimal and with "0x"; a
// write the camera refuses.
#include "feature_desktop.h"

namespace {

using namespace viewer_desktop;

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
    // The other separator is no decimal point here: refused in red, the value stays and shows
    // in the usual colour again.
    typeInto(
        "TestFloat", true, "7" + groupSeparator() + "5",
        [&] { return cameraFloat(*camera_) == 2.5; },
        [&] { return editorText() == "2" + decimalPoint() + "50"; },
        [&] { EXPECT_TRUE(until([&] { return editorRed(); })) << "the refused text is not red"; });
    EXPECT_EQ(cameraFloat(*camera_), 2.5);
    EXPECT_TRUE(until([&] { return editorText() == "2" + decimalPoint() + "50" && !editorRed(); }))
        << "the kept value stays red";

    // The saved configuration holds the value in the C form.
    const std::string saved = saveConfiguration("configuration.txt", "TestFloat");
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

// Clicks into the middle of a number row's value, where a decimal row's editor has its slider:
// the click that opens the editor and a second one into it write nothing, nor does Return after
// them or after a text the field refuses; a typed value is written as typed. Each check that
// nothing was written waits for a later edit of another row to arrive, so that the Return before
// it has been handled.
class FeatureClicksDesktop : public FeatureDesktop {
protected:
    // Two clicks into the middle of the row's value (a pointer already where it is sent would
    // never arrive: the second a few pixels beside the first), then `typed` over the field's
    // whole text, and Return.
    void clickTwiceAndReturn(const std::string& name, const std::string& typed) {
        SCOPED_TRACE(name + " <- '" + typed + "'");
        const desktop::LayoutEntry* r = layout_.row(kFeatures, name);
        ASSERT_NE(r, nullptr);
        const int x = r->frame.cx(), y = r->frame.cy();
        ASSERT_TRUE(x_.click(x, y));
        ASSERT_TRUE(until([&] {
            const desktop::LayoutEntry* now = layout_.row(kFeatures, name);
            return now != nullptr && now->has('c') && !editorText().empty();
        }));
        ASSERT_TRUE(x_.click(x + 4, y));
        if (!typed.empty()) {
            ASSERT_TRUE(x_.key("ctrl+a"));
            ASSERT_TRUE(x_.type(typed));
            ASSERT_TRUE(until([&] { return editorText() == typed; }))
                << "typed, shown: " << editorText();
        }
        ASSERT_TRUE(x_.key("Return"));
    }
};

TEST_F(FeatureClicksDesktop, ClicksIntoANumberRowWriteNothingAndReturnWritesOnlyWhatIsTyped) {
    camera_->write_register(kExposureRegister, 10000);
    openFeatures();
    toggleCategory("ImageFormatControl");
    toggleCategory("AcquisitionControl");
    // Down to the exposure with the wheel, a notch at a time, each from a point of its own.
    const desktop::LayoutEntry* tree = layout_.controlOfType(kFeatures, "QTreeWidget");
    ASSERT_NE(tree, nullptr);
    const int wheelX = tree->box.cx(), wheelY = tree->box.cy();
    for (int notch = 0; notch < 10 && layout_.row(kFeatures, "ExposureTimeAbs") == nullptr;
         ++notch) {
        ASSERT_TRUE(x_.click(wheelX + notch, wheelY, 5));
        until([&] { return layout_.row(kFeatures, "ExposureTimeAbs") != nullptr; }, 1000);
    }
    ASSERT_NE(layout_.row(kFeatures, "ExposureTimeAbs"), nullptr);
    ASSERT_NE(layout_.row(kFeatures, "Width"), nullptr);
    const std::uint32_t width = reg(kWidthRegister);

    // The decimal row: Return alone, then a text the field refuses ("7,5" with the C locale's
    // group separator), then a width typed and written.
    clickTwiceAndReturn("ExposureTimeAbs", "");
    clickTwiceAndReturn("ExposureTimeAbs", "7,5");
    clickTwiceAndReturn("Width", "128");
    EXPECT_TRUE(until([&] { return reg(kWidthRegister) == 128; })) << "the width was not written";
    EXPECT_EQ(reg(kExposureRegister), 10000u) << "a click or Return wrote the exposure";
    EXPECT_TRUE(until([&] { return editorText() == "128"; })) << editorText();

    // The integer row the same, and the exposure typed.
    clickTwiceAndReturn("Width", "");
    clickTwiceAndReturn("Width", "1,5");
    clickTwiceAndReturn("ExposureTimeAbs", "20000");
    EXPECT_TRUE(until([&] { return reg(kExposureRegister) == 20000; }))
        << "the exposure was not written";
    EXPECT_EQ(reg(kWidthRegister), 128u) << "a click or Return wrote the width";
    EXPECT_NE(width, 128u);
    EXPECT_TRUE(until([&] { return editorText() == "20000.00"; })) << editorText();
    x_.close(main_);
    EXPECT_EQ(viewer_->waitExit(), 0);
}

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

// The simulated camera's description with a feature that another one locks: TestLocked, which
// TestLock = 1 locks in the camera while the dialog still offers it.
class FeatureRowsDesktop : public FeatureDesktop {
protected:
    std::string cameraDescription() const override {
        std::ifstream in(sim::sim_camera_xml_path());
        std::stringstream text;
        text << in.rdbuf();
        std::string xml = text.str();
        const std::string listed = "<pFeature>TestHex</pFeature>";
        const auto at = xml.find(listed);
        const auto end = xml.rfind("</RegisterDescription>");
        if (at == std::string::npos || end == std::string::npos)
            return {};
        xml.insert(end, R"(
	<Integer Name="TestLock" NameSpace="Custom">
		<pValue>TestLockRegister</pValue>
		<Min>0</Min>
		<Max>1</Max>
	</Integer>
	<IntReg Name="TestLockRegister" NameSpace="Custom">
		<Address>0x1300</Address>
		<Length>4</Length>
		<AccessMode>RW</AccessMode>
		<pPort>Device</pPort>
		<Endianess>BigEndian</Endianess>
	</IntReg>
	<Integer Name="TestLocked" NameSpace="Custom">
		<pIsLocked>TestLock</pIsLocked>
		<pValue>TestLockedRegister</pValue>
		<Min>0</Min>
		<Max>1000</Max>
	</Integer>
	<IntReg Name="TestLockedRegister" NameSpace="Custom">
		<Address>0x1304</Address>
		<Length>4</Length>
		<AccessMode>RW</AccessMode>
		<pPort>Device</pPort>
		<Endianess>BigEndian</Endianess>
	</IntReg>
)");
        xml.insert(at + listed.size(),
                   "<pFeature>TestLock</pFeature><pFeature>TestLocked</pFeature>");
        const fs::path path = root_.path / "locking-camera.xml";
        std::ofstream(path) << xml;
        return path.string();
    }
    // Turns the tree's wheel until the row shows.
    void showRow(const std::string& name) {
        const desktop::LayoutEntry* tree = layout_.controlOfType(kFeatures, "QTreeWidget");
        ASSERT_NE(tree, nullptr);
        for (int notch = 0; notch < 20 && layout_.row(kFeatures, name) == nullptr; ++notch) {
            ASSERT_TRUE(x_.click(tree->box.cx() + notch % 5, tree->box.cy(), 5));
            until([&] { return layout_.row(kFeatures, name) != nullptr; }, 1000);
        }
        ASSERT_NE(layout_.row(kFeatures, name), nullptr) << name << " does not show";
    }
};

// A hexadecimal number is an integer row: shown as 0x00FF, typed in decimal or with "0x",
// written to the camera so, and saved as the configuration file writes it. A write the camera
// refuses is told in the message pane and the row shows the camera's value again.
TEST_F(FeatureRowsDesktop, HexNumberRowAndARefusedWrite) {
    openFeatures();
    toggleCategory("VzTest");
    showRow("TestLocked");
    camera_->write_register(kHexRegister, 0x12);
    typeInto(
        "TestHex", true, "255", [&] { return reg(kHexRegister) == 0x12; },
        [&] { return reg(kHexRegister) == 255; });
    EXPECT_TRUE(until([&] { return editorText() == "0x00FF"; })) << editorText();
    // Clicked on its name this time: a pointer already where it is sent would never arrive.
    typeInto(
        "TestHex", false, "0xff0", [&] { return reg(kHexRegister) == 255; },
        [&] { return reg(kHexRegister) == 0xFF0; });
    EXPECT_TRUE(until([&] { return editorText() == "0x0FF0"; })) << editorText();

    // TestLock = 1 locks TestLocked in the camera; the dialog still offers the row, and the
    // library refuses what is typed there.
    typeInto(
        "TestLock", true, "1", [&] { return reg(kLockRegister) == 0; },
        [&] { return reg(kLockRegister) == 1; });
    typeInto(
        "TestLocked", true, "40", [&] { return reg(kLockedRegister) == 0; },
        [&] { return paneText().find("TestLocked was not written") != std::string::npos; });
    EXPECT_EQ(reg(kLockedRegister), 0u);
    EXPECT_TRUE(until([&] { return editorText() != "40"; })) << "the row keeps the refused value";

    const std::string saved = saveConfiguration("hex.txt", "TestHex");
    EXPECT_NE(saved.find("TestHex 0x0FF0\n"), std::string::npos) << saved;
    x_.close(main_);
    EXPECT_EQ(viewer_->waitExit(), 0);
}

} // namespace
