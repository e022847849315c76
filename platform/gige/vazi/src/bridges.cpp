// The tool window provider, the serial terminal, and the camera bridges: power over the cable,
// the protocol templates, and requests to the camera behind a frame grabber.
#include "vazi/bridges.h"

#include "platform/provider_slot.h"
#include "platform/regular_file.h"
#include "platform/threadname.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <thread>

namespace {

// Runs the tool windows and the serial links behind them. Showing a window first lets its class
// prepare, then hands the installed provider a request pointing back at the window object; closing
// drops the view and then undoes the preparation. The terminal keeps a port open while shown, a
// camera bridge opens one for each request, and a serial bridge copies bytes between a port and a
// pseudo-terminal on its own thread. The two managers store their connections as text, and loading
// or recovering sets them up again through the same calls a user would make.
platform::dynload::ProviderSlot<PvToolWindowProvider> g_provider;

PvToolWindowProvider provider() {
    return g_provider.get();
}

// How long the camera behind a grabber has to answer a request.
constexpr std::uint32_t kAnswerMs = 2000;

// The templates of the Camera Link protocol library this host's bridge carries.
const char* const kTemplates[] = {
    "Velzora#Tesk#Tesk-K5#1.0",
    "Velzora#Norrel#Norrel-N7X#2.1",
    "Velzora#Kestov#Kestov-N7#1.3",
};

// Goes by the model name alone: "-CL" or "CL-" anywhere in it marks a grabber. A missing or
// disconnected device, or an unreadable name, counts as no grabber.
bool is_frame_grabber(PvDevice* device) {
    PvString model;
    if (device == nullptr || !device->IsConnected() ||
        !device->GetParameters()->GetStringValue("DeviceModelName", model).IsOK())
        return false;
    return model.str().find("-CL") != std::string::npos ||
           model.str().find("CL-") != std::string::npos;
}

} // namespace

// Not inlined: the return address names the library that installs the provider.
__attribute__((noinline)) PvToolWindowProvider PvSetToolWindowProvider(PvToolWindowProvider p) {
    return g_provider.set(std::move(p), __builtin_return_address(0));
}

PvToolWindow::~PvToolWindow() = default;

PvResult PvToolWindow::ShowModeless(PvWindowHandle parent) {
    if (IsOpen())
        return {};
    // Works on its own copy of the provider, so the one tested for emptiness is the one called
    // below.
    const auto open = provider();
    if (!open)
        return {PvResult::Code::NOT_SUPPORTED, "no window is available"};
    // Runs before the view exists, so that the view finds its resources ready. On failure nothing
    // has been opened and OnClosed is not called.
    const PvResult r = OnOpening();
    if (!r.IsOK())
        return r;
    PvToolWindowRequest request = Request();
    request.parent = parent;
    view_ = open(request);
    if (!view_) {
        // Undoes OnOpening, since no view exists whose closing would do it.
        OnClosed();
        return {PvResult::Code::GENERIC_ERROR, "the window could not be opened"};
    }
    return {};
}

PvResult PvToolWindow::Close() {
    // Tests the view object and not IsOpen: a view that is no longer open still has to be
    // released, and OnClosed has to run for it.
    if (!view_)
        return {};
    // The view goes first because it may still use what OnClosed releases, such as the terminal's
    // port.
    view_.reset();
    OnClosed();
    return {};
}

bool PvToolWindow::IsOpen() const {
    return view_ != nullptr && view_->IsOpen();
}

PvWindowHandle PvToolWindow::GetHandle() const {
    // The handle is the address of the view object, not a window handle of the desktop system.
    return IsOpen() ? view_.get() : nullptr;
}

// The serial terminal.

PvSerialTerminalWnd::PvSerialTerminalWnd() = default;

PvSerialTerminalWnd::~PvSerialTerminalWnd() {
    // Has to happen in this destructor: once the base class destructor runs, the virtual OnClosed
    // no longer reaches this class and its port.
    Close();
}

