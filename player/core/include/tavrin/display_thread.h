// The player's display thread: every received buffer is decoded when the camera sends Kroval or
// Tessoval images, filtered, shown, and handed to image saving.
//
// Decoding is checked before it runs: the received image must hold the coded lines (Kroval) or
// the codestream (Tessoval) the configuration expects, each coded line must be of the configured
// width, and the codec's result must be success; otherwise the buffer goes on as received and
// the failure is counted (and logged once per run). A configuration (at Play and at a statistics
// reset) is handed to the display thread whole and taken up before its next buffer, so a decode
// never meets a configuration midway.
#pragma once

#include "tavrin/display_sink.h"
#include "tavrin/image_filtering.h"
#include "tavrin/image_saving.h"
#include "tavrin/log_buffer.h"
#include "tavrin/persistent.h"
#include "tavrin/player_controller.h"
#include "vazi/display_thread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace tavrin {

// Nanoseconds of the performance counter (the platform clock's milliseconds while it is
// virtual).
std::int64_t PerformanceCounter();
std::int64_t PerformanceFrequency();

// Whether the camera's current pixel format is an 8-bit Bayer one (its Kroval and Tessoval images
// are then coded in colour); nothing when the format cannot be read.
std::optional<bool> SendsBayer(PvGenParameterArray* parameters);

struct DecodeSettings {
    bool krovalEnabled = false;
    bool tessovalEnabled = false;
    bool hasKroval = false;
    bool hasTessoval = false;
    // The camera sends 8-bit Bayer: its current pixel format, read at connect and at each
    // configuration.
    bool colour = false;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t modulatedLineBytes = 0;
};

class DisplayThread : public PvDisplayThread, public IChanged {
public:
    // The largest decoded image accepted (bytes).
    static constexpr std::int64_t kMaxDecodedBytes = std::int64_t(1) << 28;

    // `display` (may be null: nothing is shown) is the main window's display window.
    DisplayThread(DisplaySink* display, ImageFiltering* filtering, ImageSaving* saving,
                  LogBuffer* log_buffer);
    ~DisplayThread() override;

    void SetPlayer(IPlayer* player) { player_ = player; }
    // The connect-time detection of the camera's codecs.
    void SetDetectedCodecs(bool has_kroval, bool kroval_enabled, bool has_tessoval,
                           bool tessoval_enabled, bool colour);
    // Detects them from the device's parameters.
    void DetectCodecs(PvGenParameterArray* parameters);
    void ConfigureDecoding();
    // The same with settings given rather than read from the device.
    void ConfigureDecoding(DecodeSettings settings);
    void RequestWhiteBalance(PvBufferConverterRGBFilter* filter);
    // The counter decodes are timed with (nanoseconds); PerformanceCounter unless set.
    void SetCounter(std::function<std::int64_t()> counter) { counter_ = std::move(counter); }

    // The settings of the latest configuration (or detection).
    DecodeSettings GetDecodeSettings() const;
    // Bytes of the decode buffer of the latest configuration; 0 without one.
    std::size_t GetDecodeBufferSize() const;
    float GetAverageKrovalTime() const { return kroval_average_; }
    float GetAverageTessovalTime() const { return tessoval_average_; }
    std::uint64_t GetDecodedCount() const { return decoded_; }
    std::uint64_t GetDecodeFailureCount() const { return failures_; }

    // The decoded picture of the latest shown buffer (the display window's image before its
    // conversion) into `picture`; false when the latest shown buffer was not decoded, so that
    // the received buffer is the picture. Safe from any thread.
    bool CopyShownPicture(PvBuffer& picture) const;

    bool HasChanged() override;
    void ResetChanged() override;

    // The hooks (the layer's thread calls them; public for tests that drive single buffers).
    void PrepareBuffer(PvBuffer* buffer) override;
    void ShowBuffer(PvBuffer* buffer) override;
    void FinishBuffer(PvBuffer* buffer) override;
    void LogText(const PvString& text) override;
    void SetOverlayText(const PvString& text) override;

private:
    struct Configuration {
        DecodeSettings settings;
        std::vector<std::uint8_t> buffer;
    };
    // The decoded picture last shown. The display thread hands its decode buffer over to it
    // (a swap, no copy) and decodes the next buffer into the other one.
    struct ShownPicture {
        std::vector<std::uint8_t> bytes;
        std::uint32_t width = 0, height = 0;
        PvPixelType type = PvPixelMono8;
        bool decoded = false;
    };
    void KeepShownPicture(const PvBuffer* buffer);
    PvString SavedText();
    void TakeConfiguration();
    bool Decode(PvBuffer* buffer, bool kroval);
    void ComputeWhiteBalance(PvBuffer* buffer);
    void DecodeFailed(const char* what);

    std::atomic<PvBufferConverterRGBFilter*> white_balance_filter_{nullptr};
    LogBuffer* log_buffer_;
    DisplaySink* display_;
    ImageFiltering* filtering_;
    ImageSaving* saving_;
    PvString snapshot_;
    std::atomic<bool> white_balance_requested_{false};
    IPlayer* player_ = nullptr;
    std::function<std::int64_t()> counter_ = PerformanceCounter;

    mutable std::mutex config_mutex_; // pending_, configured_, has_pending_
    Configuration pending_;
    DecodeSettings configured_;
    std::size_t configured_size_ = 0;
    bool has_pending_ = false;

    // The display thread's own.
    Configuration active_;
    bool attached_ = false;
    bool failure_logged_ = false;
    std::int32_t time_count_ = 0;
    float time_sum_ = 0;

    mutable std::mutex shown_mutex_; // shown_
    ShownPicture shown_;

    std::atomic<float> kroval_average_{0};
    std::atomic<float> tessoval_average_{0};
    std::atomic<std::uint64_t> decoded_{0};
    std::atomic<std::uint64_t> failures_{0};
};

} // namespace tavrin
