// Connection, grabbing and buffer retrieval of the GigE driver on the maker's camera library.
#include "vz_sensor_to_image.h"

#include <cstdio>
#include <iostream>

#include "acquire/error.h"
#include "camera_choosers.h"
#include "camera_model.h"
#include "drivers/property_names.h"
#include "platform/clock.h"
#include "platform/debuglog.h"

namespace orv3d::core::driver {

namespace {

// The first two are also returned by connect as its own results. The third is compared with the
// upper 16 bits of a code only, so 0x81010005 counts as part of the group.
constexpr uint32_t kNoCameraFound = 0x80050000u;
constexpr uint32_t kNotSelected = 0x80100000u;
constexpr uint32_t kImageTimeoutGroup = 0x81010000u;

// The library fills both a name and a text; only the short name is passed on.
std::string ResultName(uint32_t code) {
    char name[64] = "";
    char text[160] = "";
    VZCameraDLL::VZGetErrorString(code, name, text);
    return name;
}

} // namespace

// A nonzero result of connect becomes an exception here, so a constructed object is a connected
// one. An unsupported model leaves connect as its own exception with code -18 instead of -39.
VZGigESensorToImage::VZGigESensorToImage(orv3d::core::FrameGrabber* owner,
                                         const std::string& configuration)
    : camera_(std::make_unique<VZCameraDLL::VZCamera>()), owner_(owner) {
    const int r = connect(configuration);
    if (r != 0)
        throw orv3d::Error(-39, "gige fgd: %s", ResultName(static_cast<uint32_t>(r)).c_str());
    configuration_ = configuration;
}

VZGigESensorToImage::~VZGigESensorToImage() {
    try {
        // An exception leaving a destructor would end the program, so it must be caught here.
        disconnect();
    } catch (...) {
        // Destruction goes on: what the camera refuses now stays with it.
    }
}

// Connects either by the "key=value|key=value" text or, if that is empty, by the camera the user
// chooses, then determines the model, adds the stream and builds the feature browser. Returns 0 or
// a library code cast to int; only an unsupported model throws here directly.
int VZGigESensorToImage::connect(const std::string& configuration) {
    connected_ = false;
    if (!configuration.empty()) {
        std::cout << "Connecting camera...\r\n" << std::flush;
        size_t start = 0;
        // Pieces without "=" or with an unknown key are skipped. Only the first "=" separates, so
        // a value may contain further ones: "x=1|configfile=a=b.cfg" ignores x and connects with
        // the file "a=b.cfg".
        while (start < configuration.size()) {
            const size_t bar = configuration.find('|', start);
            const std::string piece =
                configuration.substr(start, bar == std::string::npos ? bar : bar - start);
            start = bar == std::string::npos ? configuration.size() : bar + 1;
            const size_t eq = piece.find('=');
            if (eq == std::string::npos)
                continue;
            const std::string key = piece.substr(0, eq), value = piece.substr(eq + 1);
            const char* library_key = key == "configfile" ? "file"
                                      : key == "mac"      ? "mac"
                                      : key == "ip"       ? "ip"
                                                          : nullptr;
            if (library_key == nullptr)
                continue;
            // Each recognised key leads to its own connection call, in the order of the text; the
            // first failure ends the whole attempt.
            if (const auto r = camera_->Connect(2, library_key, value.c_str()); r != 0)
                return static_cast<int>(r.GetResultCode());
        }
        if (const auto r = camera_->GetCameraInfo(camera_info_); r != 0)
            return static_cast<int>(r.GetResultCode());
    } else {
        const int index = choose_camera(discovery_, *camera_);
        // Tested before the index, so that an empty network is reported differently from a choice
        // the user cancelled.
        if (discovery_.GetCameraCount() == 0)
            return static_cast<int>(kNoCameraFound);
        if (index == -1) {
            std::cout << "Camera not selected!!!" << std::endl;
            return static_cast<int>(kNotSelected);
        }
        VZCameraDLL::VZCameraInfo* info = nullptr;
        if (const auto r = discovery_.GetCameraInfo(info, static_cast<std::uint8_t>(index));
            r != 0) {
            std::cout << "Error: " << r.GetDescription() << std::endl;
            return static_cast<int>(r.GetResultCode());
        }
        std::cout << "Connecting camera...\r\n" << std::flush;
        if (const auto r = camera_->Connect(*info); r != 0) {
            std::cout << "Error: " << r.GetDescription() << std::endl;
            return static_cast<int>(r.GetResultCode());
        }
        if (const auto r = camera_->GetCameraInfo(camera_info_); r != 0)
            return static_cast<int>(r.GetResultCode());
    }
    // The name is known only once the camera is connected, hence the explicit disconnect before
    // the exception for an unknown model. Later name lookups and layout rules depend on model_.
    model_ = CameraModelFromName(camera_info_->GetModelName());
    if (model_ == kUnknownModel) {
        camera_->Disconnect();
        throw orv3d::Error(-18, "gige fgd: Camera not supported!");
    }
    platform::debug_output("Camera is connected.\n");
    stream_ = std::make_unique<VZCameraDLL::VZStreamGEV>(false, true, true, false);
    // The camera receives a plain pointer while stream_ keeps ownership, so the camera is
    // disconnected before the stream is destroyed, here and in disconnect.
    if (const auto r = camera_->AddStream(stream_.get()); r != 0) {
        camera_->Disconnect();
        stream_.reset();
        return static_cast<int>(r.GetResultCode());
    }
    connected_ = true;
    camera_->SetHeartbeatRate(5000);
    // The browser is given plain pointers to the camera and the receiver, so the receiver must
    // exist first and be destroyed after the browser.
    receiver_ = std::make_unique<VZFeatureBrowserReceiver>(*this);
    browser_ = std::make_unique<VZFeatureBrowser>(camera_.get(), 0, receiver_.get());
    platform::debug_output("Loading Feature Browser...\n");
    // A browser that fails to load is only logged; the connection still counts as successful.
    platform::debug_output(browser_->LoadFeatureBrowser() != 0 ? "Error loading Browser "
                                                               : "Browser is loaded!");
    return 0;
}

// The first call reads the camera's settings into layout_, which CreateFrame uses for every buffer
// until freeze. If a required value cannot be read, it returns without starting and grabbing_
// stays false. A call during a grab skips the setup and only repeats the start.
void VZGigESensorToImage::grab() {
    platform::debug_output("Grab\n");
    if (!grabbing_) {
        lost_count_ = 0;
        queued_count_ = 0;
        last_timestamp_ = 0;
        std::int64_t width = 0, height = 0, value = 0;
        if (camera_->GetFeatureInt("Width", width) != 0 ||
            camera_->GetFeatureInt("Height", height) != 0)
            return;
        layout_.width = static_cast<int32_t>(width);
        layout_.height = static_cast<int32_t>(height);
        peaks_ = 1;
        if (model_ == 2 || model_ == 3) {
            if (camera_->GetFeatureInt(Lookup("PeakDetector_NrOfPeaks").c_str(), value) != 0)
                return;
            peaks_ = static_cast<int32_t>(value);
        }
        // The read result is not checked: a camera without this feature keeps mode 0 and therefore
        // one frame per buffer.
        std::int64_t mode = 0;
        camera_->GetFeatureInt(Lookup("PeakDetector_Mode").c_str(), mode);
        bool combine = false;
        if (camera_->GetFeatureBool("FrameCombine_Enable", combine) != 0)
            return;
        frame_combine_on_ = combine;
        layout_.frames_per_buffer = 1;
        // Combining changes the buffer layout only in mode 2: with 10 combined frames a buffer is
        // cut into 10 there, but counts as a single frame in any other mode.
        if (combine && mode == 2) {
            if (camera_->GetFeatureInt("FrameCombine_NrOfFrames", value) != 0)
                return;
            layout_.frames_per_buffer = static_cast<int32_t>(value);
        }
        int32_t data_format = 0;
        if (model_ >= 2 && model_ <= 5) {
            // The getter throws for a feature that does not exist; such a camera is treated as
            // having data format 0.
            try {
                int read = 0;
                getGenICamFeatureI(Lookup("PeakDetector.DataFormat3D"), &read);
                data_format = read;
            } catch (const orv3d::Error&) {
                data_format = 0;
            }
        }
        // Needs the peak count and data format determined above, so it has to follow them.
        layout_.rows_per_frame = RowsPerFrame(model_, data_format, peaks_);
        layout_.column_step = 1;
        // Neighbouring pixels are one step apart and neighbouring rows a full width, so rows
        // follow each other without a gap.
        layout_.row_step = layout_.width;
        grabbing_ = true;
    }
    if (const auto r = camera_->Grab(); r != 0)
        throw orv3d::Error(-18, "Error on GigEFrameGrabber::grab(), %s",
                           r.GetDescription().c_str());
    if (browser_ != nullptr)
        browser_->RefreshStates();
}

// Does nothing unless a grab is running. The camera is stopped before the queue is emptied; frames
// not yet fetched are dropped, and the driver's own loss count starts again at 0.
void VZGigESensorToImage::freeze() {
    if (!grabbing_)
        return;
    camera_->Freeze();
    if (browser_ != nullptr)
        browser_->RefreshStates();
    ReleaseQueue();
    reconnections_ = 0;
    lost_count_ = 0;
    grabbing_ = false;
    platform::clock::sleep_ms(150);
}

void VZGigESensorToImage::ReleaseQueue() {
    queue_.clear();
    queued_count_ = 0;
}

// Fetches one buffer and appends its frames to queue_. A buffer may yield several frames or none,
// so callers must still check the queue after Retrieval::frame. Errors other than the image
// time-out throw -4096.
VZGigESensorToImage::Retrieval VZGigESensorToImage::CreateFrame() {
    end_of_block_ = false;
    std::unique_lock lock(driver_lock_);
    VZCameraDLL::VZBuffer buffer;
    // Without a stream the substitute code lies outside the time-out group, so it ends in the
    // exception below and not in a silent "no frame".
    const VZCameraDLL::VZResult r =
        stream_ != nullptr ? stream_->GetNextBuffer(&buffer) : VZCameraDLL::VZResult(kNotSelected);
    last_timestamp_ = buffer.GetTimestamp();
    if (r != 0) {
        lock.unlock();
        // Waiting out the image time-out is no frame, as on the other path.
        if ((r.GetResultCode() & 0xFFFF0000u) == kImageTimeoutGroup)
            return Retrieval::no_frame;
        throw orv3d::Error(-4096, "\nError on CreateFrame: %s", r.GetDescription().c_str());
    }
    // The raw data belongs to the stream, so the frames have to be cut before ReleaseBuffer gives
    // it back.
    const Assembly assembled =
        AssembleFrames(buffer.GetRawData(), buffer.GetRawSize(), layout_, queue_);
    stream_->ReleaseBuffer(&buffer);
    lock.unlock();
    queued_count_ += assembled.queued;
    lost_count_ += assembled.lost;
    end_of_block_ = assembled.end_marker;
    return Retrieval::frame;
}

// Serves queued frames first, then reports an end marker, and only then fetches a new buffer. If a
// buffer brings two frames and an end marker, two rounds of wait and getFrame succeed, the third
// wait reports -16 and the fourth fetches again. The time-out argument is not used.
int VZGigESensorToImage::wait(uint32_t, orv3d_error* err) {
    if (!queue_.empty())
        return orv3d::ClearErrorRecord(err);
    if (end_of_block_) {
        // Cleared so that the end is reported once and the next call goes on to a new buffer.
        end_of_block_ = false;
        return orv3d::SetErrorRecord(err, -16, "%s", "");
    }
    // A buffer that completes no frame is reported just like a time-out.
    if (CreateFrame() == Retrieval::no_frame || queue_.empty())
        return orv3d::SetErrorRecord(err, -16, "%s", "");
    return orv3d::ClearErrorRecord(err);
}

// May be called without wait: with an empty queue it makes one attempt itself and throws -18 if
// that brings nothing. The count is lowered together with the frame taken out by HandOut.
orv3d::core::Frame* VZGigESensorToImage::getFrame() {
    if (queue_.empty() && (wait(0, nullptr) != 0 || queue_.empty()))
        throw orv3d::Error(-18, "No frames were queued and none could be grabbed");
    --queued_count_;
    return HandOut(queue_, owner_);
}

// Adds three sources: losses found while cutting buffers, losses counted by the stream, and missed
// triggers or combined frames counted in the camera. With 2, 3 and 1 the result is 6.
int VZGigESensorToImage::getLostFramesCounter() {
    int64_t total = lost_count_;
    if (stream_ != nullptr)
        total += static_cast<int64_t>(stream_->GetStreamStatistics().lostFrames);
    static constexpr struct {
        const char* update;
        const char* counter;
    } kCounters[] = {
        {"Counter_MissedTriggerUpdate", "Counter_MissedTrigger"},
        {"Counter_MissedBurstTriggerUpdate", "Counter_MissedBurstTrigger"},
        {"Counter_MissedFrameCombineUpdate", "Counter_MissedFrameCombine"},
    };
    // The update command has to succeed before its counter is read. A counter the camera does not
    // offer is skipped and adds nothing.
    for (const auto& c : kCounters) {
        std::int64_t v = 0;
        if (camera_->SetFeatureCommand(c.update, 1) == 0 &&
            camera_->GetFeatureInt(c.counter, v) == 0)
            total += v;
    }
    // Going through the unsigned type keeps the low 32 bits of a larger total.
    return static_cast<int32_t>(static_cast<uint32_t>(total));
}

int VZGigESensorToImage::showDeviceWindow() {
    if (!connected_ || browser_ == nullptr)
        throw orv3d::Error(-18, "gige fgd: the device window needs a connected camera");
    browser_->RefreshStates();
    // Returns when the user closes the dialog.
    browser_->ShowStandalone(0, 0, LEVEL_BEGINNER);
    return 0;
}

// The setters call this after each successful write, so the null test lets them work when no
// browser exists.
void VZGigESensorToImage::RefreshRow(const std::string& name) {
    if (browser_ != nullptr)
        browser_->RefreshFeature(name);
}

// Returns the library's code, 0 for success, and does not throw on a refused save.
int VZGigESensorToImage::saveConfigFile(const std::string& path) {
    return static_cast<int>(camera_->SaveCurrentConfigToFile(path.c_str()).GetResultCode());
}

// A configuration file reaches the library through the "configfile" key at connection.
int VZGigESensorToImage::loadConfigFile(const std::string&) {
    return 0;
}

// The order matters: the browser goes first because it uses the camera and the receiver, and the
// stream goes after the camera's disconnect because the camera still holds a pointer to it.
void VZGigESensorToImage::disconnect() {
    if (browser_ != nullptr) {
        browser_->CloseDialog();
        browser_.reset();
    }
    receiver_.reset();
    ReleaseQueue();
    camera_->Disconnect();
    stream_.reset();
    connected_ = false;
    reconnections_ = 0;
}

// The answer depends on model_, so it is meaningful only after connect has identified the camera.
std::string VZGigESensorToImage::Lookup(const char* name) const {
    return orv3d::driver::PropertyNameTable::Shared().Lookup(model_, name);
}

// ---- the feature browser's edits --------------------------------------------------------------

namespace {
// The driver's setters throw on failure. Since this function is noexcept, an exception not caught
// inside would end the program.
template <typename Fn>
void Quietly(Fn&& fn) noexcept {
    try {
        fn();
    } catch (...) {
        // A failed second write is not passed back to the browser.
    }
}
} // namespace

// Repeating the edit through the driver adds what the browser's own write lacks: the grab stop,
// the height update and the refreshed row.
void VZFeatureBrowserReceiver::OnIntFeatureChanged(std::string name, int64_t value) {
    platform::debug_output("\nVZFeatureBrowserReceiver::FeatureIntModified\n" + name + "\n");
    // The driver's integer access is 32 bits wide: a wider value, already written by the browser,
    // is not written again cut to its low bits.
    if (value < INT32_MIN || value > INT32_MAX)
        return;
    Quietly([&] { driver_.setGenICamFeatureI(name, static_cast<int>(value)); });
}
// Uses the entry name, which the text setter passes to the library as it is; the number is
// ignored.
void VZFeatureBrowserReceiver::OnEnumFeatureChanged(std::string name, std::string entry, int) {
    Quietly([&] { driver_.setGenICamFeatureS(name, entry); });
}
void VZFeatureBrowserReceiver::OnBoolFeatureChanged(std::string name, int index) {
    Quietly([&] { driver_.setGenICamFeatureI(name, index != 0 ? 1 : 0); });
}
void VZFeatureBrowserReceiver::OnStringFeatureChanged(std::string name, std::string text) {
    Quietly([&] { driver_.setGenICamFeatureS(name, text); });
}
void VZFeatureBrowserReceiver::OnDoubleFeatureChanged(std::string name, double value) {
    Quietly([&] { driver_.setGenICamFeatureF(name, static_cast<float>(value)); });
}
void VZFeatureBrowserReceiver::OnFeatureError(int, std::string text) {
    platform::debug_output("\nVZFeatureBrowserReceiver::SendError" + text + "\n");
}

} // namespace orv3d::core::driver