PvResult PvSerialTerminalWnd::SetDevice(PvDeviceAdapter* adapter) {
    // An open port belongs to the old adapter, so a change of adapter closes the terminal. Setting
    // the same one again leaves it open.
    if (adapter != adapter_)
        Close();
    adapter_ = adapter;
    return {};
}

PvResult PvSerialTerminalWnd::SetPort(PvDeviceSerial port) {
    if (port < PvDeviceSerial0 || port > PvDeviceSerialBulk7)
        return {PvResult::Code::INVALID_PARAMETER, "no such serial port"};
    // Only remembered here. A terminal already shown keeps its port until it is closed and opened
    // again.
    port_ = port;
    return {};
}

PvResult PvSerialTerminalWnd::SetLineEnding(const PvString& ending) {
    // The names are matched exactly, including case; on a mismatch the present ending stays.
    for (const char* known : {"CR", "LF", "CRLF", "None"})
        if (ending.str() == known) {
            ending_ = ending;
            return {};
        }
    return {PvResult::Code::INVALID_PARAMETER, "no such line ending"};
}

PvResult PvSerialTerminalWnd::Save(PvPropertyList& list) const {
    list.Add(PvProperty("port", std::to_string(port_).c_str()));
    list.Add(PvProperty("lineending", ending_));
    return {};
}

// The two options are taken independently: a missing one is skipped, a bad one keeps its present
// value, and the other is still applied. If both are bad, the result describes the line ending.
PvResult PvSerialTerminalWnd::Load(const PvPropertyList& list) {
    PvResult result;
    if (const PvProperty* p = list.GetProperty("port")) {
        char* end = nullptr;
        const long port = std::strtol(p->GetValue().GetAscii(), &end, 10);
        // The first test catches text without a leading number, the second anything after it, as
        // in "3x".
        if (end == p->GetValue().GetAscii() || *end != '\0' ||
            !SetPort(static_cast<PvDeviceSerial>(port)).IsOK())
            result = {PvResult::Code::INVALID_DATA, "the serial port option is not a port"};
    }
    if (const PvProperty* p = list.GetProperty("lineending"))
        if (!SetLineEnding(p->GetValue()).IsOK())
            result = {PvResult::Code::INVALID_DATA, "the line ending option is unknown"};
    return result;
}

PvResult PvSerialTerminalWnd::Send(const PvString& text) {
    if (!serial_)
        return {PvResult::Code::STATE_ERROR, "the terminal is not shown"};
    std::string bytes = text.str();
    const std::string e = ending_.str();
    // "None" falls through to the empty string. With "CR", the text "ver" goes out as four bytes.
    bytes += e == "CR" ? "\r" : e == "LF" ? "\n" : e == "CRLF" ? "\r\n" : "";
    std::uint32_t written = 0;
    const PvResult r = serial_->Write(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                      static_cast<std::uint32_t>(bytes.size()), written);
    // A write that succeeds but takes fewer bytes than given is reported as a timeout, so OK means
    // that the text and its ending were taken whole.
    if (r.IsOK() && written != bytes.size())
        return {PvResult::Code::TIMEOUT, "the port took only part of the text"};
    return r;
}

PvResult PvSerialTerminalWnd::Receive(PvString& text, std::uint32_t timeout_ms) {
    text = PvString();
    if (!serial_)
        return {PvResult::Code::STATE_ERROR, "the terminal is not shown"};
    std::string got;
    std::uint8_t bytes[256];
    std::uint32_t n = 0;
    // Only this first read waits. The reads in the loop use a timeout of 0 and collect what has
    // already arrived, until one fails or brings nothing.
    PvResult r = serial_->Read(bytes, sizeof bytes, n, timeout_ms);
    while (r.IsOK() && n > 0) {
        got.append(bytes, bytes + n);
        r = serial_->Read(bytes, sizeof bytes, n, 0);
    }
    text = got.c_str();
    // Text that did arrive counts as success even if a later read failed; the read's own result is
    // returned only when there is none.
    return got.empty() ? r : PvResult();
}

