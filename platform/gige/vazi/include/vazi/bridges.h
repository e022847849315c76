// The serial terminal, camera bridges and the two bridge manager windows.
//
// Camera bridges reach the camera behind a Camera Link frame grabber (a device whose model name
// has "-CL" or "CL-" in it) over the grabber's serial port: the host tells the camera how it is
// to be controlled (a Camera Link protocol template, GenCP, or a camera file), and starts and
// stops its acquisition. Only simulated grabbers (those with the serial register interface of
// vazi/serial_port.h) have a bridge, one each; every other device, a real one through the core
// included, has none, and the manager's status text says so. The camera answers each request,
// a line ended by a carriage return, with "OK" to accept it:
//   "CLPROTOCOL <template>[ <parameters>]", "GENCP[ <parameters>]", "CAMFILE <file name>",
//   "ACQSTART", "ACQSTOP".
// Power over the Camera Link cable is the grabber's boolean feature "PoCLEnable".
//
// Serial bridges make a device's serial ports reachable from host programs: each bridged port
// gets a pseudo-terminal (its name in GetBridgeName) whose bytes a thread carries to and from the
// port.
//
// The windows' views come from a provider (see vazi/windows.h); without one the layer is headless
// and Show answers NOT_SUPPORTED. A window object belongs to one thread at a time.
#pragma once

#include "vazi/configuration.h"
#include "vazi/serial_port.h"
#include "vazi/windows.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class PvStream;
class PvSerialTerminalWnd;
class PvCameraBridgeManagerWnd;
class PvSerialBridgeManagerWnd;

// Opens the view of one of these windows; null when it cannot. Exactly one of the pointers is
// set.
struct PvToolWindowRequest {
    std::string title;
    // The window it belongs to; none when null.
    PvWindowHandle parent = nullptr;
    PvSerialTerminalWnd* terminal = nullptr;
    PvCameraBridgeManagerWnd* camera_bridges = nullptr;
    PvSerialBridgeManagerWnd* serial_bridges = nullptr;
};
using PvToolWindowProvider =
    std::function<std::unique_ptr<PvGenBrowserView>(const PvToolWindowRequest& request)>;
VZ_EXPORT PvToolWindowProvider PvSetToolWindowProvider(PvToolWindowProvider provider);

// A window shown by a provider, opened and closed by its owner.
class VZ_EXPORT PvToolWindow {
public:
    virtual ~PvToolWindow();
    PvResult ShowModeless(PvWindowHandle parent = nullptr);
    PvResult Close();
    bool IsOpen() const;
    // Null while the window is not shown.
    PvWindowHandle GetHandle() const;

protected:
    virtual PvToolWindowRequest Request() = 0;
    // Before the view opens (false: it does not) and after it closed.
    virtual PvResult OnOpening() { return {}; }
    virtual void OnClosed() {}

private:
    std::unique_ptr<PvGenBrowserView> view_;
};

// A terminal on one serial port of a device: what is typed goes out with the line ending, what
// comes back is shown. Options (saved as "port" 0..9 and "lineending" "CR", "LF", "CRLF" or
// "None"): port 0 and "CR" by default.
class VZ_EXPORT PvSerialTerminalWnd : public PvToolWindow {
public:
    PvSerialTerminalWnd();
    ~PvSerialTerminalWnd() override;

    // Closes the window first when the device changes.
    PvResult SetDevice(PvDeviceAdapter* adapter);
    PvResult SetPort(PvDeviceSerial port);
    PvDeviceSerial GetPort() const { return port_; }
    PvResult SetLineEnding(const PvString& ending);
    PvString GetLineEnding() const { return ending_; }
    PvResult Save(PvPropertyList& list) const;
    PvResult Load(const PvPropertyList& list);

    // While shown: sends the text and the line ending; takes what has arrived (waiting up to
    // `timeout_ms` for the first byte; TIMEOUT with none).
    PvResult Send(const PvString& text);
    PvResult Receive(PvString& text, std::uint32_t timeout_ms = 0);

protected:
    PvToolWindowRequest Request() override;
    PvResult OnOpening() override;
    void OnClosed() override;

private:
    PvDeviceAdapter* adapter_ = nullptr;
    PvDeviceSerial port_ = PvDeviceSerial0;
    PvString ending_ = "CR";
    std::unique_ptr<PvDeviceSerialPort> serial_;
};

class VZ_EXPORT PvCameraBridge {
public:
    PvCameraBridge(PvDevice* device, PvStream* stream);
    ~PvCameraBridge();
    PvCameraBridge(const PvCameraBridge&) = delete;
    PvCameraBridge& operator=(const PvCameraBridge&) = delete;

