#pragma once
// vz3dsuite::SerialPortTree: the camera-access ports as a tree under "Port", grouped by runs of
// the same manufacturer, each port item carrying its index (PortData). Filled once when made.
//
// GUI thread only.
#include <wx/treectrl.h>

namespace vz3dsuite {

class PortData : public wxTreeItemData {
public:
    explicit PortData(int port) : port_(port) {}
    int GetPort() const { return port_; }

private:
    int port_;
};

class SerialPortTree : public wxTreeCtrl {
public:
    // Throws what the port count throws.
    SerialPortTree(wxWindow* parent, wxWindowID id, const wxPoint& position = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize);

    int GetPortCount() const { return portCount; }
    // -1 when nothing, the root or a manufacturer is selected.
    int GetSelectedPort() const;
    bool IsPortSelected() const;
    // Selects the item of `port`; an index no item holds changes nothing.
    void SelectPort(int port);

private:
    void FillPorts();

    int portCount = 0;
};

} // namespace vz3dsuite