PvToolWindowRequest PvSerialTerminalWnd::Request() {
    PvToolWindowRequest r;
    r.title = "Device Serial Communication";
    r.terminal = this;
    return r;
}

PvResult PvSerialTerminalWnd::OnOpening() {
    if (adapter_ == nullptr)
        return {PvResult::Code::STATE_ERROR, "the terminal has no device"};
    auto port = std::make_unique<PvDeviceSerialPort>();
    const PvResult r = port->Open(adapter_, port_);
    if (!r.IsOK())
        return r;
    // Assigned only after Open succeeded, so Send and Receive can take a set pointer to mean an
    // open port.
    serial_ = std::move(port);
    return {};
}

void PvSerialTerminalWnd::OnClosed() {
    if (serial_)
        serial_->Close();
    serial_.reset();
}

// Camera bridges.

PvCameraBridge::PvCameraBridge(PvDevice* device, PvStream* stream)
    : device_(device), stream_(stream) {}

PvCameraBridge::~PvCameraBridge() = default;

// A feature that exists but cannot be written counts as unsupported.
bool PvCameraBridge::IsPoCLSupported(PvDevice* device) {
    if (device == nullptr || !device->IsConnected())
        return false;
    PvGenBoolean* pocl = device->GetParameters()->GetBoolean("PoCLEnable");
    return pocl != nullptr && pocl->IsWritable();
}

bool PvCameraBridge::IsPoCLEnabled(PvDevice* device) {
    bool on = false;
    return device != nullptr && device->IsConnected() &&
           device->GetParameters()->GetBooleanValue("PoCLEnable", on).IsOK() && on;
}

PvResult PvCameraBridge::SetPoCLEnabled(PvDevice* device, bool enabled) {
    if (device == nullptr || !device->IsConnected())
        return PvResult::Code::NOT_CONNECTED;
    // Switching power off where there is no such feature succeeds, since nothing has to change;
    // only switching it on is an error.
    if (!IsPoCLSupported(device))
        return enabled ? PvResult(PvResult::Code::NOT_SUPPORTED, "the grabber has no PoCL")
                       : PvResult();
    return device->GetParameters()->SetBooleanValue("PoCLEnable", enabled);
}

PvResult PvCameraBridge::GetCLProtocolTemplates(PvStringList& templates) const {
    templates.Clear();
    for (const char* t : kTemplates)
        templates.Add(t);
    return {};
}

// One request to the camera behind the grabber: the line out, "OK" back.
PvResult PvCameraBridge::request(const std::string& line) {
    if (device_ == nullptr || !device_->IsConnected())
        return PvResult::Code::NOT_CONNECTED;
    PvDeviceAdapter adapter(device_);
    PvDeviceSerialPort port;
    // The port is open just for this one exchange, on the device's first serial port.
    PvResult r = port.Open(&adapter, PvDeviceSerial0);
    if (!r.IsOK())
        return r;
    const std::string out = line + "\r";
    std::uint32_t n = 0;
    r = port.Write(reinterpret_cast<const std::uint8_t*>(out.data()),
                   static_cast<std::uint32_t>(out.size()), n);
    std::string answer;
    // An answer may arrive in pieces, such as "O" and then "K\r", so reading goes on until a
    // carriage return. The 256-byte limit ends it for a camera that sends without one. The waiting
    // time applies to each read, not to the whole answer. After a failed write the loop is
    // skipped.
    while (r.IsOK() && answer.find('\r') == std::string::npos && answer.size() < 256) {
        std::uint8_t bytes[64];
        r = port.Read(bytes, sizeof bytes, n, kAnswerMs);
        // The count is used only after a successful read; after a failed one nothing is appended.
        answer.append(bytes, bytes + (r.IsOK() ? n : 0));
    }
    port.Close();
    if (!r.IsOK())
        return {r.GetCode(), "the camera did not answer"};
    // Compares what stands before the first carriage return, so "OK\r\n" passes too. An answer
    // without one is compared whole.
    if (answer.substr(0, answer.find('\r')) != "OK")
        return {PvResult::Code::GENERIC_ERROR, "the camera refused the request"};
    return {};
}

