// The port tree filled from the port list, and its selection by port index.
#include "vz3dsuite/serial_port_tree.h"

#include <vector>

#include <wx/intl.h>

#include "vz3dcam/camera.h"
#include "vz3dsuite/port_list.h"

namespace vz3dsuite {

namespace {

// Decodes the bytes by the C library's current locale; bytes invalid there give an empty string.
wxString Local(const std::string& text) {
    return wxString(text.c_str(), wxConvLibc);
}

} // namespace

SerialPortTree::SerialPortTree(wxWindow* parent, wxWindowID id, const wxPoint& position,
                               const wxSize& size)
    : wxTreeCtrl(parent, id, position, size, wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT,
                 wxDefaultValidator, "treeCtrl") {
    FillPorts();
}

// Builds root, manufacturer groups and ports as three levels. It needs an empty tree, since a
// wxTreeCtrl takes only one root.
void SerialPortTree::FillPorts() {
    const wxTreeItemId root = AddRoot(_("Port"));
    portCount = vz3dcam::get_num_ports();
    std::vector<PortTexts> ports;
    // Filled in port order, so a position in `ports` is the port index that the groups refer to
    // below.
    for (int i = 0; i < portCount; ++i)
        ports.push_back(ReadPortTexts(i));
    for (const PortGroup& group : GroupPorts(ports)) {
        const wxTreeItemId item = AppendItem(root, Local(group.manufacturer));
        // The tree owns each PortData and deletes it with its item.
        for (int port : group.ports)
            AppendItem(item, Local(ports[static_cast<size_t>(port)].name), -1, -1,
                       new PortData(port));
    }
    Expand(root);
    wxTreeItemIdValue cookie;
    // The first group is selected, not a port, so GetSelectedPort gives -1 until a port is chosen.
    // Without ports there is no child and this selection is skipped.
    const wxTreeItemId first = GetFirstChild(root, cookie);
    if (first.IsOk())
        SelectItem(first);
}

// Returns -1 for no selection, for an item with children and for an item without PortData, such as
// a root left childless when there are no ports.
int SerialPortTree::GetSelectedPort() const {
    const wxTreeItemId item = GetSelection();
    if (!item.IsOk() || ItemHasChildren(item))
        return -1;
    const auto* data = dynamic_cast<const PortData*>(GetItemData(item));
    return data != nullptr ? data->GetPort() : -1;
}

bool SerialPortTree::IsPortSelected() const {
    const wxTreeItemId item = GetSelection();
    return item.IsOk() && !ItemHasChildren(item);
}

// Searches by the stored index, because grouping can put ports in another order than their
// numbers. An index not found leaves the selection as it was.
void SerialPortTree::SelectPort(int port) {
    wxTreeItemIdValue groups;
    for (wxTreeItemId group = GetFirstChild(GetRootItem(), groups); group.IsOk();
         group = GetNextChild(GetRootItem(), groups)) {
        // The inner walk needs its own cookie, or it would overwrite the outer walk's position.
        wxTreeItemIdValue items;
        for (wxTreeItemId item = GetFirstChild(group, items); item.IsOk();
             item = GetNextChild(group, items)) {
            const auto* data = dynamic_cast<const PortData*>(GetItemData(item));
            if (data != nullptr && data->GetPort() == port) {
                SelectItem(item);
                return;
            }
        }
    }
}

} // namespace vz3dsuite
