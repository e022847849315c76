// Image saving: throttle options, formats and folder, buffers written as their turn comes, video
// frames, the throughput figures, and the current image on demand.
#include "tavrin/image_saving.h"

#include "platform/clock.h"
#include "tavrin/display_thread.h"
#include "tavrin/paths.h"

#include <cstdio>
#include <limits>
#include <sstream>

namespace tavrin {

namespace {
// Decides which buffers are saved, names and writes the files or video frames, and keeps the
// throughput figures. The display thread offers each picture twice, as displayed and as acquired;
// the format picks one of the two, SaveThrottled decides whether its turn has come, and SaveBuffer
// writes it. SaveCurrentImage goes to SaveBuffer directly, past the throttle and the statistics.
// Settings, counters and the video writer share mutex_, which SaveBuffer, WriteVideoFrame,
// UpdateStatistics and the Locked methods expect to be held already. ResetStatistics begins a new
// period and allows video again after StopRecording.
const char* const kWords[] = {"bmp", "raw", "tiff", "mp4"};
// Both arrays are indexed by the format value, so their order must follow the format constants.
// The words also go into projects; changing one makes stored formats unreadable.
const char* const kExtensions[] = {".bmp", ".bin", ".tiff", ".mp4"};
} // namespace

const char* ImageSaving::FormatWord(std::int32_t format) {
    return format >= 0 && format < 4 ? kWords[format] : "";
}

const char* ImageSaving::FormatExtension(std::int32_t format) {
    return format >= 0 && format < 4 ? kExtensions[format] : "";
}

ImageSaving::ImageSaving(ImageFiltering* filtering) : filtering_(filtering) {
    ResetDefaults();
}

ImageSaving::~ImageSaving() = default;

// Also the starting point of Load. The defaults are one buffer out of 10, or 100 ms between files,
// or 1 Mbit/s, with the 100 ms rule selected and saving off. The video writer stays in place.
void ImageSaving::ResetDefaults() {
    std::lock_guard lock(mutex_);
    enabled_ = false;
    throttle_ = ThrottleMaxRate;
    one_out_of_ = 10;
    max_rate_ = 100;
    average_throughput_ = 1;
    format_ = FormatBMP;
    ResetStatisticsLocked();
    save_path_ = PicturesFolder();
}

void ImageSaving::ResetStatistics() {
    std::lock_guard lock(mutex_);
    ResetStatisticsLocked();
}

// Needs mutex_ held. A last_save_tick_ of 0 means nothing has been saved in this period, so the
// timed throttles accept the next buffer at once. The file counter restarts too; names of earlier
// periods differ by their tick.
void ImageSaving::ResetStatisticsLocked() {
    frame_rate_ = 0;
    throughput_ = 0;
    saved_count_ = 0;
    total_bytes_ = 0;
    failed_count_ = 0;
    last_failure_.clear();
    one_out_of_counter_ = 0;
    last_save_tick_ = 0;
    file_counter_ = 0;
    elapsed_ = 0;
    video_stopped_ = false;
    video_open_failed_ = false;
    start_tick_ = platform::clock::now_ms();
    if (video_)
        video_->Reset();
}

// The value is not checked here; SaveThrottled saves nothing for an option it does not know.
void ImageSaving::SetThrottleOption(std::int32_t option) {
    std::lock_guard lock(mutex_);
    throttle_ = option;
}

// Both 0 and 1 save every buffer.
void ImageSaving::SetOneOutOf(std::uint32_t n) {
    std::lock_guard lock(mutex_);
    one_out_of_ = n;
}

void ImageSaving::SetMaxRate(std::uint32_t ms) {
    std::lock_guard lock(mutex_);
    max_rate_ = ms;
}

// With 0, SaveThrottled saves nothing under this option.
void ImageSaving::SetAverageThroughput(std::uint32_t mbits) {
    std::lock_guard lock(mutex_);
    average_throughput_ = mbits;
}

void ImageSaving::SetFormat(std::int32_t format) {
    std::lock_guard lock(mutex_);
    format_ = format;
}

std::string ImageSaving::GetLastFailure() const {
    std::lock_guard lock(mutex_);
    return last_failure_;
}

std::string ImageSaving::GetSavePath() const {
    std::lock_guard lock(mutex_);
    return save_path_;
}

void ImageSaving::SetSavePath(const std::string& path) {
    std::lock_guard lock(mutex_);
    save_path_ = path;
}

// BMP and video take the displayed picture, raw and TIFF the acquired buffer. As the two sets do
// not overlap, offering a picture to both methods writes it at most once. The format is read once
// so that both comparisons see the same value.
bool ImageSaving::SaveDisplayedBuffer(const PvBuffer* buffer) {
    const std::int32_t format = format_;
    return (format == FormatBMP || format == FormatMP4) && SaveThrottled(buffer);
}

bool ImageSaving::SaveAcquiredBuffer(const PvBuffer* buffer) {
    const std::int32_t format = format_;
    return (format == FormatRaw || format == FormatTIFF) && SaveThrottled(buffer);
}

// The throttle state advances before the write, so a write that fails still uses up its turn.
bool ImageSaving::SaveThrottled(const PvBuffer* buffer) {
    std::lock_guard lock(mutex_);
    if (!enabled_ || buffer == nullptr)
        return false;
    const std::uint64_t now = platform::clock::now_ms();
    switch (throttle_) {
    case ThrottleOneOutOf:
        // With 10, buffers 1 to 9 are passed over and the tenth is saved.
        if (++one_out_of_counter_ < std::int64_t(one_out_of_))
            return false;
        one_out_of_counter_ = 0;
        break;
    case ThrottleMaxRate:
        // The first buffer of a period is always due.
        if (last_save_tick_ != 0 && now - last_save_tick_ < max_rate_)
            return false;
        // 0 is reserved for "nothing saved yet", so a clock reading of 0 is kept as 1.
        last_save_tick_ = now != 0 ? now : 1;
        break;
    case ThrottleAverageThroughput: {
        if (average_throughput_ == 0)
            return false;
        std::uint32_t bytes = buffer->GetAcquiredSize();
        // A buffer that reports no acquired bytes is weighed by its full size.
        if (bytes == 0)
            bytes = buffer->GetSize();
        // Milliseconds this buffer takes at the wanted rate, where 1 Mbit/s is 1048.576 bits per
        // ms: 1310720 bytes are 10485760 bits, so at 1 Mbit/s the last save must lie 10000 ms
        // back.
        const double threshold = double(bytes) * 8.0 / (double(average_throughput_) * 1048.576);
        if (last_save_tick_ != 0 && double(now - last_save_tick_) < threshold)
            return false;
        last_save_tick_ = now != 0 ? now : 1;
        break;
    }
    case ThrottleNone:
        break;
    default:
        return false;
    }
    return SaveBuffer(buffer, true);
}

// For callers without the lock; code that already holds mutex_ calls the Locked variant. A call
// uses up a file number even if nothing is written afterwards.
void ImageSaving::BuildFileName(const PvBuffer* buffer, std::string& directory,
                                std::string& file_name) {
    std::lock_guard lock(mutex_);
    BuildFileNameLocked(buffer, directory, file_name);
}

void ImageSaving::BuildFileNameLocked(const PvBuffer* buffer, std::string& directory,
                                      std::string& file_name) {
    const std::uint64_t tick = platform::clock::now_ms();
    char head[40];
    // Number 3 at tick 1000000 gives 00000003_00000000000F4240. The hexadecimal tick has fixed
    // width, and even a ten-digit counter fits into the 40 characters.
    std::snprintf(head, sizeof head, "%08u_%016llX", file_counter_++,
                  static_cast<unsigned long long>(tick));
    std::ostringstream name;
    name << head;
    const std::int32_t format = format_;
    // Raw names also carry width, height and pixel type, as in _w640_h480_p followed by the type's
    // name. Only buffers with an image payload have these.
    if (format == FormatRaw && buffer != nullptr &&
        buffer->GetPayloadType() == PvPayloadTypeImage) {
        const PvImage* image = buffer->GetImage();
        name << "_w" << image->GetWidth() << "_h" << image->GetHeight();
        if (image->GetOffsetX() != 0)
            name << "_x" << image->GetPaddingX();
        name << "_p" << PvImage::PixelTypeToString(image->GetPixelType()).str();
    }
    name << FormatExtension(format);
    directory = save_path_;
    file_name = name.str();
}

// Needs mutex_ held. saved_path is filled in before the write, so it names the file even if
// writing fails. Video frames leave early, without a path, and are counted regardless of
// update_statistics.
bool ImageSaving::SaveBuffer(const PvBuffer* buffer, bool update_statistics,
                             std::string* saved_path) {
    if (format_ == FormatMP4)
        return !video_stopped_ && WriteVideoFrame(buffer);
    std::string directory, name;
    BuildFileNameLocked(buffer, directory, name);
    const std::string path = JoinPath(directory, name);
    if (saved_path != nullptr)
        *saved_path = path;
    // Done before each file, so it is converted with the current filter settings.
    if (filtering_ != nullptr)
        filtering_->ConfigureConverter(writer_.GetConverter());
    std::uint32_t bytes = 0;
    // The format number is passed on unchanged, so the constants for bmp, raw and tiff must equal
    // those of PvBufferFormatType.
    const PvResult result = writer_.Store(buffer, PvString(path),
                                          static_cast<PvBufferFormatType>(format_.load()), &bytes);
    if (!result.IsOK()) {
        // Only written files count; the first failure of a period is logged, the last one is
        // shown with the statistics.
        last_failure_ = result.GetDescription().str();
        if (failed_count_++ == 0)
            logger_.LogError("ImageSaving.cpp", __LINE__, __func__,
                             PvString("Cannot save image " + path + ": " + last_failure_));
        return false;
    }
    if (update_statistics)
        UpdateStatistics(bytes);
    return true;
}

// The video file is opened by the first frame, whose image is passed to Open. After a failed open
// no further attempt is made until ResetStatistics or StopRecording clears the flag; a failed
// frame is merely left out.
bool ImageSaving::WriteVideoFrame(const PvBuffer* buffer) {
    if (!video_ || video_open_failed_)
        return false;
    if (!video_->IsOpened()) {
        std::string directory, name;
        BuildFileNameLocked(buffer, directory, name);
        // The writer gets the whole path: the process's current directory stays as it is.
        if (!video_->Open(JoinPath(directory, name), buffer->GetImage())) {
            video_open_failed_ = true;
            return false;
        }
    }
    std::uint32_t bytes = 0;
    if (!video_->WriteFrame(buffer->GetImage(), bytes))
        return false;
    UpdateStatistics(bytes);
    return true;
}

// Averages over the whole period since ResetStatistics: 50 files of 1 MiB in 5000 ms give 10 files
// and 80 Mbit per second. They are renewed only by a save, so they stand still while nothing is
// written.
void ImageSaving::UpdateStatistics(std::uint32_t bytes) {
    ++saved_count_;
    total_bytes_ += bytes;
    elapsed_ = static_cast<std::int64_t>(platform::clock::now_ms() - start_tick_);
    if (elapsed_ > 0) {
        frame_rate_ = double(saved_count_) * 1000.0 / double(elapsed_);
        throughput_ = double(total_bytes_) * 1000.0 / double(elapsed_) * 8.0 / 1048576.0;
    } else {
        frame_rate_ = 0;
        throughput_ = 0;
    }
}

// Works even when saving is disabled. On success the text is the path, otherwise the reason.
// CopyShownPicture takes the display thread's shown_mutex_ while mutex_ is held here, so code
// holding shown_mutex_ must not call into saving; KeepShownPicture lets go of it before ShowBuffer
// does.
bool ImageSaving::SaveCurrentImage(DisplayThread& display_thread, std::string* where) {
    std::string said;
    std::string& out = where != nullptr ? *where : said;
    std::lock_guard lock(mutex_);
    if (format_ == FormatMP4) {
        out = "the saving format is video";
        return false;
    }
    PvBuffer* latest = nullptr;
    if (!display_thread.RetrieveLatestBuffer(&latest).IsOK() || latest == nullptr) {
        out = "no image has been shown yet";
        return false;
    }
    // A decoded camera's buffer holds the coded lines again once the display thread is done
    // with it; the picture shown is the decoded one the display thread kept.
    PvBuffer decoded;
    const PvBuffer* picture = display_thread.CopyShownPicture(decoded) ? &decoded : latest;
    std::string path;
    const bool saved = SaveBuffer(picture, false, &path);
    // Only after the write, since picture may be the latest buffer itself.
    display_thread.ReleaseLatestBuffer();
    // A failed write names the file and the system's reason.
    out = saved ? path : last_failure_;
    return saved;
}

// Closes the file and refuses further frames until ResetStatistics. CloseVideo only closes, so the
// next frame that is due opens a new file under a new name.
void ImageSaving::StopRecording() {
    std::lock_guard lock(mutex_);
    if (video_ && video_->IsOpened())
        video_->Close();
    video_stopped_ = true;
    video_open_failed_ = false;
}

bool ImageSaving::IsVideoAvailable() {
    std::lock_guard lock(mutex_);
    return video_ && video_->IsAvailable();
}

std::uint32_t ImageSaving::GetVideoBitrate() {
    std::lock_guard lock(mutex_);
    return video_ ? video_->GetAvgBitrate() : 0;
}

void ImageSaving::SetVideoBitrate(std::uint32_t bits) {
    std::lock_guard lock(mutex_);
    if (video_)
        video_->SetAvgBitrate(bits);
}

void ImageSaving::CloseVideo() {
    std::lock_guard lock(mutex_);
    if (video_ && video_->IsOpened())
        video_->Close();
}

std::string ImageSaving::GetVideoStatus() {
    std::lock_guard lock(mutex_);
    std::string text;
    if (video_)
        video_->GetLastError(text);
    return text;
}

// Takes ownership and destroys the previous writer. Null is allowed: the methods here test video_
// first, and without a writer no video is saved.
void ImageSaving::SetVideoWriter(std::unique_ptr<VideoWriter> writer) {
    std::lock_guard lock(mutex_);
    video_ = std::move(writer);
}

PvResult ImageSaving::Save(PvConfigurationWriter& writer) {
    std::lock_guard lock(mutex_);
    writer.Store(PvString(enabled_ ? "1" : "0"), PvString("saveenabled"));
    writer.Store(PvString(std::to_string(one_out_of_)), PvString("oneoutof"));
    writer.Store(PvString(std::to_string(max_rate_)), PvString("maxrate"));
    writer.Store(PvString(std::to_string(average_throughput_)), PvString("averagethroughput"));
    writer.Store(PvString(std::to_string(throttle_)), PvString("savethrottleoption"));
    writer.Store(PvString(save_path_), PvString("savepath"));
    if (format_ >= 0 && format_ < 4)
        writer.Store(PvString(FormatWord(format_)), PvString("saveformat"));
    if (video_)
        writer.Store(PvString(std::to_string(video_->GetAvgBitrate())), PvString("avgbitrate"));
    return PvResult();
}

PvResult ImageSaving::Load(PvConfigurationReader& reader) {
    // Called before the lock is taken, because ResetDefaults locks mutex_ itself. Entries absent
    // from the project keep the defaults set here, and the statistics start over as well.
    ResetDefaults();
    std::lock_guard lock(mutex_);
    std::string text;
    std::uint64_t value = 0;
    if (RestoreText(reader, "saveenabled", text))
        enabled_ = text == "1";
    // A text that is no unsigned 32-bit number leaves the default in place.
    auto number = [&](const char* key, std::atomic<std::uint32_t>& field) {
        if (RestoreText(reader, key, text) && ParseUnsigned(text, 0xFFFFFFFF, value))
            field = static_cast<std::uint32_t>(value);
    };
    number("oneoutof", one_out_of_);
    number("maxrate", max_rate_);
    number("averagethroughput", average_throughput_);
    // An unreadable option turns throttling off, while an absent one keeps the default rate limit.
    if (RestoreText(reader, "savethrottleoption", text))
        throttle_ = ParseUnsigned(text, 0xFFFFFFFF, value) ? static_cast<std::int32_t>(value)
                                                           : ThrottleNone;
    if (RestoreText(reader, "savepath", text))
        save_path_ = text;
    if (RestoreText(reader, "saveformat", text)) {
        // An unknown word matches nothing and leaves BMP.
        for (std::int32_t f = 0; f < 4; ++f)
            if (text == kWords[f])
                format_ = f;
    }
    // The bitrate is restored only into an existing writer, so SetVideoWriter has to come before
    // Load.
    if (video_ && RestoreText(reader, "avgbitrate", text))
        video_->SetAvgBitrate(
            ParseUnsigned(text, 0xFFFFFFFF, value) ? static_cast<std::uint32_t>(value) : 0);
    return PvResult();
}

} // namespace tavrin