PvResult PvCameraBridge::ConnectCLProtocol(const PvString& protocol_template,
                                           const PvString& parameters) {
    const std::string t = protocol_template.str();
    bool known = false;
    for (const char* k : kTemplates)
        known = known || t == k;
    // Checked before anything is sent: the template must equal one of the listed ones in full,
    // version included.
    if (!known)
        return {PvResult::Code::INVALID_PARAMETER, "no such protocol template"};
    std::string line = "CLPROTOCOL " + t;
    if (!parameters.str().empty())
        line += " " + parameters.str();
    const PvResult r = request(line);
    // This text is what the manager saves and later parses again, so its prefix has to match the
    // one its connect function looks for. It is set only on success; a refused request leaves the
    // earlier connection text in place.
    if (r.IsOK())
        connection_ = "CLProtocol " + t;
    return r;
}

PvResult PvCameraBridge::ConnectGenCP(const PvString& parameters) {
    std::string line = "GENCP";
    if (!parameters.str().empty())
        line += " " + parameters.str();
    const PvResult r = request(line);
    if (r.IsOK())
        connection_ = "GenCP";
    return r;
}

PvResult PvCameraBridge::ConnectDoziveCameraFile(const PvString& path) {
    const std::string p = path.str();
    if (p.empty())
        return {PvResult::Code::NOT_FOUND, "no camera file named"};
    // Only whether it can be read: a FIFO or a device in its place is refused at once.
    std::FILE* file = platform::open_regular_file(p);
    if (file == nullptr)
        return {PvResult::Code::NOT_FOUND, "the camera file " + p + " cannot be read: " +
                                               platform::read_failure_reason(errno)};
    std::fclose(file);
    const auto slash = p.find_last_of('/');
    // The camera gets the bare file name: "/data/cams/a.txt" is sent as "CAMFILE a.txt". The
    // contents stay on the host.
    const PvResult r = request("CAMFILE " + (slash == std::string::npos ? p : p.substr(slash + 1)));
    // Keeps the full path, unlike the request, so that connecting again can find the file.
    if (r.IsOK())
        connection_ = "CameraFile " + p;
    return r;
}

PvResult PvCameraBridge::Disconnect() {
    // Only forgets the connection on this side; nothing is sent to the camera.
    connection_.clear();
    return {};
}

PvResult PvCameraBridge::StartAcquisition() {
    if (!IsConnected())
        return {PvResult::Code::STATE_ERROR, "the camera bridge is not connected"};
    return request("ACQSTART");
}

PvResult PvCameraBridge::StopAcquisition() {
    if (!IsConnected())
        return {PvResult::Code::STATE_ERROR, "the camera bridge is not connected"};
    return request("ACQSTOP");
}

// The camera bridge manager.

PvCameraBridgeManagerWnd::PvCameraBridgeManagerWnd() = default;

PvCameraBridgeManagerWnd::~PvCameraBridgeManagerWnd() {
    // The view was given a pointer to this manager, so it has to go before the bridges do.
    Close();
}

PvResult PvCameraBridgeManagerWnd::SetDevice(PvDevice* device) {
    device_ = device;
    // Bridges hold the old device's pointer, so they are dropped along with their connections,
    // even when the same device is set again.
    bridges_.clear();
    // A bridge needs the grabber's own serial link to its camera, which only the simulated
    // grabbers carry.
    if (is_frame_grabber(device) && device->GetParameters()->GetInteger("SerialPortRegisterBase"))
        bridges_.push_back(std::make_unique<PvCameraBridge>(device, stream_));
    return {};
}

PvResult PvCameraBridgeManagerWnd::SetStream(PvStream* stream) {
    stream_ = stream;
    // Updates the bridges that exist; one made later takes the stored stream in SetDevice. The two
    // setters can therefore be called in either order.
    for (auto& b : bridges_)
        b->SetStream(stream);
    return {};
}

