// Camera handles made on a port, on a GigE connection or from files; property access with the
// model's renames, grabber and peak finder kept in step after layout writes, and the grab calls.
#include "camera.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "acquire/error.h"
#include "acquire/profile.h"
#include "drivers/camera_models.h"
#include "drivers/property_names.h"
#include "orv3d/client/profile.h"
#include "port_table.h"
#include "vz3dcamera/errors.h"

namespace vz3dcam::impl {

namespace {

// A destructor must not let an exception out, so ~Camera parks a failed port close here. The slot
// belongs to the thread that destroyed the camera, so it has to be collected on that same thread.
thread_local std::exception_ptr t_release_failure;

[[noreturn]] void Fail(const char* text) {
    // The text goes through "%s" so that a percent sign in it is not read as a format directive.
    throw orv3d::Error(VZ3DCAM_E_FAILURE, "%s", text);
}

// Writes to these properties change the frame layout: the grabber and the peak finder follow.
constexpr const char* kLayoutProperties[] = {
    "Window.X",       "Window.Y",     "Window.W",          "Window.H",         "Window.Max",
    "DataResolution", "EnStatusLine", "PeakDetector.Mode", "PeakDetector_Mode"};

// Owns a camera under construction: a failure destroys it (closing what it opened) and the
// failure of that close is dropped in favour of the one being reported.
struct Building {
    Camera* camera;
    ~Building() {
        if (camera != nullptr) {
            camera->dropReference();
            // Emptying the slot here keeps this close failure from being reported by a later,
            // unrelated release on the same thread.
            Camera::TakeReleaseFailure();
        }
    }
    // Hands the finished camera to the caller and leaves null behind, so the destructor no longer
    // drops the reference. Every constructor function must end with it.
    Camera* done() { return std::exchange(camera, nullptr); }
};

} // namespace

bool IsCamera(const void* handle) noexcept {
    return orv3d::IsExactly<Camera>(handle);
}

// Reads and clears in one step, so a failure is delivered at most once; null means that nothing
// failed since the last call on this thread.
std::exception_ptr Camera::TakeReleaseFailure() {
    return std::exchange(t_release_failure, nullptr);
}

Camera::~Camera() {
    // The flag is set only after OpenPort has returned, so a camera whose open failed, or one on
    // GigE or files, closes nothing.
    if (port_open_) {
        try {
            ClosePort(port_);
        } catch (...) {
            t_release_failure = std::current_exception();
        }
    }
}

// Builds a camera from a port number and derives family, server index and device from the port
// list. The grabber comes last because its configuration string needs all three; an unsupported
// camera or mode therefore fails before any driver is loaded.
Camera* Camera::NewOnPort(int32_t port, const char* extra) {
    Building b{new Camera()};
    Camera& c = *b.camera;
    c.iface_ = kIfaceGrabber;
    OpenPort(port);
    c.port_ = port;
    c.port_open_ = true;
    c.properties_ = std::make_unique<GrabberPropertyPort>(port);
    // The model has to be known before the settings are read, since property names are translated
    // by model_.
    c.FindModel();
    c.RefreshSettings();
    const std::vector<PortInfoEntry> ports = PortList();
    if (port >= static_cast<int32_t>(ports.size()))
        throw orv3d::Error(VZ3DCAM_E_FAILURE, "Port %i not found", port);
    const std::string& manufacturer = ports[static_cast<size_t>(port)].manufacturer;
    c.family_ = FamilyOfManufacturer(manufacturer);
    if (c.family_ == kNoFamily)
        throw orv3d::Error(VZ3DCAM_E_FAILURE, "Unknown frame grabber type in Camera: %s",
                           manufacturer.c_str());
    c.boards_ = BuildBoardMap(ports);
    BoardOfPort(c.boards_, c.family_, port, &c.serveridx_, &c.device_);
    const std::string config = DriverConfiguration(c.family_, port, c.serveridx_, c.device_, extra);
    c.ConfigurePeakFinder();
    c.grabber_ = std::make_unique<orv3d::FrameGrabber>(FamilyEntry(c.family_).driver_file.c_str(),
                                                       config.c_str());
    return b.done();
}

// The reverse of NewOnPort: family, server index and device are given, and the port is looked up
// from them in the board map.
Camera* Camera::NewOnBoardChannel(int32_t family, int32_t serveridx, int32_t device,
                                  const char* extra) {
    Building b{new Camera()};
    Camera& c = *b.camera;
    c.iface_ = kIfaceGrabber;
    c.family_ = family;
    c.serveridx_ = serveridx;
    c.device_ = device;
    c.boards_ = BuildBoardMap(PortList());
    const int32_t port = PortOfBoardChannel(c.boards_, family, serveridx, device);
    OpenPort(port);
    c.port_ = port;
    c.port_open_ = true;
    c.properties_ = std::make_unique<GrabberPropertyPort>(port);
    c.RefreshSettings();
    c.FindModel();
    const std::string config = DriverConfiguration(family, port, serveridx, device, extra);
    c.ConfigurePeakFinder();
    c.grabber_ = std::make_unique<orv3d::FrameGrabber>(FamilyEntry(family).driver_file.c_str(),
                                                       config.c_str());
    return b.done();
}

Camera* Camera::NewGige(const char* config) {
    Building b{new Camera()};
    Camera& c = *b.camera;
    c.iface_ = kIfaceGige;
    c.family_ = kNoFamily;
    auto grabber = std::make_unique<orv3d::GigeFrameGrabber>(config);
    // The property port is built on the grabber object itself. Moving the unique_ptr on the next
    // line changes only the owner, not the object's address.
    c.properties_ = std::make_unique<GigePropertyPort>(*grabber);
    c.grabber_ = std::move(grabber);
    c.FindModel();
    c.RefreshSettings();
    c.ConfigurePeakFinder();
    return b.done();
}

// Makes a camera without a property port: size and model come from the caller, and property reads
// or writes end in the failure raised by Properties(). The finder fields not set below stay 0.
Camera* Camera::NewFromFiles(int32_t width, int32_t height, const char* config, int32_t model) {
    Building b{new Camera()};
    Camera& c = *b.camera;
    c.iface_ = kIfaceFile;
    c.family_ = kFamilyFile;
    c.model_ = model;
    c.width_ = width;
    c.height_ = height;
    // Matches the fixed finder mode 1 below; RefreshSettings would derive the same value from that
    // mode.
    c.image_flag_ = true;
    c.grabber_ =
        std::make_unique<orv3d::FrameGrabber>(FamilyEntry(kFamilyFile).driver_file.c_str(), config);
    VzxPeakFinderConfig f{};
    f.model = model;
    f.mode = 1;
    f.width = width;
    f.height = height;
    // The widest window of the model: F2 and F3 sensors are 1024 columns wide, the later ones 2048.
    f.max_width = model >= 2 && model <= 5 ? 2048 : 1024;
    c.finder_ = std::make_unique<orv3d::VzxPeakFinder>(f);
    c.finder_config_ = f;
    return b.done();
}

// The result points into `storage`, or is null for a null name, so the caller must keep `storage`
// alive and unchanged while using it.
const char* Camera::Translated(const char* name, std::string& storage) const {
    // The model's name table on every interface: behind a grabber as over GigE a camera is asked
    // for its model's names ("PeakDetector_Mode" is "PeakDetector.Mode" on model 0, and
    // "PeakDetector.Mode" is "PeakDetector_Mode" on models 1 to 3).
    if (name == nullptr)
        return name;
    storage = orv3d::driver::PropertyNameTable::Shared().Lookup(model_, name);
    return storage.c_str();
}

PropertyPort& Camera::Properties() {
    if (!properties_)
        Fail("Unknown Camera Interface");
    return *properties_;
}

int32_t Camera::GetInt(const char* name, int32_t* out) {
    std::string storage;
    return Properties().GetInt(Translated(name, storage), out);
}

int32_t Camera::GetFloat(const char* name, float* out) {
    std::string storage;
    return Properties().GetFloat(Translated(name, storage), out);
}

int32_t Camera::GetText(const char* name, char* buffer, int32_t size) {
    std::string storage;
    return Properties().GetText(Translated(name, storage), buffer, size);
}

// Common path of the three setters. A write that throws skips the follow-up, while one that merely
// returns an error status still goes through AfterWrite. If the follow-up throws, the caller sees
// that failure although the write itself has been carried out.
template <class Write>
int32_t Camera::WriteProperty(const char* name, Write write) {
    std::string storage;
    const char* translated = Translated(name, storage);
    const int32_t status = write(Properties(), translated);
    AfterWrite(name, translated);
    return status;
}

int32_t Camera::SetInt(const char* name, int32_t value) {
    return WriteProperty(name, [&](PropertyPort& p, const char* n) { return p.SetInt(n, value); });
}

int32_t Camera::SetFloat(const char* name, float value) {
    return WriteProperty(name,
                         [&](PropertyPort& p, const char* n) { return p.SetFloat(n, value); });
}

int32_t Camera::SetText(const char* name, const char* value) {
    return WriteProperty(name, [&](PropertyPort& p, const char* n) { return p.SetText(n, value); });
}

void Camera::AfterWrite(const char* name, const char* translated) {
    // The translated name is the camera's own ("Window.W" -> "Width" on later models): the caller's
    // name is tested too, or a renamed window write leaves grabber and peak finder behind.
    for (const char* p : kLayoutProperties) {
        // Only the first n characters are compared, so each entry also covers longer names:
        // "Window.W" matches "Window.W.Max" as well.
        const std::size_t n = std::strlen(p);
        if ((translated != nullptr && std::strncmp(translated, p, n) == 0) ||
            (name != nullptr && std::strncmp(name, p, n) == 0)) {
            // One synchronisation rereads the whole layout, so the search stops at the first
            // match.
            SyncConfig();
            return;
        }
    }
}

// The status of GetInt is dropped: if the port returns without storing a value, the result is 0.
int32_t Camera::ReadInt(const char* name) {
    int32_t value = 0;
    GetInt(name, &value);
    return value;
}

void Camera::FindModel() {
    char name[128] = {0};
    GetText("CameraName", name, sizeof name);
    // Ends the text even if the port filled all 128 bytes without a terminator.
    name[sizeof name - 1] = '\0';
    const int32_t model = orv3d::driver::CameraModelFromName(name);
    if (model != orv3d::driver::kUnknownModel) {
        model_ = model;
        return;
    }
    throw orv3d::Error(VZ3DCAM_E_FAILURE, "Unsupported camera %s", name);
}

// Refreshes the cached size and mode used by ProfileLength and the value getters. Negative sizes
// become 0, and image_flag_ is off in mode 2, where GetValues and GetLineScan cut no image.
void Camera::RefreshSettings() {
    width_ = std::max(0, ReadInt("Window.W"));
    height_ = std::max(0, ReadInt("Window.H"));
    const int32_t mode = ReadInt("PeakDetector.Mode");
    image_flag_ = mode == 0 || mode == 1;
}

// Reads the camera's present layout and turns it into the finder's terms, throwing on a model,
// mode or resolution outside the known ranges. It changes no member, so a failure leaves the
// current finder in place.
VzxPeakFinderConfig Camera::FinderConfigFromCamera() {
    VzxPeakFinderConfig f{};
    f.model = model_;
    if (f.model < 0 || f.model > 5)
        throw orv3d::Error(VZ3DCAM_E_FAILURE, "Unsupported camera %i", f.model);
    f.mode = ReadInt("PeakDetector.Mode");
    if (f.mode < 0 || f.mode > 2)
        throw orv3d::Error(VZ3DCAM_E_FAILURE, "Unknown camera mode %i", f.mode);
    const int32_t resolution = ReadInt("DataResolution");
    // Model 0 numbers the resolutions in the opposite order: its 0 becomes 2 and its 2 becomes 0,
    // while 1 is the same everywhere. On model 3 a 0 stays 0.
    switch (resolution) {
    case 0:
        f.resolution = f.model == 0 ? 2 : 0;
        break;
    case 1:
        f.resolution = 1;
        break;
    case 2:
        f.resolution = f.model == 0 ? 0 : 2;
        break;
    default:
        throw orv3d::Error(VZ3DCAM_E_FAILURE, "Unknown data resolution %i", resolution);
    }
    f.status_line = ReadInt("EnStatusLine");
    f.width = ReadInt("Window.W");
    f.height = ReadInt("Window.H");
    f.max_width = ReadInt("Window.W.Max");
    f.data_format = 0;
    // Depends on max_width, so "Window.W.Max" must be read first: model 1 is asked for the format
    // only when its widest window is 1024.
    if (f.model >= 2 || (f.model == 1 && f.max_width == 1024)) {
        // Older cameras lack the property; their layout is that of format 0.
        try {
            f.data_format = ReadInt("PeakDetector.DataFormat3D");
        } catch (const orv3d::Error&) {
            f.data_format = 0;
        } catch (const VZLibError&) {
            f.data_format = 0;
        }
    }
    // In mode 1 some rows of the window are not counted in the finder's height. Model 2 with
    // "Window.H" 100 gets 95 with one peak and 90 otherwise; model 4 with data format 3 gets 96.
    if (f.mode == 1) {
        int32_t rows = 0;
        switch (f.model) {
        case 1:
            rows = iface_ == kIfaceGige ? 4 : 0;
            break;
        case 2:
        case 3:
            rows = ReadInt("PeakDetector.NrOfPeaks") == 1 ? 5 : 10;
            break;
        case 4:
        case 5:
            switch (f.data_format) {
            case 0:
            case 1:
                rows = 5;
                break;
            case 2:
                rows = 2;
                break;
            case 3:
            case 4:
                rows = 4;
                break;
            case 5:
                rows = 3;
                break;
            default:
                rows = 0;
            }
            break;
        default:
            rows = 0;
        }
        f.height -= rows;
    } else if (f.mode == 2) {
        // Mode 2 keeps only the dimension along the profile: the height on model 0, the width on
        // the others, the same choice as in ProfileLength.
        if (f.model == 0)
            f.width = 0;
        else
            f.height = 0;
    }
    return f;
}

void Camera::ConfigurePeakFinder() {
    // The configuration is read and the new finder built before the old one is replaced, so an
    // exception leaves finder_ and finder_config_ as a matching pair.
    const VzxPeakFinderConfig f = FinderConfigFromCamera();
    finder_ = std::make_unique<orv3d::VzxPeakFinder>(f);
    finder_config_ = f;
}

void Camera::SyncConfig() {
    // A file camera has no properties to reread; its size and finder stay as set in NewFromFiles.
    if (iface_ == kIfaceFile)
        return;
    RefreshSettings();
    ConfigurePeakFinder();
    // Only a camera behind a grabber needs a new driver configuration; for GigE the refreshed
    // settings and finder are enough here.
    if (iface_ == kIfaceGrabber) {
        const std::string config =
            DriverConfiguration(family_, port_, serveridx_, device_, nullptr);
        grabber_->reconfig(config.c_str());
    }
}

orv3d::GigeFrameGrabber& Camera::Gige() {
    if (iface_ != kIfaceGige)
        Fail("Invalid Camera Interface");
    // The cast holds because NewGige, which sets this interface kind, stores a GigeFrameGrabber.
    return static_cast<orv3d::GigeFrameGrabber&>(*grabber_);
}

void Camera::Grab() {
    grabber_->grab();
}

// Drops the held frame and its image before stopping, so requests for the current frame fail until
// a new one has been fetched.
void Camera::Freeze() {
    image_.reset();
    raw_.reset();
    image_current_ = false;
    grabber_->freeze();
}

void Camera::Wait(uint32_t milliseconds) {
    grabber_->wait(milliseconds);
}

void Camera::NextRawFrame() {
    // Fetched before anything is dropped: if this throws, for instance on a time-out, the previous
    // frame and its image remain usable as current.
    orv3d::Frame frame = grabber_->get_frame();
    raw_.reset();
    raw_.emplace(frame);
    // The old image stays in image_ but no longer belongs to raw_; without this reset
    // ImageFrame(true) would return the image of the previous frame.
    image_current_ = false;
}

// Needs a frame in raw_. The flag is set last, so after a failed cut a later call with current =
// true tries again on the same frame.
void Camera::CutImage() {
    orv3d::Frame image = finder_->get_subframe(*raw_);
    image_.reset();
    image_.emplace(image);
    image_current_ = true;
}

orv3d::Frame Camera::RawFrame(bool current) {
    if (current && !raw_)
        Fail("Trying to get current frame when none was grabbed");
    if (!current)
        NextRawFrame();
    return *raw_;
}

// With current = true the image is cut at most once per frame: ImageFrame(false) followed by
// ImageFrame(true) cuts once and returns the same image twice.
orv3d::Frame Camera::ImageFrame(bool current) {
    if (current) {
        if (!raw_)
            Fail("Trying to get current frame when none was grabbed");
        if (image_current_ && image_)
            return *image_;
    } else {
        NextRawFrame();
    }
    CutImage();
    return *image_;
}

// The values are taken from raw_, not from the image. In modes 0 and 1 the image is cut as well,
// so that a following ImageFrame(true) finds it ready.
void Camera::GetValues(Values kind, float* out, int32_t length, bool current, int32_t peak) {
    if (!current)
        NextRawFrame();
    else if (!raw_)
        Fail("Trying to get current profile when no frame was grabbed");
    if (image_flag_) {
        // An empty image_ goes with image_current_ false, so this 1 x 1 placeholder is replaced by
        // CutImage just below. If the cut fails, the flag stays false and the placeholder is not
        // handed out.
        if (!image_)
            image_.emplace(1, 1, 1, ORV3D_DATATYPE_UINT8);
        if (!image_current_)
            CutImage();
    }
    switch (kind) {
    case Values::Profile: {
        // The caller's array seen as a profile for the length of the call.
        const orv3d::Profile profile(out, length);
        finder_->get_profile(*raw_, profile.values(), length, peak);
        break;
    }
    case Values::Width:
        finder_->get_width(*raw_, out, length, peak);
        break;
    case Values::Quality:
        finder_->get_quality(*raw_, out, length, peak);
        break;
    }
}

// Follows the same frame and image steps as GetValues, with 16-bit output.
void Camera::GetLineScan(uint16_t* out, int32_t length, bool current, int32_t peak) {
    if (!current)
        NextRawFrame();
    else if (!raw_)
        Fail("Trying to get current profile when no frame was grabbed");
    if (image_flag_) {
        if (!image_)
            image_.emplace(1, 1, 1, ORV3D_DATATYPE_UINT8);
        if (!image_current_)
            CutImage();
    }
    finder_->get_linescan(*raw_, out, length, peak);
}

// Profiles run along the height on model 0 and along the width on models 1 to 5: a 640 x 480
// window gives 480 or 640. Any other model, which NewFromFiles does not reject itself, gives 0.
int32_t Camera::ProfileLength() const {
    if (model_ == 0)
        return height_;
    if (model_ >= 1 && model_ <= 5)
        return width_;
    return 0;
}

int32_t Camera::LostCount() {
    // -1 means that no count is available on this interface, as opposed to 0 lost frames.
    return iface_ == kIfaceGige ? grabber_->lost_frames_counter() : -1;
}

} // namespace vz3dcam::impl
