// The port tree over simulated ports of chosen manufacturer texts, and the port texts it reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include <wx/frame.h>

#include "double_fixture.h"
#include "vz3dsuite/port_list.h"
#include "vz3dsuite/serial_port_tree.h"

namespace {

using vz3dsuite::SerialPortTree;

// The tests call UsePorts before Make and check the tree straight after it, so the tree has to be
// filled by its construction alone.
class PortTreeTest : public suite3d_test::DialogTest {
protected:
    // The frame owns the tree as its child window, so destroying `parent` also ends the returned
    // pointer.
    SerialPortTree* Make() {
        parent = new wxFrame(nullptr, wxID_ANY, "ports");
        return new SerialPortTree(parent, wxID_ANY);
    }
    // "maker: port, port; maker: port" as the tree shows it.
    static std::string Layout(SerialPortTree* tree) {
        // Each group adds its name and ":", then a space before each port, then ";", so a root
        // without children gives an empty string.
        std::string text;
        // The group loop and the port loop each need their own cookie, since the inner walk runs
        // while the outer one is still under way.
        wxTreeItemIdValue g;
        const wxTreeItemId root = tree->GetRootItem();
        for (wxTreeItemId group = tree->GetFirstChild(root, g); group.IsOk();
             group = tree->GetNextChild(root, g)) {
            text += tree->GetItemText(group).utf8_string() + ":";
            wxTreeItemIdValue p;
            for (wxTreeItemId port = tree->GetFirstChild(group, p); port.IsOk();
                 port = tree->GetNextChild(group, p))
                text += " " + tree->GetItemText(port).utf8_string();
            text += ";";
        }
        return text;
    }
    wxFrame* parent = nullptr;
};

// Only neighbouring ports share a group: A, B, A gives three groups, with the second A standing
// apart from the first.
TEST_F(PortTreeTest, RunsOfOneManufacturerMakeOneGroup) {
    const struct {
        std::vector<std::string> ports;
        const char* layout;
    } cases[] = {
        {{"makerA0", "makerA1", "makerB0"},
         "A: Simulated camera (makerA0) Simulated camera (makerA1);B: Simulated camera (makerB0);"},
        {{"makerA0", "makerB0", "makerA1"},
         "A: Simulated camera (makerA0);B: Simulated camera (makerB0);A: Simulated camera "
         "(makerA1);"},
        {{}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        UsePorts(c.ports);
        SerialPortTree* tree = Make();
        EXPECT_EQ(tree->GetItemText(tree->GetRootItem()), "Port");
        // Manufacturer items are not counted, only the ports below them.
        EXPECT_EQ(tree->GetPortCount(), static_cast<int>(c.ports.size()));
        EXPECT_EQ(Layout(tree), c.layout);
        // The first manufacturer is selected: no port yet.
        EXPECT_FALSE(tree->IsPortSelected() && !c.ports.empty());
        // With an empty port list the index must be -1 as well.
        EXPECT_EQ(tree->GetSelectedPort(), -1);
        // Destroying a top-level window is deferred until idle time, so the idle pass deletes this
        // frame and its tree before the next case builds new ones.
        parent->Destroy();
        wxTheApp->ProcessIdle();
    }
}

TEST_F(PortTreeTest, SelectionByIndexAndWhatIsSelected) {
    UsePorts({"makerA0", "makerB0", "makerA1"});
    SerialPortTree* tree = Make();
    tree->SelectItem(tree->GetRootItem());
    EXPECT_EQ(tree->GetSelectedPort(), -1);
    EXPECT_FALSE(tree->IsPortSelected());
    // The index is the port's place in the whole list, not within its group: 2 is makerA1, the
    // only port of the third group.
    tree->SelectPort(2);
    EXPECT_EQ(tree->GetSelectedPort(), 2);
    EXPECT_TRUE(tree->IsPortSelected());
    EXPECT_EQ(tree->GetItemText(tree->GetSelection()), "Simulated camera (makerA1)");
    tree->SelectItem(tree->GetItemParent(tree->GetSelection()));
    EXPECT_EQ(tree->GetSelectedPort(), -1); // a manufacturer
    tree->SelectPort(0);
    // 3 is one past the last port. An index out of range must leave the earlier selection of port
    // 0 alone rather than clear it.
    for (int beyond : {3, 50, -1}) {
        tree->SelectPort(beyond);
        EXPECT_EQ(tree->GetSelectedPort(), 0) << beyond;
    }
}

// Whatever length the library reports, each text stays inside its 50-byte buffer; a port it
// cannot describe gets a placeholder; a first port without a manufacturer still starts a group.
TEST(PortTexts, StayInsideTheirBuffersAndGroupFromTheFirstPort) {
    const auto none = vz3dsuite::ReadPortTexts(99);
    EXPECT_EQ(none.manufacturer, "");
    EXPECT_EQ(none.name, "Port 99");
    // Indexes 0 and 1 share the empty manufacturer, "B" at 2 starts a new run, and the empty one
    // at 3 starts another instead of joining the first.
    const std::vector<vz3dsuite::PortTexts> ports = {
        {"", "one"}, {"", "two"}, {"B", "three"}, {"", "four"}};
    const auto groups = vz3dsuite::GroupPorts(ports);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].manufacturer, "");
    EXPECT_EQ(groups[0].ports, (std::vector<int>{0, 1}));
    EXPECT_EQ(groups[1].ports, (std::vector<int>{2}));
    EXPECT_EQ(groups[2].ports, (std::vector<int>{3}));
    EXPECT_TRUE(vz3dsuite::GroupPorts({}).empty());

    // Filled to the last byte with no terminator, so the length must come from the limits: 50 and
    // 400 are both cut to 49, and -3 counts as 0.
    char full[50];
    std::fill(std::begin(full), std::end(full), 'x');
    const struct {
        int reported;
        size_t length;
    } lengths[] = {{50, 49}, {400, 49}, {7, 7}, {0, 0}, {-3, 0}};
    for (const auto& l : lengths)
        EXPECT_EQ(vz3dsuite::BufferText(full, 50, l.reported).size(), l.length) << l.reported;
    // The text ends at the first NUL even though 5 bytes are reported.
    EXPECT_EQ(vz3dsuite::BufferText("ab\0cd", 50, 5), "ab");
}

} // namespace