PvCameraBridge* PvCameraBridgeManagerWnd::GetBridge(std::uint32_t index) {
    return index < bridges_.size() ? bridges_[index].get() : nullptr;
}

PvString PvCameraBridgeManagerWnd::GetStatusText() const {
    if (device_ == nullptr || !device_->IsConnected())
        return "No device is connected.";
    if (bridges_.empty())
        return "No camera bridges: the device is not a frame grabber with a serial link to its "
               "camera.";
    const PvCameraBridge& b = *bridges_[0];
    return b.IsConnected() ? ("Camera bridge 0: " + b.GetConnection().str()).c_str()
                           : "Camera bridge 0: not connected.";
}

PvResult PvCameraBridgeManagerWnd::connect(PvCameraBridge& b, const std::string& c) {
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    // Both prefixes, with their space, are 11 characters long, hence the 11 in the calls:
    // "CameraFile /a/b" yields "/a/b".
    if (c.rfind("CLProtocol ", 0) == 0)
        return b.ConnectCLProtocol(c.substr(11).c_str(), PvString());
    if (c == "GenCP")
        return b.ConnectGenCP(PvString());
    if (c.rfind("CameraFile ", 0) == 0)
        return b.ConnectDoziveCameraFile(c.substr(11).c_str());
    return {PvResult::Code::INVALID_DATA, "unknown camera bridge connection"};
}

PvResult PvCameraBridgeManagerWnd::Save(PvConfigurationWriter& writer) {
    PvPropertyList list;
    list.Add(PvProperty("bridgecount", std::to_string(bridges_.size()).c_str()));
    for (std::size_t i = 0; i < bridges_.size(); ++i) {
        const std::string key = "bridge" + std::to_string(i);
        list.Add(PvProperty((key + ".connection").c_str(), bridges_[i]->GetConnection()));
        list.Add(PvProperty((key + ".pocl").c_str(),
                            PvCameraBridge::IsPoCLEnabled(device_) ? "1" : "0"));
    }
    return writer.Store(&list, "CameraBridgeManager");
}

PvResult PvCameraBridgeManagerWnd::Load(PvConfigurationReader& reader, PvStringList& errors) {
    PvPropertyList list;
    // A configuration without this section is no error; the bridges stay as they are.
    if (!reader.Restore(PvString("CameraBridgeManager"), list).IsOK())
        return {};
    // Goes by the bridges present now, not by the saved count, so saved entries beyond them are
    // ignored.
    for (std::size_t i = 0; i < bridges_.size(); ++i) {
        const std::string key = "bridge" + std::to_string(i);
        const PvProperty* pocl = list.GetProperty((key + ".pocl").c_str());
        // Power comes before the connection, because a camera fed over the cable cannot answer
        // without it.
        if (pocl != nullptr && PvCameraBridge::IsPoCLSupported(device_))
            PvCameraBridge::SetPoCLEnabled(device_, pocl->GetValue().str() == "1");
        const PvProperty* c = list.GetProperty((key + ".connection").c_str());
        // An empty text was saved for a bridge that was not connected, so there is nothing to
        // restore.
        if (c == nullptr || c->GetValue().str().empty())
            continue;
        const PvResult r = connect(*bridges_[i], c->GetValue().str());
        // Failures are gathered as texts and the remaining bridges still get their turn; the call
        // itself returns OK.
        if (!r.IsOK())
            errors.Add(
                ("Camera bridge " + std::to_string(i) + ": " + r.GetDescription().str()).c_str());
    }
    return {};
}

PvResult PvCameraBridgeManagerWnd::Recover() {
    PvResult result;
    for (auto& b : bridges_)
        if (b->IsConnected()) {
            // Repeats the connection from its remembered text. A failure does not clear that text,
            // so a later Recover tries again. With several failures the last is returned.
            const PvResult r = connect(*b, b->GetConnection().str());
            if (!r.IsOK())
                result = r;
        }
    return result;
}

PvToolWindowRequest PvCameraBridgeManagerWnd::Request() {
    PvToolWindowRequest r;
    r.title = "Camera Bridge Manager";
    r.camera_bridges = this;
    return r;
}

