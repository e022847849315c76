#pragma once
// A simulated GigE Vision camera that codes its images on board: Aravis's fake camera with a
// generated GenICam description. It sends a moving grey ramp.
//
// Kroval (a model name with "KR7" in it by default): while "Kroval_Enable" is on, each of the
// "Height" lines is the Kroval-coded line of a ramp row of "Window_W" / "BinningHorizontal"
// pixels, "WidthInterface" bytes long (two-channel lines for BayerRG8).
// Tessoval: while "Tessoval_Enable" is on, the image holds the codestream that the given coder
// makes of the ramp of "Window_W" / "BinningHorizontal" x "Height" pixels, in "WidthInterface"
// (a quarter of the pixels) x "Height" bytes.
// "WidthInterface" follows the settings as the camera's firmware computes it; the host copies it
// to "Width" so that the image carries the coded data.
//
// Frames: the buffer of block ID n shows Ramp(width, height, n), coded or not.
//
// The camera sends on the fake camera's thread; the controls here may be used from any thread.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gige/fake_camera.h"

namespace simulators::gigevision {

enum class Coding { Kroval, Tessoval };

// Codes a width x height image into at most `room` bytes; false when it does not fit.
using ImageCoder = std::function<bool(const std::vector<uint8_t>& image, uint32_t width,
                                      uint32_t height, std::vector<uint8_t>& coded, size_t room)>;

struct CodedCameraOptions {
    Coding coding = Coding::Kroval;
    std::string model_name; // empty: "VZ-KR7-2048M" (Kroval), "VZ-TS4-2048M" (Tessoval)
    std::string vendor = "Velzora AG";
    std::string serial = "VZKR70001";
    std::string address = "127.0.0.1";
    std::array<uint8_t, 6> mac = {0x00, 0x0a, 0xbc, 0x4b, 0x52, 0x37};
    uint32_t window_w = 2048;
    uint32_t binning = 1;
    uint32_t height = 64;
    bool enabled = false; // coding on at start
    uint32_t frame_period_us = 10000;
    ImageCoder coder; // Tessoval only
};

// The camera's GenICam description.
std::string CodedCameraXml(const CodedCameraOptions& options);

class CodedCamera {
public:
    explicit CodedCamera(CodedCameraOptions options = {});
    ~CodedCamera();
    CodedCamera(const CodedCamera&) = delete;
    CodedCamera& operator=(const CodedCamera&) = delete;

    bool running() const;
    const CodedCameraOptions& options() const { return options_; }
    platform::gige::testing::FakeGigeCamera& fake() { return *fake_; }

    // A feature's register by the feature's name (the table's features only).
    uint32_t read(const std::string& feature) const;
    void write(const std::string& feature, uint32_t value);

    // Pixels of one decoded line now: "Window_W" / "BinningHorizontal".
    uint32_t line_pixels() const;
    bool coding_enabled() const;
    uint64_t frames_sent() const { return sent_; }

    // The ramp of block `block`: rows of `width` pixels, neighbours two grey levels apart, so
    // that Kroval codes it without loss.
    static std::vector<uint8_t> Ramp(uint32_t width, uint32_t height, uint64_t block);

private:
    void fill(platform::gige::testing::FakeFrame& frame);

    CodedCameraOptions options_;
    std::unique_ptr<platform::gige::testing::FakeGigeCamera> fake_;
    std::atomic<uint64_t> sent_{0};
};

} // namespace simulators::gigevision
