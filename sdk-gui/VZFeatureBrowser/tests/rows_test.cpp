// The feature rows: the tree's shape by visibility level, row kinds, texts and sliders, address
// texts both ways, and descriptions by type.
#include "feature_rows.h"

#include <gtest/gtest.h>

#include <deque>

using namespace vzfeatures;

namespace {

// Items with the strings they point to.
struct Items {
    // Deques, because push_back leaves references to existing elements valid. The items point into
    // the strings, and the list points to the items; a vector could move them when it grows. A
    // copy of this struct would still point into the original.
    std::deque<std::string> strings;
    std::deque<std::list<std::string>> entries;
    std::deque<FeatureItem> items;
    FeatureItemList list;

    // Gives a writable item with maximum 100 and increment 1, and returns it so that a test can
    // change single fields. The level argument is the item's depth in the tree, not its
    // visibility.
    FeatureItem& add(const std::string& name, std::uint8_t type, std::uint8_t level,
                     const std::string& value = "0") {
        strings.push_back(name);
        FeatureItem item;
        item.name = &strings.back();
        strings.push_back(value);
        item.value = &strings.back();
        strings.push_back("About " + name);
        item.toolTip = &strings.back();
        item.type = type;
        item.level = level;
        item.accessFlag = 1;
        item.accessMode = 0x5257; // "RW"
        item.intMax = 100;
        item.intIncrement = 1;
        items.push_back(item);
        list.push_back(&items.back());
        return items.back();
    }
};

// Each row as "kind parent/name".
std::vector<std::string> rows(const CameraFeatureBrowser& tree, TYPE_LEVEL level) {
    // The leading numbers are record kinds: 1 category, 2 sub-category, 5 integer. Only a top
    // category is printed without a parent.
    std::vector<std::string> out;
    for (const FeatureRowRecord& r : tree.records(level))
        out.push_back(std::to_string(r.kind) + " " +
                      (r.kind == FeatureRowRecord::Category ? r.categoryName
                                                            : r.parentCategory + "/" + r.rowName));
    return out;
}

// Items are named by position, so I4 is the fifth one. In the second case I4 is a category at
// depth 2, the depth of the features I2 and I3; it becomes a sub-category of I0, and I5 goes under
// it.
TEST(FillLevel, DepthsGiveTheTreeShape) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, bool>> depths; // depth, category
        std::vector<std::string> expected;
    } cases[] = {
        {"second sub-category takes the last feature",
         {{0, true}, {1, true}, {2, false}, {2, false}, {1, true}, {2, false}},
         {"1 I0", "2 I0/I1", "5 I1/I2", "5 I1/I3", "2 I0/I4", "5 I4/I5"}},
        {"a category after features of its depth goes under the top",
         {{0, true}, {1, true}, {2, false}, {2, false}, {2, true}, {3, false}},
         {"1 I0", "2 I0/I1", "5 I1/I2", "5 I1/I3", "2 I0/I4", "5 I4/I5"}},
        {"a new top category resets the path",
         {{0, true}, {1, false}, {0, true}, {1, false}},
         {"1 I0", "5 I0/I1", "1 I2", "5 I2/I3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Items items;
        int i = 0;
        for (auto [depth, category] : c.depths)
            items.add("I" + std::to_string(i++), category ? TypeCategory : TypeInteger,
                      std::uint8_t(depth));
        CameraFeatureBrowser tree;
        fillLevel(tree, items.list, LEVEL_EXPERT);
        EXPECT_EQ(rows(tree, LEVEL_EXPERT), c.expected);
        // Filling one level must leave the others empty.
        EXPECT_TRUE(tree.records(LEVEL_BEGINNER).empty());
    }
}

TEST(FillLevel, RowKindsTextsAndSliders) {
    Items items;
    items.add("Root", TypeCategory, 0);
    // 256 is one unit of the third octet, giving 0.0.1.0.
    items.add("GevCurrentIPAddress", TypeInteger, 1, "256").representation = 5;
    // Text that is no number still makes an address row, with the fallback 255.255.255.255.
    items.add("GevBadIP", TypeInteger, 1, "oops").representation = 5;
    // This item and TestHex below share type, representation and value 255; the name is what makes
    // one a MAC text and the other a number.
    items.add("GevMACAddress", TypeInteger, 1, "255").representation = 4;
    // 4096 is hexadecimal 1000, so the last two bytes read 10:00.
    items.add("GevPrimaryMAC", TypeInteger, 1, "4096").representation = 4;
    items.add("ExposureTime", TypeFloat, 1, "12.5");
    // A longer name that starts with ExposureTime keeps the linear slider; only the row named
    // exactly ExposureTime is logarithmic here.
    items.add("ExposureTimeAbs", TypeFloat, 1, "1");
    // The access mode still says writable, so the lock flag alone makes this row read-only.
    items.add("Locked", TypeInteger, 1, "3").lockFlag = 1;
    // Too large for an int, so the row holds 2147483647. The clamp is to the int range, not to the
    // item's own maximum of 100.
    items.add("Huge", TypeInteger, 1, "99999999999");
    // A hexadecimal number is a number, not an address; nor is an integer without a
    // representation.
    items.add("TestHex", TypeInteger, 1, "255").representation = 4;
    items.add("Plain", TypeInteger, 1, "255").representation = 3;
    CameraFeatureBrowser tree;
    fillLevel(tree, items.list, LEVEL_BEGINNER);
    const auto& r = tree.records(LEVEL_BEGINNER);
    // Root is row 0 and the rest follow in the order added, which the indices below rely on. A
    // wrong count ends the test before any index can run past the end.
    ASSERT_EQ(r.size(), 11u);
    const struct {
        std::size_t at;
        const char* text;
        TYPE_ADDRESS kind;
    } texts[] = {{1, "0.0.1.0", ADDRESS_IPV4},
                 {2, "255.255.255.255", ADDRESS_IPV4},
                 {3, "00:00:00:00:00:FF", ADDRESS_MAC},
                 {4, "00:00:00:00:10:00", ADDRESS_MAC}};
    for (const auto& t : texts) {
        EXPECT_EQ(r[t.at].kind, FeatureRowRecord::Text);
        EXPECT_EQ(r[t.at].valueText, t.text);
        EXPECT_EQ(r[t.at].addressKind, t.kind);
    }
    EXPECT_EQ(r[5].sliderKind, SLIDER_LOGARITHMIC);
    EXPECT_DOUBLE_EQ(r[5].doubleValue, 12.5);
    EXPECT_EQ(r[6].sliderKind, SLIDER_LINEAR);
    EXPECT_EQ(r[7].readOnly, 1);
    EXPECT_EQ(r[8].intValue, 2147483647);
    // Both show 255 as an integer; only row 9, with representation 4, is marked hexadecimal.
    for (std::size_t at : {9u, 10u}) {
        EXPECT_EQ(r[at].kind, FeatureRowRecord::Integer) << r[at].rowName;
        EXPECT_EQ(r[at].intValue, 255) << r[at].rowName;
        EXPECT_EQ(r[at].hexadecimal, at == 9u ? 1 : 0) << r[at].rowName;
    }
}

TEST(Addresses, TextsBothWays) {
    const struct {
        const char* text;
        std::optional<std::int64_t> ipv4;
    } ipv4[] = {{"192.168.1.10", 0xC0A8010A},
                {"192.168.001.010", 0xC0A8010A},
                {" 10.  0.  0.  1", 0x0A000001},
                {"255.255.255.255", 0xFFFFFFFF},
                {"1.2.3", std::nullopt},
                {"1.2.3.4.5", std::nullopt},
                {"256.1.1.1", std::nullopt},
                {"a.b.c.d", std::nullopt},
                {"", std::nullopt}};
    for (const auto& c : ipv4) {
        EXPECT_EQ(parseIpv4(c.text), c.ipv4) << c.text;
        if (c.ipv4) {
            // ipv4Text takes the number as decimal text, so the value goes out as digits and must
            // come back unchanged, including 4294967295, whose text equals the fallback.
            EXPECT_EQ(parseIpv4(ipv4Text(std::to_string(*c.ipv4))), c.ipv4) << c.text;
        }
    }
    // Digits are read in either case, but macText writes upper case.
    EXPECT_EQ(parseMac("00:0C:29:AB:cd:EF"), 0x000C29ABCDEFll);
    EXPECT_EQ(macText(std::to_string(0x000C29ABCDEFll)), "00:0C:29:AB:CD:EF");
    EXPECT_EQ(macText("1"), "00:00:00:00:00:01");
    // Refused in turn: five bytes instead of six, a separator other than ':', and a digit that is
    // not hexadecimal.
    EXPECT_EQ(parseMac("00:0C:29:AB:CD"), std::nullopt);
    EXPECT_EQ(parseMac("00-0C-29-AB-CD-EF"), std::nullopt);
    EXPECT_EQ(parseMac("00:0C:29:AB:CD:EG"), std::nullopt);
}

TEST(Description, TextsByType) {
    Items items;
    // The reference stays valid while further items are added, because the deque does not move its
    // elements.
    FeatureItem& width = items.add("Width", TypeInteger, 1);
    width.visibility = 1;
    width.intMin = -4;
    width.intMax = 640;
    width.intIncrement = 8;
    // Its maximum is still 100, yet the expected text has an increment and no Min and Max line,
    // unlike Width.
    FeatureItem& widthMin = items.add("WidthMin", TypeInteger, 1);
    widthMin.visibility = 2;
    FeatureItem& gain = items.add("Gain", TypeFloat, 1);
    gain.visibility = 3;
    gain.floatMin = 0;
    gain.floatMax = 12;
    gain.floatIncrement = 0.5;
    // Here the increment prints as 0.25, not with six decimals as for Gain, and the range line is
    // absent. No visibility is set, so nothing follows that label.
    FeatureItem& aux = items.add("GainAux", TypeFloat, 1);
    aux.floatIncrement = 0.25;
    FeatureItem& mode = items.add("Mode", TypeEnumeration, 1);
    mode.visibility = 1;
    // Each entry yields its own block repeating type and visibility, while the tool tip stands
    // once at the top.
    items.entries.push_back({"A", "B", "C"});
    mode.entries = &items.entries.back();
    // A category's description is the bare word; its tool tip is not used.
    items.add("Group", TypeCategory, 0);
    items.add("Name", TypeString, 1).visibility = 2;
    items.add("Go", TypeCommand, 1).visibility = 3;
    items.add("On", TypeBoolean, 1).visibility = 1;
    // One text for each item, in the order added. Neighbouring literals join into one string, so
    // the commas mark where a text ends; a new item needs its text at the same position.
    const char* expected[] = {
        "About Width\r\nMin: -4 Max: 640\r\nIncrement: 8\r\nType: Integer \r\nVisibility: "
        "Beginner",
        "About WidthMin\r\nIncrement: 1\r\nType: Integer \r\nVisibility: Expert",
        "About Gain\r\nMin: 0.000000 Max: 12.000000\r\nIncrement: 0.500000\r\nType: Float "
        "\r\nVisibility: Guru",
        "About GainAux\r\nIncrement: 0.25\r\nType: Float \r\nVisibility: ",
        "About Mode\r\n"
        "Enum Entry Name: A \r\nType: Enumeration \r\nVisibility: Beginner \r\n\n"
        "Enum Entry Name: B \r\nType: Enumeration \r\nVisibility: Beginner \r\n\n"
        "Enum Entry Name: C \r\nType: Enumeration \r\nVisibility: Beginner \r\n\n",
        "Category",
        "About Name\r\nType: String \r\nVisibility: Expert",
        "About Go\r\nType: Command \r\nVisibility: Guru",
        "About On\r\nType: Boolean \r\nVisibility: Beginner",
    };
    std::size_t i = 0;
    for (const FeatureItem* item : items.list)
        EXPECT_EQ(descriptionText(*item), expected[i++]) << *item->name;
}

} // namespace