// The serial bridge manager: a pseudo-terminal per bridged port, a thread that carries the bytes.

struct PvSerialBridgeManagerWnd::Bridge {
    PvDeviceSerial port;
    // Negative while no pseudo-terminal is open, which the destructor checks.
    int master = -1;
    std::string name;
    PvDeviceSerialPort serial;
    // Set by the destroying thread and read by the bridge's own, hence atomic.
    std::atomic<bool> stop{false};
    std::thread thread;

    // The order matters: the thread uses both the port and the descriptor, so it is stopped and
    // joined before either is closed. A bridge whose setup failed early has no thread to join.
    ~Bridge() {
        stop = true;
        if (thread.joinable())
            thread.join();
        serial.Close();
        if (master >= 0)
            ::close(master);
    }

    void run() {
        platform::set_current_thread_name("vazi-serialbridge");
        std::uint8_t bytes[256];
        while (!stop) {
            pollfd p{master, POLLIN, 0};
            // Waits at most 5 ms for the terminal, so that bytes from the device and the stop flag
            // are looked at even when nobody types.
            if (poll(&p, 1, 5) > 0 && (p.revents & POLLIN) != 0) {
                const ssize_t n = ::read(master, bytes, sizeof bytes);
                std::uint32_t written = 0;
                if (n > 0)
                    serial.Write(bytes, static_cast<std::uint32_t>(n), written);
            }
            std::uint32_t got = 0;
            // Does not wait, since one thread serves both directions and a wait here would hold up
            // the terminal's bytes.
            if (serial.Read(bytes, sizeof bytes, got, 0).IsOK() && got > 0) {
                const ssize_t put = ::write(master, bytes, got);
                (void)put; // nobody listening on the terminal: the bytes are dropped
            }
        }
    }
};

PvSerialBridgeManagerWnd::PvSerialBridgeManagerWnd() = default;

PvSerialBridgeManagerWnd::~PvSerialBridgeManagerWnd() {
    Close();
    bridges_.clear();
}

PvResult PvSerialBridgeManagerWnd::SetDevice(PvDeviceAdapter* adapter) {
    // Existing bridges have ports opened on the old adapter, so they are ended before it is
    // replaced. None is started again here.
    bridges_.clear();
    ports_.clear();
    adapter_ = adapter;
    if (adapter == nullptr)
        return {};
    // Tries each port value in ascending order, which is also the order in which GetPort hands
    // them out.
    for (int p = PvDeviceSerial0; p <= PvDeviceSerialBulk7; ++p)
        if (PvDeviceSerialPort::IsSupported(adapter, static_cast<std::uint32_t>(p)))
            ports_.push_back(static_cast<PvDeviceSerial>(p));
    return {};
}

PvDeviceSerial PvSerialBridgeManagerWnd::GetPort(std::uint32_t index) const {
    // An index past the end gives PvDeviceSerial0, which can also be a real entry, so check the
    // index against the number of ports first.
    return index < ports_.size() ? ports_[index] : PvDeviceSerial0;
}

PvString PvSerialBridgeManagerWnd::GetStatusText() const {
    if (adapter_ == nullptr)
        return "No device is connected.";
    if (ports_.empty())
        return "No serial bridges: the device has no serial port.";
    std::ostringstream s;
    s << ports_.size() << (ports_.size() == 1 ? " serial port" : " serial ports") << ", "
      << bridges_.size() << " bridged.";
    return s.str().c_str();
}

