// Connection and disconnection of the GigE driver on the vAZI layer.
#include "gige_frame_grabber.h"

#include "camera_choosers.h"

#include <cctype>
#include <iostream>
#include <string>

#include "acquire/error.h"
#include "camera_model.h"
#include "drivers/property_names.h"

namespace orv3d::core::driver {

namespace {

// The device finder of the driver: only the maker's GigE Vision devices.
class VZPvDeviceFinderWnd final : public PvDeviceFinderWnd {
protected:
    bool OnFound(const PvDeviceInfo* info) override { return offered_by_device_finder(*info); }
};

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// No finder window could show (no display that answers, or none wanted): the camera the
// configuration named was not found, or none was named; not a window's choice the user did not
// make.
std::string NotFoundWithoutFinder(const std::string& mac, const std::string& ip) {
    // The MAC address comes first here, as in FindDevice, so that the message names the address
    // actually searched for.
    const std::string sought = !mac.empty()  ? "No GigE camera with the MAC address " + mac
                               : !ip.empty() ? "No GigE camera with the IP address " + ip
                                             : "No GigE camera was named (mac= or ip=)";
    return "\n" + sought + (mac.empty() && ip.empty() ? "" : " was found") +
           ", and without a display that answers (or with VZ_NO_DIALOGS set) no \"GEV Device "
           "Selection\" window can show to choose one";
}

[[noreturn]] void ConnectFailed() {
    throw orv3d::Error(-18, "gige fgd m_Device.Connect() failed");
}

} // namespace

void GigEFrameGrabber::DeviceFree::operator()(PvDevice* d) const {
    // The disconnection comes before the free, so that a device dropped by any path, an exception
    // included, is first closed.
    d->Disconnect();
    PvDevice::Free(d);
}

void GigEFrameGrabber::StreamFree::operator()(PvStream* s) const {
    PvStream::Free(s);
}

GigEFrameGrabber::GigEFrameGrabber(orv3d::core::FrameGrabber* owner,
                                   const std::string& configuration)
    : owner_(owner) {
    // A destructor does not run for an object whose constructor threw, so whatever connect() had
    // already opened or registered is undone here before the error goes on.
    try {
        connect(configuration);
    } catch (...) {
        disconnect_quietly();
        throw;
    }
    configuration_ = configuration;
}

GigEFrameGrabber::~GigEFrameGrabber() {
    disconnect_quietly();
}

// Leaves an owned description of the camera in `chosen`, or throws. A given address is searched
// for on every network interface; without an address, or without a match, the finder window
// decides.
void GigEFrameGrabber::FindDevice(const std::string& mac, const std::string& ip,
                                  std::unique_ptr<PvDeviceInfo>& chosen) {
    if (!mac.empty() || !ip.empty()) {
        PvSystem system;
        system.Find();
        for (std::uint32_t i = 0; i < system.GetInterfaceCount(); ++i) {
            const PvInterface* nic = system.GetInterface(i);
            for (std::uint32_t j = 0; j < nic->GetDeviceCount(); ++j) {
                // Devices that are not GigE Vision have no MAC or IP address to compare and are
                // passed over.
                const auto* gev = dynamic_cast<const PvDeviceInfoGEV*>(nic->GetDeviceInfo(j));
                if (gev == nullptr)
                    continue;
                // When both addresses are given, only the MAC counts and the IP is not tried. The
                // comparison is exact, which is why connect() lowers the MAC first.
                const bool match =
                    !mac.empty() ? gev->GetMACAddress() == mac : gev->GetIPAddress() == ip;
                if (match) {
                    // The found description belongs to `system`, which ends with this block, so
                    // the caller needs a copy of its own.
                    chosen.reset(gev->Copy());
                    return;
                }
            }
        }
    }
    install_device_finder();
    VZPvDeviceFinderWnd finder;
    finder.SetTitle("GEV Device Selection");
    finder.ShowModal();
    // An empty selection has two causes with different messages: no window could show, or the user
    // closed it without choosing.
    if (finder.GetSelected() == nullptr && !chooser_windows_available())
        throw orv3d::Error(-18, "%s", NotFoundWithoutFinder(mac, ip).c_str());
    if (finder.GetSelected() == nullptr)
        throw orv3d::Error(-18, "\nPlease select a camera in the \"GEV Device Selection\" window");
    // Copied for the same reason as above: the selection belongs to the local finder window.
    chosen.reset(finder.GetSelected()->Copy());
}

// Writes the listed values in their order, as far as the camera takes them: unknown names are
// skipped and the results of the writes are not looked at. Names go to the camera as written,
// without the translation of setGenICamFeatureS.
void GigEFrameGrabber::ApplyParameterList(const ParameterList& list) {
    PvGenParameterArray* p = device_->GetParameters();
    for (const auto& [name, value] : list.pairs) {
        PvGenParameter* parameter = p->Get(name);
        if (parameter == nullptr)
            continue;
        switch (parameter->GetType()) {
        case PvGenTypeInteger:
            static_cast<PvGenInteger*>(parameter)->SetValue(std::atoi(value.c_str()));
            break;
        case PvGenTypeEnum:
            // Enum entries are given by name here; an index is not looked up as it is in
            // setGenICamFeatureS.
            static_cast<PvGenEnum*>(parameter)->SetValue(PvString(value));
            break;
        case PvGenTypeBoolean:
            static_cast<PvGenBoolean*>(parameter)->SetValue(std::atoi(value.c_str()) != 0);
            break;
        case PvGenTypeFloat:
            static_cast<PvGenFloat*>(parameter)->SetValue(std::atof(value.c_str()));
            break;
        default:
            break;
        }
    }
}

// Needs `model_` to be set, since several names and the choice of features depend on it. The
// pointers belong to the device's parameter array and hold only while `device_` lives. A feature
// the camera lacks may be null, so users must check.
void GigEFrameGrabber::LookUpParameters() {
    PvGenParameterArray* p = device_->GetParameters();
    const auto& names = orv3d::driver::PropertyNameTable::Shared();
    tl_locked_ = p->GetInteger("TLParamsLocked");
    payload_size_ = p->GetInteger("PayloadSize");
    width_ = p->GetInteger("Width");
    height_ = p->GetInteger("Height");
    start_ = p->GetCommand("AcquisitionStart");
    stop_ = p->GetCommand("AcquisitionStop");
    frame_combine_ = p->GetBoolean("FrameCombine_Enable");
    frames_to_combine_ = p->GetInteger("FrameCombine_NrOfFrames");
    peak_detector_mode_ = p->GetEnum(names.Lookup(model_, "PeakDetector_Mode"));
    if (model_ == 2 || model_ == 3)
        number_of_peaks_ = p->GetInteger(names.Lookup(model_, "PeakDetector_NrOfPeaks"));
    if (model_ == 4 || model_ == 5)
        data_format_ = p->GetInteger(names.Lookup(model_, "PeakDetector.DataFormat3D"));
    if (model_ == 1)
        window_height_ = p->GetInteger("Window_H");
    if (model_ >= 2 && model_ <= 5)
        peak0_height_ = p->GetInteger("Peak0_3DH");
    if (model_ == 2 || model_ == 3)
        peak1_height_ = p->GetInteger("Peak1_3DH");

    // The features whose changes this object wants to hear about: the window and peak settings of
    // the model, plus the detector mode and frame combining on all models.
    std::vector<PvGenParameter*> watched;
    switch (model_) {
    case 1:
        watched = {window_height_};
        break;
    case 2:
    case 3:
        watched = {number_of_peaks_, peak0_height_, peak1_height_};
        break;
    case 4:
    case 5:
        watched = {peak0_height_, data_format_};
        break;
    default:
        break;
    }
    watched.insert(watched.end(), {peak_detector_mode_, frame_combine_, frames_to_combine_});
    // Only sinks that were really registered are remembered, so disconnect() unregisters exactly
    // those.
    for (PvGenParameter* w : watched)
        if (w != nullptr && w->RegisterEventSink(this).IsOK())
            sinks_on_.push_back(w);
}

// Runs in a fixed order: find the camera, connect, open the stream, apply the configuration,
// identify the model, look up its features, then set up the pipeline. Later steps use what earlier
// ones set. Most failures throw, and the constructor then cleans up.
int GigEFrameGrabber::connect(const std::string& configuration) {
    const ConnectOptions o = ReadConnectOptions(configuration);
    timestamp_gap_limit_ = o.tstimeout;
    std::string mac = o.mac;
    std::string ip = o.ip;
    bool restore = false;
    ParameterList list;
    // The extension decides how the file is used. Addresses found in either kind replace those
    // given in the configuration string, so the file decides which camera is sought. Another
    // extension is reported and the connection goes on without the file.
    if (!o.configfile.empty()) {
        const std::string extension = FileExtension(o.configfile);
        if (extension == "pvcfg") {
            if (auto from_file = MacFromConfigurationFile(o.configfile)) {
                mac = *from_file;
                restore = true;
            }
        } else if (extension == "txt") {
            list = ReadParameterList(o.configfile);
            if (!list.ip.empty())
                ip = list.ip;
            if (!list.mac.empty())
                mac = list.mac;
        } else {
            TellConfigurationNotUsed(o.configfile,
                                     "neither a saved configuration (.pvcfg) nor a list of "
                                     "feature values (.txt): not used");
        }
    }
    // Done after the file is read, so that an address from there is lowered as well.
    mac = Lower(mac);

    std::unique_ptr<PvDeviceInfo> chosen;
    FindDevice(mac, ip, chosen);

    PvResult result;
    device_.reset(PvDevice::CreateAndConnect(chosen.get(), &result));
    if (device_ == nullptr || !device_->Connect(chosen.get()).IsOK())
        ConnectFailed();
    // Null when the device is not a GigE one, so each use of the pointer is guarded.
    device_gev_ = dynamic_cast<PvDeviceGEV*>(device_.get());
    if (device_gev_ != nullptr) {
        ip_address_ = device_gev_->GetIPAddress().str();
        mac_address_ = device_gev_->GetMACAddress().str();
    }

    PvGenParameterArray* comm = device_->GetCommunicationParameters();
    // These three timeouts are required: if one is refused, the connection fails. The first is set
    // on the camera itself, the other two on the host's side of the link.
    if (!device_->GetParameters()
             ->SetIntegerValue("GevHeartbeatTimeout", o.heartbeattimeout)
             .IsOK() ||
        !comm->SetIntegerValue("HeartbeatInterval", 2000).IsOK() ||
        !comm->SetIntegerValue("AnswerTimeout", 2000).IsOK())
        ConnectFailed();
    std::cout << "Opening stream" << std::endl;

    stream_.reset(PvStream::CreateAndOpen(chosen.get(), &result));
    // This return leaves `connected_` false and skips the model check, the feature lookup and the
    // pipeline, so the pointers set by those steps are not filled.
    if (stream_ == nullptr) {
        std::cout << "Error creating and opening stream" << std::endl;
        return 0; // no stream: constructed, not connected
    }
    stream_gev_ = dynamic_cast<PvStreamGEV*>(stream_.get());
    // The restore's result does not fail the connection; a failed one is said.
    if (restore)
        if (const int r = loadConfigFile(o.configfile); r != 0)
            TellConfigurationNotUsed(o.configfile,
                                     "the camera did not take the saved configuration (result " +
                                         std::to_string(r) + ")");
    // At most one of restore and list takes effect, since they come from different file types.
    // Both run before the payload size is read below, because they can change the image size.
    if (list.apply)
        ApplyParameterList(list);

    PvString model_name;
    device_->GetParameters()->GetStringValue("DeviceModelName", model_name);
    model_ = CameraModelFromName(model_name.str());
    family_ = CameraFamilyFromName(model_name.str());
    // Checked before the lookup, which chooses features by model. An unsupported camera is
    // disconnected again by the constructor's cleanup.
    if (model_ == kUnknownModel || family_ == kUnknownFamily)
        throw orv3d::Error(-18, "gige fgd: Camera not supported!");

    // From here on the device can call this object, so the sink has to be removed before the
    // object goes away; disconnect() and disconnect_quietly() both see to that.
    device_->RegisterEventSink(this);
    comm->SetBooleanValue("LinkRecoveryEnabled", o.linkrecover != 0);
    LookUpParameters();

    // The packet size is settled and the camera told the stream's local address and port before
    // the pipeline starts to wait for data.
    if (device_gev_ != nullptr && stream_gev_ != nullptr) {
        device_gev_->NegotiatePacketSize(0, 0);
        device_gev_->SetStreamDestination(stream_gev_->GetLocalIPAddress(),
                                          stream_gev_->GetLocalPort(), 0);
    }
    pipeline_ = std::make_unique<PvPipeline>(stream_.get());
    pipeline_->SetBufferCount(64);
    // Read from the device only now, so that the buffers fit the image size left by the
    // configuration file.
    pipeline_->SetBufferSize(PipelineBufferSize(device_->GetPayloadSize()));
    pipeline_->Start();

    PvGenParameterArray* s = stream_->GetParameters();
    s->SetBooleanValue("RequestMissingPackets", true);
    s->SetIntegerValue("RequestTimeout", o.requesttimeout);
    s->SetIntegerValue("ResetOnIdle", o.resetonidle);
    // Set last, so a connection that broke off at any earlier step is not taken for a working one.
    connected_ = true;
    return 0;
}

// Clearing the queue drops the frames nobody has fetched. The separate count must be reset with
// it, so that the two agree.
void GigEFrameGrabber::ReleaseQueue() {
    queue_.clear();
    queued_count_ = 0;
}

// Undoes connect() in an order that matters, each part going before what it rests on. It can be
// called on a half-built connection, since each part is checked first, and it throws if the
// pipeline does not stop.
void GigEFrameGrabber::disconnect() {
    // Comes first, while the device that owns these parameters still exists.
    for (PvGenParameter* p : sinks_on_)
        p->UnregisterEventSink(this);
    sinks_on_.clear();
    device_window_.Close();
    communication_window_.Close();
    stream_window_.Close();
    ReleaseQueue();
    if (pipeline_ != nullptr) {
        // The pipeline reads from the stream, so it must stop before the stream closes. A throw
        // here leaves stream and device in place for disconnect_quietly() to drop.
        if (pipeline_->IsStarted() && !pipeline_->Stop().IsOK())
            throw orv3d::Error(-18, "Error on GigEFrameGrabber::disconnect(), m_lPipeline->Stop()");
        pipeline_.reset();
    }
    if (stream_ != nullptr && stream_->IsOpen())
        stream_->Close();
    if (device_ != nullptr) {
        // Also after a link loss: a recovery must not reach this object any more.
        device_->UnregisterEventSink(this);
        if (device_->IsConnected())
            device_->Disconnect();
    }
    device_.reset();
    // It points into the device just freed, so it must not outlive it.
    device_gev_ = nullptr;
    connected_ = false;
    reconnected_ = false;
    reconnections_ = 0;
}

// For the constructor and the destructor, where no further exception may escape. After a normal
// disconnect() the device is already gone and the steps below find little left to do.
void GigEFrameGrabber::disconnect_quietly() noexcept {
    try {
        disconnect();
    } catch (...) {
        // What remains goes with the members.
    }
    // Reached with a device only when disconnect() threw before freeing it; the sink is still
    // registered then and would point at an object about to vanish.
    if (device_ != nullptr)
        device_->UnregisterEventSink(this);
    // The same order as in disconnect(): the pipeline uses the stream, and both go before the
    // device.
    pipeline_.reset();
    stream_.reset();
    device_.reset();
}

} // namespace orv3d::core::driver
