// The connected camera: connection, event sinks, project entries, source selectors and frame
// grabbers detected, acquisition modes and controls, and sources of multi-source devices.
#include "tavrin/device.h"

#include "tavrin/stream.h"
#include "vazi/binary_format.h"

#include <mutex>

// Wraps one camera for the player: connects it, follows its parameters and events, and steers
// acquisition on devices with one or several sources. A subclass's Connect opens the link, then
// CompleteConnect detects features, builds the acquisition state manager and registers the sinks;
// Disconnect undoes this. Methods that touch source-dependent features first call PushSource,
// which selects the manager's source through a PvGenStateStack for the length of the call. The
// manager is shared state guarded by mutex_. Parameter and link callbacks pass through the
// controller as notifications, with latches that hold back repeats.
#define TAVRIN_LOG(level, text) logger_.Log(level, "Device.cpp", __LINE__, __func__, PvString(text))

namespace tavrin {

namespace {

// Streaming sources: an enumeration's available entries.
template <class F>
void for_each_available(PvGenEnum* e, F&& f) {
    std::int64_t count = 0;
    // A null enumeration or a failed count means f is never called, so callers may pass the result
    // of GetEnum unchecked.
    if (e == nullptr || !e->GetEntriesCount(count).IsOK())
        return;
    for (std::int64_t i = 0; i < count; ++i) {
        const PvGenEnumEntry* entry = nullptr;
        if (e->GetEntryByIndex(i, &entry).IsOK() && entry != nullptr && entry->IsAvailable())
            f(*entry);
    }
}

} // namespace

// The caller owns the returned object. It is not connected yet, and null comes back for a null
// info or a type other than the two handled here.
Device* Device::Create(const PvDeviceInfo* info, IPlayerController* controller,
                       LogBuffer* log_buffer) {
    if (info == nullptr)
        return nullptr;
    switch (info->GetType()) {
    case PvDeviceTypeGEV:
        return new DeviceGEV(controller, log_buffer);
    case PvDeviceTypeU3V:
        return new DeviceU3V(controller, log_buffer);
    default:
        return nullptr;
    }
}

PvDeviceGEV& Device::DefaultGevDevice() {
    static PvDeviceGEV device;
    return device;
}

PvDeviceU3V& Device::DefaultU3vDevice() {
    static PvDeviceU3V device;
    return device;
}

// Yields the communication settings of an unconnected device of the given type as configuration
// text, in the form LoadCommunicationParameters accepts. Other types give an empty string.
PvString Device::DefaultCommunicationText(PvDeviceType type) {
    PvDevice* device = nullptr;
    if (type == PvDeviceTypeGEV)
        device = &DefaultGevDevice();
    else if (type == PvDeviceTypeU3V)
        device = &DefaultU3vDevice();
    else
        return PvString();
    PvConfigurationWriter writer;
    // The settings must be the first entry stored, because LoadCommunicationParameters restores by
    // index 0 and not by this name.
    writer.Store(device->GetCommunicationParameters(), PvString("Communication"));
    PvString text;
    writer.SaveToString(text);
    return text;
}

Device::Device(std::unique_ptr<PvDevice> device, IPlayerController* controller,
               LogBuffer* log_buffer)
    : device_(std::move(device)), controller_(controller), log_buffer_(log_buffer) {
    // The adapter gets a raw pointer from device_, since the constructor's device argument has
    // been moved from by now. The destructor therefore drops the adapter before the device.
    adapter_ = std::make_unique<PvDeviceAdapter>(device_.get());
}

Device::~Device() {
    Disconnect();
    {
        std::lock_guard lock(mutex_);
        // Disconnect returns early when the link is already down and then leaves the manager in
        // place, so it is released here while the device it was built on still exists.
        manager_.reset();
    }
    adapter_.reset();
    device_.reset();
}

PvResult Device::Save(PvConfigurationWriter& writer) {
    return writer.Store(device_.get(), PvString(""));
}

PvResult Device::Load(PvConfigurationReader& reader) {
    return reader.Restore(0u, device_.get());
}

bool Device::IsUnconditionalStreaming() {
    return false;
}

bool Device::IsConnected() const {
    return device_ && device_->IsConnected();
}

PvGenParameterArray* Device::GetParameters() {
    return device_ ? device_->GetParameters() : nullptr;
}

PvGenParameterArray* Device::GetCommunicationParameters() {
    return device_ ? device_->GetCommunicationParameters() : nullptr;
}

// Text that does not parse is not restored, so the current parameters stay as they were. Both
// Connect methods go on connecting whatever this returns.
PvResult Device::LoadCommunicationParameters(const PvString& text) {
    PvConfigurationReader reader;
    PvResult result = reader.LoadFromString(text);
    if (result.IsOK())
        result = reader.Restore(0u, GetCommunicationParameters());
    return result;
}

void Device::DetectSourceSelector() {
    // Cleared first so that a reconnect to another kind of device does not inherit the old answer.
    has_source_selector_ = false;
    PvGenParameterArray* p = GetParameters();
    if (p == nullptr || p->GetEnum("SourceSelector") == nullptr)
        return;
    PvGenEnum* device_class = p->GetEnum("GevDeviceClass");
    PvString value;
    // The selector alone is not enough: GevDeviceClass must also read "Transmitter". A device
    // without that feature is treated as having a single source, and PushSource then does nothing
    // for it.
    has_source_selector_ =
        device_class != nullptr && device_class->GetValue(value).IsOK() && value == "Transmitter";
}

void Device::DetectFrameGrabber() {
    frame_grabber_ = false;
    if (!IsConnected())
        return;
    PvString model;
    if (!GetParameters()->GetStringValue("DeviceModelName", model).IsOK()) {
        TAVRIN_LOG(PvLogLevelWarning, "Could not read device model name");
        return;
    }
    // Matches on the hyphen too: a model named "X-CL4" or "CL-X" counts as a frame grabber, while
    // "CLX" does not.
    frame_grabber_ = model.str().find("-CL") != std::string::npos ||
                     model.str().find("CL-") != std::string::npos;
}

// Second half of connecting, to be called once the link is up, as it uses the parameter array
// without a null check. The order matters: source detection feeds the manager, the manager feeds
// GetSources, and the parameter sinks come after both.
void Device::CompleteConnect(PvStream* stream) {
    DetectSourceSelector();
    // Stays 0 when there is no source selector or it cannot be read, so the manager then works on
    // source 0.
    std::int64_t source = 0;
    if (has_source_selector_)
        GetParameters()->GetEnumValue("SourceSelector", source);
    device_->RegisterEventSink(this);
    // ReleaseSinks and Disconnect rely on this flag to know that there is something to unregister.
    sinks_registered_ = true;
    {
        std::lock_guard lock(mutex_);
        // For other device classes no manager is made here. GetAcquisitionState then gives -1, and
        // starting or stopping acquisition returns NOT_CONNECTED.
        if (device_class_ == PvDeviceClassTransmitter ||
            device_class_ == PvDeviceClassTransceiver) {
            manager_ = std::make_unique<PvAcquisitionStateManager>(
                device_.get(), stream, static_cast<std::uint32_t>(source));
            manager_->RegisterEventSink(this);
        }
    }
    if (log_buffer_ != nullptr)
        log_buffer_->SetParameters(GetParameters());
    serial_supported_ = PvDeviceSerialPort::IsSupported(adapter_.get(), PvDeviceSerial0) ||
                        PvDeviceSerialPort::IsSupported(adapter_.get(), PvDeviceSerialBulk0);
    // Must follow the creation of the manager, which GetSource asks for the current source. The
    // list it leaves in sources_ is also the baseline HandleParameterChange compares with, so it
    // is filled before the parameter sinks are registered.
    GetSources();
    PvGenParameterArray* p = GetParameters();
    for (std::uint32_t i = 0; i < p->GetCount(); ++i)
        if (PvGenParameter* parameter = p->Get(i))
            parameter->RegisterEventSink(this);
    DetectFrameGrabber();
}

PvResult Device::Disconnect() {
    // The sinks go even when the link is already lost: the parameters die with the device.
    if (sinks_registered_ && log_buffer_ != nullptr)
        log_buffer_->SetParameters(nullptr);
    if (!IsConnected()) {
        ReleaseSinks();
        return PvResult(PvResult::Code::NOT_CONNECTED);
    }
    // The sinks are taken off while the device is still connected and its parameter array can
    // still be walked.
    ReleaseSinks();
    device_->Disconnect();
    // The latches and the source list are reset so that the next connection can raise its own
    // refresh notifications and starts with no stale sources.
    link_disconnected_ = false;
    mode_notified_ = false;
    sources_notified_ = false;
    serial_supported_ = false;
    sources_.clear();
    std::lock_guard lock(mutex_);
    manager_.reset();
    return PvResult();
}

void Device::ReleaseSinks() {
    // The flag makes a second call harmless, which matters because the destructor calls Disconnect
    // even if the caller has already done so.
    if (sinks_registered_) {
        PvGenParameterArray* p = GetParameters();
        for (std::uint32_t i = 0; i < p->GetCount(); ++i)
            if (PvGenParameter* parameter = p->Get(i))
                parameter->UnregisterEventSink(this);
        sinks_registered_ = false;
        device_->UnregisterEventSink(this);
    }
}

// Returns -1 both without a connection and without a manager. Callers compare the number with 0
// and 1, so they must allow for this third case.
std::int32_t Device::GetAcquisitionState() {
    if (!IsConnected())
        return -1;
    std::lock_guard lock(mutex_);
    return manager_ ? manager_->GetState() : -1;
}

// Points the device at the source the manager works on, then at that source's stream channel,
// recording both changes on the caller's stack. The stack puts the earlier values back when it is
// destroyed, so it must outlive the reads or writes that depend on the source.
void Device::PushSource(PvGenStateStack& stack) {
    if (!has_source_selector_)
        return;
    PvGenParameterArray* p = GetParameters();
    std::int64_t selected = 0;
    if (!p->GetEnumValue("SourceSelector", selected).IsOK()) {
        TAVRIN_LOG(PvLogLevelError, "Cannot read source selector");
        return;
    }
    // GetSource locks mutex_, which is why StartAcquisition and the stop methods call PushSource
    // before they take the lock themselves.
    const std::int64_t source = GetSource();
    if (selected == source)
        return;
    if (!stack.SetEnumValue("SourceSelector", source).IsOK()) {
        TAVRIN_LOG(PvLogLevelError, "Cannot push source selector");
        return;
    }
    // Read only after the selector has been pushed, as the value belongs to the selected source.
    // With source 1 selected and SourceStreamChannel reading 2, GevStreamChannelSelector is pushed
    // to 2.
    std::int64_t channel = 0;
    if (!p->GetIntegerValue("SourceStreamChannel", channel).IsOK()) {
        TAVRIN_LOG(PvLogLevelError, "Cannot read source stream channel");
        return;
    }
    if (!stack.SetIntegerValue("GevStreamChannelSelector", channel).IsOK())
        TAVRIN_LOG(PvLogLevelError, "Cannot push channel selector");
}

// Fills the enabled state of four controls: index 0 is start, 1 is stop, 2 is the acquisition mode
// and 3 is the source selector. Without a connection they all stay false.
void Device::GetAcquisitionControls(bool controls[4]) {
    for (int i = 0; i < 4; ++i)
        controls[i] = false;
    if (!IsConnected())
        return;
    PvGenParameterArray* p = GetParameters();
    PvGenStateStack stack(p);
    PushSource(stack);
    const std::int32_t state = GetAcquisitionState();
    // State 1 blocks start, mode and source, while state 0 blocks stop. A state of -1, with no
    // manager, blocks neither group, so start and stop can both be enabled.
    const bool unlocked = state != 1;
    if (has_source_selector_) {
        PvGenEnum* selector = p->GetEnum("SourceSelector");
        controls[3] = selector != nullptr && selector->IsWritable() && unlocked;
    }
    if (PvGenEnum* mode = p->GetEnum("AcquisitionMode"))
        controls[2] = mode->IsWritable() && unlocked;
    if (p->GetCommand("AcquisitionStart") != nullptr)
        controls[0] = unlocked;
    if (p->GetCommand("AcquisitionStop") != nullptr)
        controls[1] = state != 0;
}

void Device::GetAcquisitionModes(std::vector<SourceEntry>& modes, bool& writable,
                                 bool current_only) {
    // The outputs are reset before the early returns, so a caller sees an empty list and false,
    // not leftovers from an earlier call.
    modes.clear();
    writable = false;
    if (!IsConnected())
        return;
    PvGenParameterArray* p = GetParameters();
    PvGenEnum* mode = p->GetEnum("AcquisitionMode");
    if (mode == nullptr)
        return;
    PvGenStateStack stack(p);
    // Pushed before the mode is read, so that the value, the entries and the write access are
    // those of the manager's source and not of whichever source the device has selected.
    PushSource(stack);
    std::int64_t current = 0;
    mode->GetValue(current);
    std::int64_t count = 0;
    mode->GetEntriesCount(count);
    for (std::int64_t i = 0; i < count; ++i) {
        const PvGenEnumEntry* entry = nullptr;
        if (!mode->GetEntryByIndex(i, &entry).IsOK() || entry == nullptr)
            continue;
        SourceEntry e;
        entry->GetName(e.name);
        entry->GetValue(e.value);
        // Marked by comparing values, so if the device reports a value that matches no entry, no
        // mode is current and a current_only call returns an empty list.
        e.current = e.value == current;
        if (!current_only || e.current)
            modes.push_back(e);
    }
    writable = mode->IsWritable() && GetAcquisitionState() != 1;
}

// Returns false and leaves mode untouched unless exactly one entry is current. The writable flag
// is set in either case.
bool Device::GetCurrentAcquisitionMode(SourceEntry& mode, bool& writable) {
    std::vector<SourceEntry> modes;
    GetAcquisitionModes(modes, writable, true);
    if (modes.size() != 1)
        return false;
    mode = modes.front();
    return true;
}

// Rebuilds sources_ and returns a reference to it, so the contents change under the caller at the
// next call and are emptied by Disconnect. Copy the list to keep it.
const std::vector<SourceEntry>& Device::GetSources() {
    sources_.clear();
    PvGenParameterArray* p = GetParameters();
    PvGenEnum* selector = p != nullptr ? p->GetEnum("SourceSelector") : nullptr;
    if (selector == nullptr)
        return sources_;
    // This is -1 when has_source_selector_ is false. A device that has the enumeration but failed
    // the detection still gets its entries listed, normally with none marked current.
    const auto source = static_cast<std::int32_t>(GetSource());
    for_each_available(selector, [&](const PvGenEnumEntry& entry) {
        SourceEntry e;
        entry.GetDisplayName(e.name);
        entry.GetValue(e.value);
        e.current = e.value == source;
        sources_.push_back(e);
    });
    return sources_;
}

// Gives the source the manager was built for, which can differ from what the device has selected
// at the moment; GetSourceSelectorValue reads the latter. The result is -1 without a connection or
// a source selector, and 0 when only the manager is absent.
std::int64_t Device::GetSource() {
    if (!IsConnected() || !has_source_selector_)
        return -1;
    std::lock_guard lock(mutex_);
    return manager_ ? manager_->GetSource() : 0;
}

std::int64_t Device::GetSourceSelectorValue() {
    std::int64_t value = -1;
    if (!IsConnected() || !GetParameters()->GetEnumValue("SourceSelector", value).IsOK())
        return -1;
    return value;
}

// A failed read also gives 0, so the result cannot be told apart from a genuine channel 0.
std::uint16_t Device::GetSourceStreamChannel() {
    std::int64_t channel = 0;
    if (!IsConnected() || !GetParameters()->GetIntegerValue("SourceStreamChannel", channel).IsOK())
        return 0;
    return static_cast<std::uint16_t>(channel);
}

PvString Device::GetDefaultXMLFilename() {
    PvString name;
    // An empty name counts as a failure, so the caller always gets something usable as a file
    // name.
    if (!device_ || !device_->GetDefaultGenICamXMLFilename(name).IsOK() || name.IsEmpty())
        return PvString("Default.xml");
    return name;
}

PvResult Device::DumpGenICamXML(const PvString& file) {
    if (!IsConnected())
        return PvResult(PvResult::Code::NOT_CONNECTED);
    return device_->DumpGenICamXML(file);
}

PvResult Device::StartAcquisition() {
    // Declared before the lock, so it is destroyed after it: mutex_ is already free when the stack
    // writes the previous source and channel back.
    PvGenStateStack stack(GetParameters());
    PushSource(stack);
    TAVRIN_LOG(PvLogLevelInfo, "Controller starting acquisition");
    std::lock_guard lock(mutex_);
    return manager_ ? manager_->Start() : PvResult(PvResult::Code::NOT_CONNECTED);
}

// Stops through the manager even when unconditional streaming is on, unlike
// StopAcquisitionIfApplicable.
PvResult Device::ForceStopAcquisition() {
    PvGenStateStack stack(GetParameters());
    PushSource(stack);
    TAVRIN_LOG(PvLogLevelInfo, "Controller stopping acquisition");
    std::lock_guard lock(mutex_);
    return manager_ ? manager_->Stop() : PvResult(PvResult::Code::NOT_CONNECTED);
}

PvResult Device::StopAcquisitionIfApplicable() {
    PvGenStateStack stack(GetParameters());
    PushSource(stack);
    // Reports success without touching the manager. The check makes a stack of its own, but the
    // source has normally been selected by the push above, so its PushSource finds nothing left to
    // change.
    if (IsUnconditionalStreaming()) {
        TAVRIN_LOG(PvLogLevelInfo, "Skipping stop acquisition: unconditional streaming enabled");
        return PvResult();
    }
    TAVRIN_LOG(PvLogLevelInfo, "Controller stopping acquisition");
    std::lock_guard lock(mutex_);
    return manager_ ? manager_->Stop() : PvResult(PvResult::Code::NOT_CONNECTED);
}

PvResult Device::SetAcquisitionMode(std::int64_t value) {
    PvGenParameterArray* p = GetParameters();
    if (p == nullptr)
        return PvResult(PvResult::Code::NOT_CONNECTED);
    PvGenStateStack stack(p);
    PushSource(stack);
    if (p->GetEnum("AcquisitionMode") == nullptr)
        return PvResult(PvResult::Code::NOT_FOUND);
    // Written straight to the device and not through the stack, so the new mode remains when the
    // stack puts the previous source back.
    return p->SetEnumValue("AcquisitionMode", value);
}

// Moves the device to a source and its stream channel for good, with plain writes where PushSource
// would undo them. It returns true when nothing needed changing. After a failure past the first
// write the new source stays selected, so false does not mean the device is unchanged.
bool Device::ChangeSource(std::int64_t value) {
    PvGenParameterArray* p = GetParameters();
    if (p == nullptr || p->GetEnum("SourceSelector") == nullptr) {
        TAVRIN_LOG(PvLogLevelError, "Source selector missing");
        return false;
    }
    // Both selectors are checked before the first write, so a device lacking one of them is left
    // as it was.
    if (p->GetInteger("GevStreamChannelSelector") == nullptr) {
        TAVRIN_LOG(PvLogLevelError, "Channel selector missing");
        return false;
    }
    std::int64_t current = 0;
    if (!p->GetEnumValue("SourceSelector", current).IsOK()) {
        TAVRIN_LOG(PvLogLevelError, "Cannot read source selector");
        return false;
    }
    if (current != value) {
        TAVRIN_LOG(PvLogLevelInfo, "Selecting source " + std::to_string(value));
        if (!p->SetEnumValue("SourceSelector", value).IsOK()) {
            TAVRIN_LOG(PvLogLevelError, "Cannot set source selector");
            return false;
        }
    }
    std::int64_t channel = 0, selected = 0;
    // Read after the source is set, because the channel follows the selected source. If the new
    // source reports channel 1 while the channel selector is at 0, the selector is set to 1 below.
    if (!p->GetIntegerValue("SourceStreamChannel", channel).IsOK()) {
        TAVRIN_LOG(PvLogLevelError, "Cannot read source stream channel");
        return false;
    }
    if (!p->GetIntegerValue("GevStreamChannelSelector", selected).IsOK()) {
        TAVRIN_LOG(PvLogLevelError, "Cannot read channel selector");
        return false;
    }
    if (channel == selected)
        return true;
    TAVRIN_LOG(PvLogLevelInfo, "Selecting stream channel " + std::to_string(channel));
    if (!p->SetIntegerValue("GevStreamChannelSelector", channel).IsOK()) {
        TAVRIN_LOG(PvLogLevelError, "Cannot set channel selector");
        return false;
    }
    return true;
}

void Device::RecreateAcquisitionStateManager(PvStream* stream, std::uint32_t source) {
    std::lock_guard lock(mutex_);
    // The old manager goes before the new one is built on the same device. The lock spans the
    // whole swap, so methods that take it never find the gap between the two.
    manager_.reset();
    manager_ = std::make_unique<PvAcquisitionStateManager>(device_.get(), stream, source);
    manager_->RegisterEventSink(this);
}

// Passing false skips the locking, so the caller must then make sure that no other thread is using
// manager_.
void Device::ReleaseAcquisitionStateManager(bool lock) {
    if (lock) {
        std::lock_guard guard(mutex_);
        manager_.reset();
    } else {
        manager_.reset();
    }
}

// To be called once a refresh has been dealt with: while a latch is set, HandleParameterChange
// raises no further notification of that kind.
void Device::ClearNotificationLatches() {
    mode_notified_ = false;
    sources_notified_ = false;
}

// Keeps width, pixel format and check box in line with a codec's enable feature. The caller must
// have checked player_, which is used below without a test.
void Device::KeepCodecConsistent(const std::string& name, PvGenParameter* parameter, bool kroval) {
    PvGenParameterArray* p = GetParameters();
    const char* feature = kroval ? "Kroval_Enable" : "Tessoval_Enable";
    // Only the enable feature and two size-related names get through. The writes to Width and
    // PixelFormat made below are not among them, so the changes they cause do not start this work
    // again.
    if (name != feature && name != "Window_W" && name != "BinningHorizontal")
        return;
    std::int64_t interface_width = 0;
    if (p->GetIntegerValue("WidthInterface", interface_width).IsOK()) {
        // For Kroval the width is copied only on a model whose name contains "KR7"; for Tessoval
        // it is copied whenever WidthInterface can be read.
        if (kroval) {
            PvString model;
            if (p->GetStringValue("DeviceModelName", model).IsOK() &&
                model.str().find("KR7") != std::string::npos && player_ != nullptr &&
                player_->HasKroval())
                p->SetIntegerValue("Width", interface_width);
        } else {
            p->SetIntegerValue("Width", interface_width);
        }
    }
    // The size-related names need only the width step; the pixel format and the check box follow
    // the enable feature itself.
    if (name != feature)
        return;
    auto* boolean = dynamic_cast<PvGenBoolean*>(parameter);
    bool on = false;
    if (boolean == nullptr || !boolean->GetValue(on).IsOK())
        return;
    ICheckBox* box = kroval ? player_->KrovalCheckBox() : player_->TessovalCheckBox();
    // A missing or disabled check box ends the work here, which also leaves the pixel format
    // alone.
    if (box == nullptr || !box->IsWindowEnabled())
        return;
    if (on) {
        PvString format;
        // The test is simply for the digit 8 in the name: "Mono10" is replaced by "Mono8", while
        // "BayerRG8" is kept.
        if (p->GetEnumValue("PixelFormat", format).IsOK() &&
            format.str().find('8') == std::string::npos)
            p->SetEnumValue("PixelFormat", PvString("Mono8"));
        box->SetCheck(true);
    } else {
        box->SetCheck(false);
    }
}

void Device::HandleParameterChange(PvGenParameter* parameter) {
    {
        std::lock_guard lock(mutex_);
        // Without a manager, changes are ignored. The lock is held only for this test, as
        // GetSource, called further down, takes it again.
        if (!manager_)
            return;
    }
    if (parameter == nullptr)
        return;
    const std::string name = parameter->GetName().str();
    if (player_ != nullptr && player_->HasKroval())
        KeepCodecConsistent(name, parameter, true);
    if (player_ != nullptr && player_->HasTessoval())
        KeepCodecConsistent(name, parameter, false);
    PvGenParameterArray* p = GetParameters();
    if (name == "AcquisitionMode" && !mode_notified_) {
        if (has_source_selector_) {
            std::int64_t selected = -1;
            // The mode of another source is of no interest: if the device has source 1 selected
            // while the manager works on source 0, the change is dropped and the latch stays open.
            if (!p->GetEnumValue("SourceSelector", selected).IsOK() || selected != GetSource())
                return;
        }
        // Set before the notification goes out, so further mode changes are swallowed until
        // ClearNotificationLatches or Disconnect.
        mode_notified_ = true;
        if (controller_ != nullptr)
            controller_->DeliverNotification(WM_REFRESH_ACQ_MODE, 1, 0);
    }
    if (name == "SourceSelector" && !sources_notified_ && has_source_selector_) {
        std::vector<std::int64_t> values;
        for_each_available(p->GetEnum("SourceSelector"), [&](const PvGenEnumEntry& entry) {
            std::int64_t v = 0;
            entry.GetValue(v);
            values.push_back(v);
        });
        // Compares values in order with the list GetSources last stored, which was built from
        // available entries by the same helper. Stored 0, 1 against 0, 1, 2 differs by count.
        // Merely selecting another source leaves the list equal and raises nothing.
        bool differs = values.size() != sources_.size();
        for (std::size_t i = 0; !differs && i < values.size(); ++i)
            differs = values[i] != sources_[i].value;
        if (differs) {
            sources_notified_ = true;
            if (controller_ != nullptr)
                controller_->PostNotification(WM_REFRESH_SOURCES, 0, -1);
        }
    }
}

void Device::OnLinkDisconnected(PvDevice*) {
    // Only the flag and the notification happen here. Sinks, manager and source list stay in place
    // until Disconnect is called.
    link_disconnected_ = true;
    if (controller_ != nullptr)
        controller_->PostNotification(WM_LINK_LOST, 0, 0);
}

void Device::OnLinkReconnected(PvDevice*) {
    if (controller_ != nullptr)
        controller_->PostNotification(WM_LINK_RESTORED, 0, 0);
}

// The arguments are dropped, so whoever handles the notification has to ask GetAcquisitionState
// for the new state.
void Device::OnAcquisitionStateChanged(PvDevice*, PvStream*, std::uint32_t, PvAcquisitionState) {
    if (controller_ != nullptr)
        controller_->DeliverNotification(WM_DEVICE_STATE, 0, 0);
}

std::string Device::FormatGenICamEvent(std::uint16_t event_id, std::uint64_t channel,
                                       std::uint64_t timestamp,
                                       const std::vector<PvGenParameter*>* data) {
    // Large enough: with four hex digits for the event and sixteen each for channel and timestamp,
    // the line takes 74 characters.
    char head[128];
    std::snprintf(head, sizeof head, "Event ID: 0x%X Channel: 0x%llX Timestamp: 0x%llX",
                  static_cast<unsigned>(event_id), static_cast<unsigned long long>(channel),
                  static_cast<unsigned long long>(timestamp));
    std::string text = head;
    if (data == nullptr)
        return text;
    // Taken from the first parameter whose name contains "DataLength", and then applied to every
    // register in the event. It stays 0, meaning no limit given, when there is no such parameter
    // or it is not an integer.
    std::int64_t data_length = 0;
    for (PvGenParameter* parameter : *data) {
        if (parameter != nullptr &&
            parameter->GetName().str().find("DataLength") != std::string::npos) {
            if (auto* integer = dynamic_cast<PvGenInteger*>(parameter))
                integer->GetValue(data_length);
            break;
        }
    }
    const std::string indent(16, ' ');
    for (PvGenParameter* parameter : *data) {
        if (parameter == nullptr)
            continue;
        text += "\r\n" + indent + parameter->GetName().str() + ": ";
        if (auto* reg = dynamic_cast<PvGenRegister*>(parameter)) {
            // With a register of 64 bytes, an event length of 12 shows 12 bytes, a length of 100
            // shows 64, and 0 or less shows the full 64.
            std::int64_t length = 0;
            reg->GetLength(length);
            // Never past the register, whatever length the event claims.
            const std::int64_t count = data_length > 0 ? std::min(data_length, length) : length;
            // A negative count is raised to 0 before the conversion to size_t, where it would turn
            // into a huge allocation.
            std::vector<std::uint8_t> bytes(
                static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
            // If the register is empty or cannot be read, its name still appears, with no bytes
            // after it.
            if (!bytes.empty() && reg->Get(bytes.data(), count).IsOK())
                text += "\r\n" + PvBinaryFormat::Format(bytes.data(), bytes.size(),
                                                        PvString(std::string(20, ' ')))
                                     .str();
        } else {
            PvString value;
            if (parameter->ToString(value).IsOK())
                text += value.str();
        }
    }
    return text;
}

// Copies the library's list into a vector of borrowed pointers, which are valid only for this
// call. A null list is passed on as null, and the formatter then returns the heading alone.
void Device::OnEventGenICam(PvDevice*, std::uint16_t event_id, std::uint64_t channel,
                            std::uint64_t timestamp, PvGenParameterList* data) {
    if (data == nullptr) {
        OnGenICamEvent(event_id, channel, timestamp, nullptr);
        return;
    }
    std::vector<PvGenParameter*> parameters;
    for (std::uint32_t i = 0; i < data->GetCount(); ++i)
        parameters.push_back(data->Get(i));
    OnGenICamEvent(event_id, channel, timestamp, &parameters);
}

void Device::OnGenICamEvent(std::uint16_t event_id, std::uint64_t channel, std::uint64_t timestamp,
                            const std::vector<PvGenParameter*>* data) {
    // Tested before formatting, because formatting reads registers from the device; with event
    // logging off that work is avoided.
    if (log_buffer_ == nullptr || !log_buffer_->eventsEnabled)
        return;
    log_buffer_->AddLine(FormatGenICamEvent(event_id, channel, timestamp, data));
}

// GigE Vision.

DeviceGEV::DeviceGEV(IPlayerController* controller, LogBuffer* log_buffer)
    : Device(std::make_unique<PvDeviceGEV>(), controller, log_buffer) {}

// Loads the link settings, connects if the role controls the device, and settles the stream
// channel and packet size if it also receives data. Roles without control return OK with no
// connection made. The channel argument is overwritten only if a source selector is present and
// its channel can be read; otherwise the caller's value stands.
PvResult DeviceGEV::Connect(IProgress* progress, const Setup& setup, const PvDeviceInfo* info,
                            std::uint16_t& channel, const PvString& communication) {
    TAVRIN_LOG(PvLogLevelInfo, "Connecting GigE Vision device: " +
                                   (info != nullptr ? info->GetConnectionID().str() : ""));
    LoadCommunicationParameters(communication);
    const std::int32_t role = setup.GetRole();
    // An already connected device is not connected again, and a null info skips the step without
    // an error.
    if ((role == RoleCtrlData || role == RoleCtrl) && !device_->IsConnected() && info != nullptr) {
        TAVRIN_LOG(PvLogLevelInfo, "Status: Connecting GigE Vision device...");
        if (progress != nullptr)
            progress->SetStatus("Connecting GigE Vision device...");
        const PvResult result = device_->Connect(info);
        if (!result.IsOK())
            return result;
    }
    if (role == RoleCtrlData) {
        // Run here as well as in CompleteConnect, because the channel is needed by the caller
        // before that later step.
        DetectSourceSelector();
        if (has_source_selector_) {
            std::int64_t value = 0;
            if (GetParameters()->GetIntegerValue("SourceStreamChannel", value).IsOK())
                channel = static_cast<std::uint16_t>(value);
            else if (progress != nullptr)
                progress->SetStatusAndPause("SourceSelector feature present, but "
                                            "SourceStreamChannel feature missing. Defaulting to "
                                            "channel 0.");
        }
        if (info != nullptr && info->GetType() == PvDeviceTypeGEV &&
            info->GetClass() == PvDeviceClassTransmitter)
            NegotiatePacketSize(progress);
    }
    return PvResult();
}

// Sets the packet size of stream channel 0, by negotiation or from the stored default, then copies
// it to the remaining channels. It needs a connected device, as the parameter array is used
// unchecked.
PvResult DeviceGEV::NegotiatePacketSize(IProgress* progress) {
    PvGenParameterArray* p = GetParameters();
    bool unconditional = false;
    // With unconditional streaming on, the packet size is left as the device has it.
    if (p->GetBoolean("GevSCCFGUnconditionalStreaming") != nullptr &&
        p->GetBooleanValue("GevSCCFGUnconditionalStreaming", unconditional).IsOK() && unconditional)
        return PvResult();
    auto status = [&](const char* text) {
        if (progress != nullptr)
            progress->SetStatus(text);
    };
    auto warn = [&](const std::string& text) {
        if (progress != nullptr)
            progress->SetStatusAndPause(text);
    };
    TAVRIN_LOG(PvLogLevelInfo, "Status: Negotiating packet size...");
    status("Negotiating packet size...");
    PvGenParameterArray* link = GetCommunicationParameters();
    bool automatic = true;
    // A setting that cannot be read counts as on, and the assignment also overrides whatever the
    // failed read may have left behind.
    if (!link->GetBooleanValue("AutoNegotiation", automatic).IsOK())
        automatic = true;
    if (automatic) {
        status("Optimizing streaming packet size...");
        if (!gev()->NegotiatePacketSize(0, 1476).IsOK())
            warn("WARNING: Streaming packet size negotiation failure: using 1476 bytes as a "
                 "fallback.");
    } else {
        std::int64_t size = 0;
        if (link->GetIntegerValue("DefaultPacketSize", size).IsOK()) {
            // Even success pauses with a message, since a size set by hand has not been tested
            // against the network path.
            if (gev()->SetPacketSize(static_cast<std::uint32_t>(size), 0).IsOK())
                warn("A packet of size of " + std::to_string(size) +
                     " bytes was configured for streaming. You may experience issues if your "
                     "system configuration cannot support this packet size.");
            else
                warn("WARNING: failure to set requested streaming packet size. You may "
                     "experience streaming issues due to invalid or non-optimal packet size. ");
        }
    }
    std::int64_t channels = 0;
    // Channel 0 already has its size, so the loop starts at 1: with three channels, channels 1 and
    // 2 are written. The first failure ends it, leaving the later channels with their old size.
    if (p->GetIntegerValue("GevStreamChannelCount", channels).IsOK() && channels > 1) {
        std::int64_t size = 0;
        const PvResult read = p->GetIntegerValue("GevSCPSPacketSize", size);
        if (!read.IsOK()) {
            warn("WARNING: Failed to propagate GevSCPSPacketSize on all streaming channels. "
                 "Could not read back streaming channel 0 packet size. ");
            return read;
        }
        for (std::int64_t c = 1; c < channels; ++c) {
            const PvResult set = gev()->SetPacketSize(static_cast<std::uint32_t>(size),
                                                      static_cast<std::uint32_t>(c));
            if (!set.IsOK()) {
                warn("WARNING: Failed to propagate GevSCPSPacketSize on all streaming "
                     "channels. ");
                return set;
            }
        }
    }
    return PvResult();
}

// True only if the feature is on and GevSCDA, the stream destination address, is not zero;
// switched on with no destination, the device does not count as streaming.
bool DeviceGEV::IsUnconditionalStreaming() {
    PvGenParameterArray* p = GetParameters();
    if (p == nullptr || p->GetBoolean("GevSCCFGUnconditionalStreaming") == nullptr)
        return false;
    PvGenStateStack stack(p);
    // The destination belongs to a stream channel, so the channel of the manager's source has to
    // be selected before GevSCDA is read.
    PushSource(stack);
    bool on = false;
    std::int64_t destination = 0;
    return p->GetBooleanValue("GevSCCFGUnconditionalStreaming", on).IsOK() && on &&
           p->GetIntegerValue("GevSCDA", destination).IsOK() && destination != 0;
}

PvResult DeviceGEV::ApplyStreamDestination(const Setup& setup, Stream* stream,
                                           std::uint16_t channel) {
    // Roles that do not control the device leave its destination alone and report success.
    if (setup.GetRole() != RoleCtrlData && setup.GetRole() != RoleCtrl)
        return PvResult();
    switch (setup.GetDestination()) {
    case DestinationUnicastAuto:
    case DestinationUnicastSpecific: {
        // Without a stream there is no local address to send to.
        auto* gev_stream = dynamic_cast<StreamGEV*>(stream);
        // The cast gives null both for a null stream and for one that is not GigE Vision.
        if (gev_stream == nullptr)
            return PvResult();
        // Address and port are read back from the stream, so it has to be open before this is
        // called. The two cases below take them from the setup and need no stream.
        return SetStreamDestination(gev_stream->GetLocalIPAddress(), gev_stream->GetLocalPort(),
                                    channel);
    }
    case DestinationUnicastOther:
        return SetStreamDestination(setup.GetUnicastIP(), setup.GetUnicastPort(), channel);
    case DestinationMulticast:
        return SetStreamDestination(setup.GetMulticastIP(), setup.GetMulticastPort(), channel);
    default:
        return PvResult();
    }
}

PvResult DeviceGEV::SetStreamDestination(const PvString& ip, std::uint16_t port,
                                         std::uint16_t channel) {
    TAVRIN_LOG(PvLogLevelInfo, "Setting stream destination to " + ip.str() + ":" +
                                   std::to_string(port) + " for channel " +
                                   std::to_string(channel));
    // A zero address together with a zero port means there is nothing to set, and this counts as
    // success. One of them alone does not stop the call.
    if (ip == "0.0.0.0" && port == 0)
        return PvResult();
    // While the device streams unconditionally its destination is not rewritten; only
    // TLParamsLocked is set to 1, and the given address and port go unused.
    if (IsUnconditionalStreaming()) {
        TAVRIN_LOG(PvLogLevelInfo, "Syncing TLParamsLocked for uniconditional streaming");
        const PvResult result = GetParameters()->SetIntegerValue("TLParamsLocked", 1);
        if (!result.IsOK())
            TAVRIN_LOG(PvLogLevelError, "Cannot sead TLParamsLocked for uniconditional streaming");
        return result;
    }
    return gev()->SetStreamDestination(ip, port, channel);
}

PvResult DeviceGEV::ResetStreamDestination(std::uint16_t channel) {
    TAVRIN_LOG(PvLogLevelInfo,
               "Reseting stream destination for channel " + std::to_string(channel));
    if (!IsConnected())
        return PvResult(PvResult::Code::NOT_CONNECTED);
    return gev()->ResetStreamDestination(channel);
}

// Asks the connected device for its current address, whereas GetIPAddress reads the one held in
// the communication parameters and does not check for a connection.
PvString DeviceGEV::GetAddress() {
    std::int64_t address = 0;
    if (!IsConnected() || !GetParameters()->GetIntegerValue("GevCurrentIPAddress", address).IsOK())
        return PvString("0.0.0.0");
    return FormatIPAddress(static_cast<std::uint32_t>(address));
}

PvString DeviceGEV::GetIPAddress() {
    std::int64_t address = 0;
    if (!GetCommunicationParameters()->GetIntegerValue("IPAddress", address).IsOK())
        return PvString("0.0.0.0");
    return FormatIPAddress(static_cast<std::uint32_t>(address));
}

// USB3 Vision.

DeviceU3V::DeviceU3V(IPlayerController* controller, LogBuffer* log_buffer)
    : Device(std::make_unique<PvDeviceU3V>(), controller, log_buffer) {}

PvResult DeviceU3V::Connect(IProgress*, const Setup&, const PvDeviceInfo* info, std::uint16_t&,
                            const PvString& communication) {
    TAVRIN_LOG(PvLogLevelInfo, "Connecting USB3 Vision device: " +
                                   (info != nullptr ? info->GetConnectionID().str() : ""));
    // The cast also yields null for a null info, so this one test covers both a missing and a
    // wrong kind of device before Connect uses the pointer.
    if (dynamic_cast<const PvDeviceInfoU3V*>(info) == nullptr)
        return PvResult(PvResult::Code::WRONG_TYPE);
    // Loaded before the link is opened, so that the connection is made with these settings.
    LoadCommunicationParameters(communication);
    return device_->Connect(info);
}

PvResult DeviceU3V::ApplyStreamDestination(const Setup&, Stream*, std::uint16_t) {
    // A USB3 Vision device has no network destination to set, so callers can treat both device
    // kinds alike and get OK here.
    return PvResult();
}

// The GUID plays the part that the IP address has for GigE Vision. It is empty when there is no
// connection or it cannot be read.
PvString DeviceU3V::GetAddress() {
    PvString guid;
    if (!IsConnected() || !GetCommunicationParameters()->GetStringValue("DeviceGUID", guid).IsOK())
        return PvString("");
    return guid;
}

} // namespace tavrin
