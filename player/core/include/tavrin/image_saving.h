// Streamed buffers written to disk (one out of N, at most one per interval, at an average
// throughput, or all), and the current image on demand. The display thread's hooks and the GUI
// thread (dialog, project load, statistics reset) meet under the object's lock; the figures the
// status text reads are atomics.
#pragma once

#include "tavrin/image_filtering.h"
#include "tavrin/persistent.h"
#include "vazi/buffer_writer.h"
#include "vazi/display_thread.h"
#include "vazi/logger.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace tavrin {

class DisplayThread;

// An optional writer of video files.
class VideoWriter {
public:
    virtual ~VideoWriter() = default;
    virtual bool IsAvailable() = 0;
    virtual bool Open(const std::string& file_name, const PvImage* first_image) = 0;
    virtual bool IsOpened() = 0;
    virtual void Close() = 0;
    virtual bool WriteFrame(const PvImage* image, std::uint32_t& bytes_written) = 0;
    virtual std::uint32_t GetAvgBitrate() = 0;
    virtual void SetAvgBitrate(std::uint32_t bits_per_second) = 0;
    virtual void GetLastError(std::string& text) = 0;
    virtual void Reset() = 0;
};

enum SaveFormat : std::int32_t { FormatBMP = 0, FormatRaw = 1, FormatTIFF = 2, FormatMP4 = 3 };

enum ThrottleOption : std::int32_t {
    ThrottleOneOutOf = 0,
    ThrottleMaxRate = 1,
    ThrottleAverageThroughput = 2,
    ThrottleNone = 3,
};

class ImageSaving : public Persistent {
public:
    explicit ImageSaving(ImageFiltering* filtering);
    ~ImageSaving() override;

    void ResetDefaults();
    void ResetStatistics();
    bool SaveDisplayedBuffer(const PvBuffer* buffer);
    bool SaveAcquiredBuffer(const PvBuffer* buffer);
    // The picture of the display thread's latest shown buffer, saved whatever enabled and the
    // throttle say and not counted: the decoded picture when the camera's images were decoded,
    // else the buffer as received. `where` (when given) gets the saved file's path, or why no file
    // was saved.
    bool SaveCurrentImage(DisplayThread& display_thread, std::string* where = nullptr);
    // Directory and file name the next saved buffer gets (the file counter counts it).
    void BuildFileName(const PvBuffer* buffer, std::string& directory, std::string& file_name);
    void StopRecording();
    bool IsVideoFormat() const { return format_ == FormatMP4; }
    bool IsVideoAvailable();
    std::uint32_t GetVideoBitrate();
    void SetVideoBitrate(std::uint32_t bits);
    void CloseVideo();
    std::string GetVideoStatus();
    // Takes the writer (none by default: video stays inert).
    void SetVideoWriter(std::unique_ptr<VideoWriter> writer);

    PvResult Save(PvConfigurationWriter& writer) override;
    PvResult Load(PvConfigurationReader& reader) override;

    // Settings (the dialog's); the lock keeps them from changing under a hook.
    bool IsEnabled() const { return enabled_; }
    void SetEnabled(bool on) { enabled_ = on; }
    std::int32_t GetThrottleOption() const { return throttle_; }
    void SetThrottleOption(std::int32_t option);
    std::uint32_t GetOneOutOf() const { return one_out_of_; }
    void SetOneOutOf(std::uint32_t n);
    std::uint32_t GetMaxRate() const { return max_rate_; }
    void SetMaxRate(std::uint32_t ms);
    std::uint32_t GetAverageThroughput() const { return average_throughput_; }
    void SetAverageThroughput(std::uint32_t mbits);
    std::int32_t GetFormat() const { return format_; }
    void SetFormat(std::int32_t format);
    std::string GetSavePath() const;
    void SetSavePath(const std::string& path);

    // Statistics.
    std::uint32_t GetSavedCount() const { return saved_count_; }
    std::int64_t GetTotalBytes() const { return total_bytes_; }
    double GetFrameRate() const { return frame_rate_; }
    double GetThroughput() const { return throughput_; }
    std::uint32_t GetFailedCount() const { return failed_count_; }
    // Why the last save of the period failed (the file and the system's reason); empty while
    // none failed.
    std::string GetLastFailure() const;

    static const char* FormatWord(std::int32_t format);
    static const char* FormatExtension(std::int32_t format);

private:
    bool SaveThrottled(const PvBuffer* buffer);
    // `path` (when given) gets the file's path.
    bool SaveBuffer(const PvBuffer* buffer, bool update_statistics, std::string* path = nullptr);
    bool WriteVideoFrame(const PvBuffer* buffer);
    void UpdateStatistics(std::uint32_t bytes);
    void ResetStatisticsLocked();
    void BuildFileNameLocked(const PvBuffer* buffer, std::string& directory,
                             std::string& file_name);

    mutable std::recursive_mutex mutex_;
    ImageFiltering* filtering_;
    PvBufferWriter writer_;
    std::unique_ptr<VideoWriter> video_;
    PvLogger logger_{"Tavrin"};

    std::atomic<bool> enabled_{false};
    std::atomic<std::int32_t> throttle_{ThrottleMaxRate};
    std::atomic<std::uint32_t> one_out_of_{10};
    std::atomic<std::uint32_t> max_rate_{100};
    std::atomic<std::uint32_t> average_throughput_{1};
    std::atomic<std::int32_t> format_{FormatBMP};
    std::string save_path_;

    std::atomic<std::uint32_t> saved_count_{0};
    std::atomic<std::int64_t> total_bytes_{0};
    std::atomic<double> frame_rate_{0};
    std::atomic<double> throughput_{0};
    std::atomic<std::uint32_t> failed_count_{0};
    std::string last_failure_;
    std::uint64_t start_tick_ = 0;
    std::int64_t elapsed_ = 0;
    std::int64_t one_out_of_counter_ = 0;
    std::uint64_t last_save_tick_ = 0;
    std::uint32_t file_counter_ = 0;
    bool video_stopped_ = false;
    bool video_open_failed_ = false;
};

} // namespace tavrin
