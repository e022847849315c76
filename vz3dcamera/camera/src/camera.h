#pragma once
// The object behind a camera handle: one 3D camera with the grabber that delivers its frames and
// the peak finder that decodes them, and what it does.
#include <cstdint>
#include <memory>
#include <optional>

#include "acquire/refcount.h"
#include "families.h"
#include "grabber.h"
#include "orv3d/client/frame.h"
#include "property_ports.h"

namespace vz3dcam::impl {

constexpr int32_t kIfaceGrabber = 0;
constexpr int32_t kIfaceGige = 1;
constexpr int32_t kIfaceFile = 2;

class Camera final : public orv3d::RefCount {
public:
    // The four ways to make a camera; each throws when it fails and leaves nothing open.
    static Camera* NewOnPort(int32_t port, const char* extra);
    static Camera* NewOnBoardChannel(int32_t family, int32_t serveridx, int32_t device,
                                     const char* extra);
    static Camera* NewGige(const char* config);
    static Camera* NewFromFiles(int32_t width, int32_t height, const char* config, int32_t model);

    ~Camera() override;

    // --- acquisition and the frame road
    void Grab();
    void Freeze();
    void Wait(uint32_t milliseconds);
    orv3d::Frame RawFrame(bool current);
    orv3d::Frame ImageFrame(bool current);
    enum class Values { Profile, Width, Quality };
    void GetValues(Values kind, float* out, int32_t length, bool current, int32_t peak);
    void GetLineScan(uint16_t* out, int32_t length, bool current, int32_t peak);
    int32_t ProfileLength() const;
    int32_t LostCount();

    // --- properties (names as the caller gives them)
    int32_t GetInt(const char* name, int32_t* out);
    int32_t GetFloat(const char* name, float* out);
    int32_t GetText(const char* name, char* buffer, int32_t size);
    int32_t SetInt(const char* name, int32_t value);
    int32_t SetFloat(const char* name, float value);
    int32_t SetText(const char* name, const char* value);
    void SyncConfig();

    // The GigE grabber; "Invalid Camera Interface" on any other camera.
    orv3d::GigeFrameGrabber& Gige();

    int32_t port() const noexcept { return port_; }
    int32_t model() const noexcept { return model_; }
    int32_t iface() const noexcept { return iface_; }
    const VzxPeakFinderConfig& finder_config() const noexcept { return finder_config_; }

    // A failure of the port close in the destructor of the camera last released on this
    // thread, taken by the releasing call.
    static std::exception_ptr TakeReleaseFailure();

private:
    Camera() = default;

    int32_t ReadInt(const char* name);
    void FindModel();
    void RefreshSettings();
    VzxPeakFinderConfig FinderConfigFromCamera();
    void ConfigurePeakFinder();
    void NextRawFrame();
    void CutImage();
    // The name the camera's interface knows the property by.
    const char* Translated(const char* name, std::string& storage) const;
    // The port of the camera's properties; "Unknown Camera Interface" on a file camera.
    PropertyPort& Properties();
    // A write under its translated name, then the re-synchronisation it calls for.
    template <class Write>
    int32_t WriteProperty(const char* name, Write write);
    void AfterWrite(const char* name, const char* translated);

    BoardMap boards_;
    int32_t port_ = -1;
    int32_t serveridx_ = -1;
    int32_t device_ = -1;
    int32_t family_ = kFamilyFile;
    int32_t model_ = 0;
    int32_t iface_ = kIfaceGrabber;
    std::unique_ptr<orv3d::FrameGrabber> grabber_;
    std::unique_ptr<PropertyPort> properties_; // none on a file camera; may refer to grabber_
    std::unique_ptr<orv3d::VzxPeakFinder> finder_;
    std::optional<orv3d::Frame> raw_;
    std::optional<orv3d::Frame> image_;
    bool image_current_ = false;
    int32_t width_ = 0;
    int32_t height_ = 0;
    bool image_flag_ = false;
    VzxPeakFinderConfig finder_config_{};
    bool port_open_ = false; // this camera holds one open of `port_`
};

// True for a non-null handle whose run-time class is exactly Camera.
bool IsCamera(const void* handle) noexcept;

} // namespace vz3dcam::impl