// Asking for the state a port already has succeeds and changes nothing, so a port never gets two
// bridges.
PvResult PvSerialBridgeManagerWnd::SetBridgeEnabled(PvDeviceSerial port, bool enabled) {
    for (auto it = bridges_.begin(); it != bridges_.end(); ++it)
        if ((*it)->port == port) {
            // Erasing destroys the bridge, which waits for its thread to end. The iterator is
            // invalid afterwards, so the function returns at once.
            if (!enabled)
                bridges_.erase(it);
            return {};
        }
    if (!enabled)
        return {};
    if (std::find(ports_.begin(), ports_.end(), port) == ports_.end())
        return {PvResult::Code::NOT_SUPPORTED, "the device has no such serial port"};
    // Owned from the start, so each early return below closes whatever was opened up to then.
    auto b = std::make_unique<Bridge>();
    b->port = port;
    PvResult r = b->serial.Open(adapter_, port);
    if (!r.IsOK())
        return r;
    // O_NOCTTY keeps the terminal from becoming the process's controlling one, and O_CLOEXEC keeps
    // the descriptor out of programs the process starts.
    b->master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The other side can be opened only after grantpt and unlockpt, so its name is asked for last;
    // failure of any step gives null.
    char* name = b->master >= 0 && grantpt(b->master) == 0 && unlockpt(b->master) == 0
                     ? ptsname(b->master)
                     : nullptr;
    if (name == nullptr)
        return {PvResult::Code::GENERIC_ERROR, "no pseudo-terminal for the bridge"};
    // Copied because ptsname may return a static buffer that its next call overwrites.
    b->name = name;
    Bridge* raw = b.get();
    // Started last, when port and descriptor are set. The raw pointer stays good when the owning
    // pointer moves into the list, as the bridge itself does not move, and its destructor joins
    // the thread.
    b->thread = std::thread([raw] { raw->run(); });
    bridges_.push_back(std::move(b));
    return {};
}

bool PvSerialBridgeManagerWnd::IsBridgeEnabled(PvDeviceSerial port) const {
    for (const auto& b : bridges_)
        if (b->port == port)
            return true;
    return false;
}

// The path that another program opens to talk to the port; empty when the port is not bridged.
PvString PvSerialBridgeManagerWnd::GetBridgeName(PvDeviceSerial port) const {
    for (const auto& b : bridges_)
        if (b->port == port)
            return b->name.c_str();
    return PvString();
}

PvResult PvSerialBridgeManagerWnd::Save(PvPropertyList& list) const {
    std::string ports;
    for (const auto& b : bridges_)
        ports += (ports.empty() ? "" : ",") + std::to_string(b->port);
    list.Add(PvProperty("bridges", ports.c_str()));
    return {};
}

PvResult PvSerialBridgeManagerWnd::Load(const PvPropertyList& list, PvStringList& errors) {
    const PvProperty* p = list.GetProperty("bridges");
    if (p == nullptr)
        return {};
    std::istringstream in(p->GetValue().str());
    std::string item;
    while (std::getline(in, item, ',')) {
        char* end = nullptr;
        const long port = std::strtol(item.c_str(), &end, 10);
        // A bad item is reported and the rest still run: "0,x,1" tries ports 0 and 1 and adds an
        // error for "x". Bridges already running are left alone.
        PvResult r = end == item.c_str() || *end != '\0' || port < 0 || port > 9
                         ? PvResult(PvResult::Code::INVALID_DATA, "not a serial port")
                         : SetBridgeEnabled(static_cast<PvDeviceSerial>(port), true);
        if (!r.IsOK())
            errors.Add(("Serial bridge " + item + ": " + r.GetDescription().str()).c_str());
    }
    return {};
}

PvResult PvSerialBridgeManagerWnd::Recover() {
    std::vector<PvDeviceSerial> bridged;
    // The ports are noted first, because clearing the list destroys the bridges that know them.
    for (const auto& b : bridges_)
        bridged.push_back(b->port);
    bridges_.clear();
    PvResult result;
    for (PvDeviceSerial port : bridged) {
        // Each bridge is built anew with its own pseudo-terminal, so its name may differ from
        // before and should be asked for again.
        const PvResult r = SetBridgeEnabled(port, true);
        if (!r.IsOK())
            result = r;
    }
    return result;
}

PvToolWindowRequest PvSerialBridgeManagerWnd::Request() {
    PvToolWindowRequest r;
    r.title = "Serial Communication Bridge";
    r.serial_bridges = this;
    return r;
}