    PvDevice* GetDevice() const { return device_; }
    PvStream* GetStream() const { return stream_; }
    void SetStream(PvStream* stream) { stream_ = stream; }

    static bool IsPoCLSupported(PvDevice* device);
    static bool IsPoCLEnabled(PvDevice* device);
    static PvResult SetPoCLEnabled(PvDevice* device, bool enabled);

    // The Camera Link protocol templates the bridge knows ("Vendor#Family#Model#Version").
    PvResult GetCLProtocolTemplates(PvStringList& templates) const;
    PvResult ConnectCLProtocol(const PvString& protocol_template, const PvString& parameters);
    PvResult ConnectGenCP(const PvString& parameters);
    // NOT_FOUND for a file that cannot be read.
    PvResult ConnectDoziveCameraFile(const PvString& path);
    PvResult Disconnect();
    bool IsConnected() const { return !connection_.empty(); }
    // How the camera was connected: "CLProtocol <template>", "GenCP" or "CameraFile <path>";
    // empty when it is not.
    PvString GetConnection() const { return connection_; }

    // STATE_ERROR when not connected.
    PvResult StartAcquisition();
    PvResult StopAcquisition();

private:
    PvResult request(const std::string& line);

    PvDevice* device_;
    PvStream* stream_;
    std::string connection_;
};

class VZ_EXPORT PvCameraBridgeManagerWnd : public PvToolWindow {
public:
    PvCameraBridgeManagerWnd();
    ~PvCameraBridgeManagerWnd() override;

    // The device's bridges are made anew (none for a device without).
    PvResult SetDevice(PvDevice* device);
    PvResult SetStream(PvStream* stream);
    std::uint32_t GetBridgeCount() const { return static_cast<std::uint32_t>(bridges_.size()); }
    PvCameraBridge* GetBridge(std::uint32_t index);
    // What the window says: the bridges there are, or why there are none.
    PvString GetStatusText() const;

    // Whether the window offers camera files.
    void ShowPCF() { pcf_ = true; }
    void HidePCF() { pcf_ = false; }
    bool IsPCFShown() const { return pcf_; }

    // Stores the bridges' connections and PoCL as the entry "CameraBridgeManager".
    PvResult Save(PvConfigurationWriter& writer);
    // Connects the bridges as stored; each failure is added to `errors`. An absent entry
    // changes nothing.
    PvResult Load(PvConfigurationReader& reader, PvStringList& errors);
    // Connects again, as before, the bridges that were connected (after the link came back).
    PvResult Recover();

protected:
    PvToolWindowRequest Request() override;

private:
    PvResult connect(PvCameraBridge& bridge, const std::string& connection);

    PvDevice* device_ = nullptr;
    PvStream* stream_ = nullptr;
    bool pcf_ = false;
    std::vector<std::unique_ptr<PvCameraBridge>> bridges_;
};

class VZ_EXPORT PvSerialBridgeManagerWnd : public PvToolWindow {
public:
    PvSerialBridgeManagerWnd();
    ~PvSerialBridgeManagerWnd() override;

    // Stops every bridge and lists the adapter's ports anew.
    PvResult SetDevice(PvDeviceAdapter* adapter);
    // The adapter's serial ports (of 0 .. 9, those IsSupported finds).
    std::uint32_t GetPortCount() const { return static_cast<std::uint32_t>(ports_.size()); }
    PvDeviceSerial GetPort(std::uint32_t index) const;
    PvString GetStatusText() const;

    PvResult SetBridgeEnabled(PvDeviceSerial port, bool enabled);
    bool IsBridgeEnabled(PvDeviceSerial port) const;
    // The pseudo-terminal of a bridged port; empty when the port is not bridged.
    PvString GetBridgeName(PvDeviceSerial port) const;

    // Saved as "bridges": the bridged ports' numbers, separated by commas.
    PvResult Save(PvPropertyList& list) const;
    // Bridges the ports as stored; a port the device lacks or that cannot be bridged goes to
    // `errors`.
    PvResult Load(const PvPropertyList& list, PvStringList& errors);
    // Bridges again the ports that were bridged (after the link came back).
    PvResult Recover();

    struct Bridge;

protected:
    PvToolWindowRequest Request() override;

private:
    PvDeviceAdapter* adapter_ = nullptr;
    std::vector<PvDeviceSerial> ports_;
    std::vector<std::unique_ptr<Bridge>> bridges_;
};
