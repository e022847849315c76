// The player's display thread: coded images detected and decoded, white balance, the shown
// picture kept for saving, buffers handed to image saving, and the overlay and log texts.
#include "tavrin/display_thread.h"

#include "platform/clock.h"
#include "tessoval/vzTessoval.h"
#include "vazi/buffer_converter.h"
#include "vzKroval/vzKroval.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace tavrin {

// Decodes coded camera images into an own buffer, shows them and hands them to saving. Buffers
// pass through PrepareBuffer, ShowBuffer and FinishBuffer in that order: the first attaches the
// decoded picture to the received buffer, the second keeps and displays it, the third detaches it.
// Settings come the other way: ConfigureDecoding leaves a pending configuration under
// config_mutex_, and TakeConfiguration swaps it in between two buffers, so active_ needs no lock
// while decoding. The kept picture has its own lock, shown_mutex_, because CopyShownPicture reads
// it for image saving.
std::int64_t PerformanceCounter() {
    // Virtual milliseconds are scaled to nanoseconds, so both branches count in the same unit: 25
    // ms gives 25000000.
    if (platform::clock::is_virtual())
        return static_cast<std::int64_t>(platform::clock::now_ms()) * 1000000;
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Ticks per second of PerformanceCounter. PrepareBuffer divides by it, so it has to change
// together with the counter's unit.
std::int64_t PerformanceFrequency() {
    return 1000000000;
}

namespace {

constexpr std::uint32_t kTrailerMark = 0x55AA00FFu;

// The mark is read low byte first, so a trailer line begins with the bytes FF 00 AA 55. Assembling
// it byte by byte needs no alignment and does not depend on the byte order of the machine.
bool is_trailer(const std::uint8_t* line, std::int64_t bytes) {
    if (bytes < 4)
        return false;
    const std::uint32_t mark = std::uint32_t(line[0]) | std::uint32_t(line[1]) << 8 |
                               std::uint32_t(line[2]) << 16 | std::uint32_t(line[3]) << 24;
    return mark == kTrailerMark;
}

} // namespace

// Three answers: true for the four 8-bit Bayer formats, false for a readable format that is none
// of them, and nullopt when the format cannot be read. Callers pick their own fallback for
// nullopt: DetectCodecs takes false, ConfigureDecoding keeps the colour flag it had.
std::optional<bool> SendsBayer(PvGenParameterArray* parameters) {
    PvString format;
    if (parameters == nullptr || !parameters->GetEnumValue("PixelFormat", format).IsOK())
        return std::nullopt;
    return format == "BayerBG8" || format == "BayerGB8" || format == "BayerGR8" ||
           format == "BayerRG8";
}

DisplayThread::DisplayThread(DisplaySink* display, ImageFiltering* filtering, ImageSaving* saving,
                             LogBuffer* log_buffer)
    : log_buffer_(log_buffer), display_(display), filtering_(filtering), saving_(saving) {}

DisplayThread::~DisplayThread() {
    // Stopping belongs here, while the buffers, mutexes and overrides of this class still exist;
    // in a base destructor they would already be gone.
    Stop(true);
}

// Changes only the configured flags. Decoding goes on with active_ until ConfigureDecoding queues
// a new configuration and the next buffer takes it.
void DisplayThread::SetDetectedCodecs(bool has_kroval, bool kroval_enabled, bool has_tessoval,
                                      bool tessoval_enabled, bool colour) {
    std::lock_guard lock(config_mutex_);
    configured_.hasKroval = has_kroval;
    configured_.krovalEnabled = kroval_enabled;
    configured_.hasTessoval = has_tessoval;
    configured_.tessovalEnabled = tessoval_enabled;
    configured_.colour = colour;
}

// A codec counts as present when the device has its enable feature, even if that is switched off.
// Null parameters clear all five flags.
void DisplayThread::DetectCodecs(PvGenParameterArray* parameters) {
    bool has_kroval = false, kroval = false, has_tessoval = false, tessoval = false, colour = false;
    if (parameters != nullptr) {
        if (PvGenBoolean* b = parameters->GetBoolean("Kroval_Enable")) {
            has_kroval = true;
            b->GetValue(kroval);
        }
        if (PvGenBoolean* b = parameters->GetBoolean("Tessoval_Enable")) {
            has_tessoval = true;
            b->GetValue(tessoval);
        }
        colour = SendsBayer(parameters).value_or(false);
    }
    SetDetectedCodecs(has_kroval, kroval, has_tessoval, tessoval, colour);
}

void DisplayThread::ConfigureDecoding() {
    // Works on a copy, so config_mutex_ is not held during the device reads below.
    DecodeSettings s = GetDecodeSettings();
    PvGenParameterArray* p = player_ != nullptr ? player_->GetDeviceParameters() : nullptr;
    // Without readable device parameters nothing can be decoded in this run.
    const bool read = p != nullptr && p->GetIntegerValue("Width", s.width).IsOK() &&
                      p->GetIntegerValue("Height", s.height).IsOK();
    s.modulatedLineBytes = 0;
    // The format may have changed since the connect; the coded lines follow the current one.
    if (read)
        s.colour = SendsBayer(p).value_or(s.colour);
    // Rereads the enable switch of one codec and, if it is on, the coded geometry. Any failed read
    // leaves the codec off, so a run never starts with half of its geometry.
    auto coded = [&](const char* feature, bool& enabled) {
        enabled = false;
        if (!read || !p->GetBooleanValue(feature, enabled).IsOK()) {
            enabled = false;
            return;
        }
        if (!enabled)
            return;
        std::int64_t window = 0, line = 0, binning = 1;
        if (!p->GetIntegerValue("Window_W", window).IsOK() ||
            !p->GetIntegerValue("Width", line).IsOK()) {
            enabled = false;
            return;
        }
        // A device without horizontal binning counts as 1, and so does an unreadable, zero or
        // negative value, which also keeps the division below from dividing by zero.
        if (p->GetInteger("BinningHorizontal") != nullptr &&
            (!p->GetIntegerValue("BinningHorizontal", binning).IsOK() || binning <= 0))
            binning = 1;
        // With a codec on, Width is the length of a coded line in bytes, and the picture width
        // comes from the window. Window_W 1920 with binning 2 and Width 1200 gives pictures 960
        // wide from lines of 1200 bytes.
        s.width = window / binning;
        s.modulatedLineBytes = line;
    };
    if (s.hasKroval)
        coded("Kroval_Enable", s.krovalEnabled);
    if (s.hasTessoval)
        coded("Tessoval_Enable", s.tessovalEnabled);
    ConfigureDecoding(s);
}

// Queues a configuration for the display thread. The buffer is allocated before the lock is taken,
// so the thread does not wait in TakeConfiguration for a large allocation. A configuration that
// was queued but not yet taken is replaced.
void DisplayThread::ConfigureDecoding(DecodeSettings s) {
    PvDisplayThread::ResetStatistics();
    kroval_average_ = 0;
    if (!s.hasKroval)
        s.krovalEnabled = false;
    if (!s.hasTessoval)
        s.tessovalEnabled = false;
    std::vector<std::uint8_t> buffer;
    if (s.krovalEnabled || s.tessovalEnabled) {
        // The zero and negative tests must come first, since the limit is checked by dividing by
        // the height; dividing also avoids overflow in width * height. A picture that fails turns
        // both codecs off and leaves the buffer empty.
        if (s.width <= 0 || s.height <= 0 || s.width > kMaxDecodedBytes / s.height)
            s.krovalEnabled = s.tessovalEnabled = false;
        else
            buffer.assign(static_cast<std::size_t>(s.width * s.height), 0);
    }
    std::lock_guard lock(config_mutex_);
    pending_.buffer = std::move(buffer);
    pending_.settings = s;
    configured_ = s;
    // The size is recorded separately so that GetDecodeBufferSize need not touch active_.buffer,
    // which the display thread swaps without this lock.
    configured_size_ = pending_.buffer.size();
    has_pending_ = true;
}

DecodeSettings DisplayThread::GetDecodeSettings() const {
    std::lock_guard lock(config_mutex_);
    return configured_;
}

std::size_t DisplayThread::GetDecodeBufferSize() const {
    std::lock_guard lock(config_mutex_);
    return configured_size_;
}

// Called at the start of PrepareBuffer, when the previous buffer has been detached and no image
// points into active_.buffer any more. Calling it between Attach and Detach would exchange the
// memory under the shown image.
void DisplayThread::TakeConfiguration() {
    std::lock_guard lock(config_mutex_);
    if (!has_pending_)
        return;
    active_.settings = pending_.settings;
    active_.buffer.swap(pending_.buffer);
    pending_.buffer.clear();
    has_pending_ = false;
    // The next failed decode is logged again, once for the new configuration.
    failure_logged_ = false;
}

void DisplayThread::RequestWhiteBalance(PvBufferConverterRGBFilter* filter) {
    // The filter is stored before the flag is raised, because ShowBuffer tests the flag first and
    // then uses the filter.
    white_balance_filter_ = filter;
    white_balance_requested_ = true;
}

// Counts every failure but logs only the first since the last configuration, so a stream that
// never decodes does not flood the log.
void DisplayThread::DecodeFailed(const char* what) {
    ++failures_;
    if (failure_logged_)
        return;
    failure_logged_ = true;
    LogText(PvString(std::string("Decoding failed: ") + what +
                     "; buffers of this run that do not decode are shown as received"));
}

// Fills active_.buffer from the received image. On false the caller attaches nothing and the
// buffer is shown as received. All size checks come before the decoder call, which gets raw
// pointers and no length of the received data.
bool DisplayThread::Decode(PvBuffer* buffer, bool kroval) {
    const DecodeSettings& s = active_.settings;
    PvImage* image = buffer->GetImage();
    const std::uint8_t* data = image->GetDataPointer();
    const std::int64_t available = image->GetDataSize();
    // The decoders write width * height bytes, so the buffer must have exactly that size.
    if (data == nullptr || active_.buffer.size() != static_cast<std::size_t>(s.width * s.height)) {
        DecodeFailed("no image");
        return false;
    }
    std::int32_t result = -1;
    if (kroval) {
        std::int32_t needed = 0;
        if (s.colour)
            vzKroval_GetModulatedWidthColor(static_cast<std::int32_t>(s.width), &needed);
        else
            vzKroval_GetModulatedWidth(static_cast<std::int32_t>(s.width), &needed);
        // The first two limits keep the casts to 32 bits exact, and with height and line length
        // both below 2^31 their product fits in 64 bits. The lines must be at least as long as the
        // codec needs for this width, and all of them must lie within the received data.
        if (s.width > 0xFFFF * 32 || s.height > 0x7FFFFFFF || s.modulatedLineBytes < needed ||
            s.modulatedLineBytes > 0x7FFFFFFF || s.height * s.modulatedLineBytes > available) {
            DecodeFailed("the received image is smaller than its coded lines");
            return false;
        }
        // Every coded line must be of the configured width (the trailer line excepted).
        for (std::int64_t y = 0; y < s.height; ++y) {
            const std::uint8_t* line = data + y * s.modulatedLineBytes;
            if (y == s.height - 1 && is_trailer(line, s.modulatedLineBytes))
                break;
            // The first byte of a coded line gives the width in units of 32: 60 stands for 1920. A
            // width that is no multiple of 32, or is above 255 * 32 = 8160, therefore never
            // matches.
            if (std::int64_t(line[0]) * 32 != s.width) {
                DecodeFailed("a coded line does not match the width");
                return false;
            }
        }
        const auto w = static_cast<std::int32_t>(s.width);
        const auto h = static_cast<std::int32_t>(s.height);
        const auto m = static_cast<std::int32_t>(s.modulatedLineBytes);
        result = s.colour ? vzKroval_DeModulateImageColor(active_.buffer.data(), data, w, h, m)
                          : vzKroval_DeModulateImage(active_.buffer.data(), data, w, h, m);
    } else {
        // The codestream has to supply at least a quarter byte per pixel: 1920 x 1080 needs 518400
        // received bytes.
        if (s.width > 0x7FFFFFFF || s.height > 0x7FFFFFFF || s.width * s.height / 4 > available) {
            DecodeFailed("the received image is smaller than its codestream");
            return false;
        }
        result =
            vzTessoval_DecodeImage(active_.buffer.data(), data, static_cast<std::int32_t>(s.width),
                                   static_cast<std::int32_t>(s.height));
    }
    if (result != 0) {
        DecodeFailed(kroval ? "the Kroval decoder refused the image"
                            : "the Tessoval decoder refused the image");
        return false;
    }
    return true;
}

// Log switches, tap geometry and configuration are picked up anew here, so a change takes effect
// with the next buffer. If both codecs are enabled, Kroval is used.
void DisplayThread::PrepareBuffer(PvBuffer* buffer) {
    if (log_buffer_ != nullptr) {
        SetBufferLogErrorEnabled(log_buffer_->bufferErrorEnabled);
        SetBufferLogAllEnabled(log_buffer_->bufferAllEnabled);
        SetChunkLogEnabled(log_buffer_->chunkEnabled);
    }
    if (filtering_ != nullptr)
        SetTapGeometry(filtering_->GetTapGeometry());
    TakeConfiguration();
    if (buffer == nullptr)
        return;
    const DecodeSettings& s = active_.settings;
    const bool kroval = s.krovalEnabled;
    if (!kroval && !s.tessovalEnabled)
        return;
    PvImage* image = buffer->GetImage();
    // Read before Attach, which gives the image new memory; the decoded picture keeps the pixel
    // type of the received one.
    const PvPixelType type = image->GetPixelType();
    const std::int64_t start = counter_();
    if (!Decode(buffer, kroval))
        return;
    // The image now refers to active_.buffer itself, so that memory must stay in place until
    // FinishBuffer detaches it.
    image->Attach(active_.buffer.data(), static_cast<std::uint32_t>(s.width),
                  static_cast<std::uint32_t>(s.height), type, 0, 0, 0);
    attached_ = true;
    ++decoded_;
    const std::int64_t end = counter_();
    // Nanoseconds become milliseconds: 12500000 ticks add 12.5.
    time_sum_ += static_cast<float>(double(end - start) * 1000.0 / double(PerformanceFrequency()));
    // The average is renewed once per 30 decoded pictures and stands still in between.
    if (++time_count_ == 30) {
        (kroval ? kroval_average_ : tessoval_average_) = time_sum_ / 30;
        time_count_ = 0;
        time_sum_ = 0;
    }
}

void DisplayThread::ComputeWhiteBalance(PvBuffer* buffer) {
    // Cleared before the work, so a request that cannot be met is dropped and not retried with
    // every buffer.
    white_balance_requested_ = false;
    PvBufferConverterRGBFilter* filter = white_balance_filter_;
    if (filter == nullptr || buffer == nullptr)
        return;
    const PvImage* source = buffer->GetImage();
    // The filter measures a BGRa8 copy; the buffer about to be shown is not altered.
    PvBuffer temporary(PvPayloadTypeImage);
    if (!temporary.GetImage()
             ->Alloc(source->GetWidth(), source->GetHeight(), PvPixelBGRa8, 0, 0)
             .IsOK())
        return;
    PvBufferConverter converter(1);
    if (converter.Convert(buffer, &temporary, true, false).IsOK())
        filter->WhiteBalance(&temporary);
}

// Records whether the shown picture was decoded. For a buffer shown as received nothing is copied,
// and CopyShownPicture then returns false so that its caller uses the received buffer.
void DisplayThread::KeepShownPicture(const PvBuffer* buffer) {
    std::lock_guard lock(shown_mutex_);
    shown_.decoded = attached_;
    if (!attached_)
        return;
    const PvImage* image = buffer->GetImage();
    if (image->GetDataPointer() == active_.buffer.data()) {
        // The received buffer shows the decode buffer: it becomes the kept picture, the next
        // buffer decodes into the memory of the one kept before (sized alike after the first).
        shown_.bytes.swap(active_.buffer);
        // Swapping vectors moves no bytes, so the attached image still points to valid memory, now
        // owned by shown_. The vector swapped in is empty at first and must be resized, or Decode
        // would refuse the next buffer for its size.
        active_.buffer.resize(shown_.bytes.size());
    } else {
        // A picture the display thread made of it (taps reconstructed, fields woven).
        const std::uint8_t* data = image->GetDataPointer();
        shown_.bytes.assign(data, data + image->GetImageSize());
    }
    shown_.width = image->GetWidth();
    shown_.height = image->GetHeight();
    shown_.type = image->GetPixelType();
}

// Makes a full copy under the lock, so the caller can write it to disk while the display thread
// goes on replacing the kept one.
bool DisplayThread::CopyShownPicture(PvBuffer& picture) const {
    std::lock_guard lock(shown_mutex_);
    if (!shown_.decoded)
        return false;
    PvImage* image = picture.GetImage();
    // The copy below writes shown_.bytes.size() bytes, so the allocated image must have exactly
    // that size.
    if (!image->Alloc(shown_.width, shown_.height, shown_.type).IsOK() ||
        image->GetImageSize() != shown_.bytes.size())
        return false;
    std::copy(shown_.bytes.begin(), shown_.bytes.end(), image->GetDataPointer());
    picture.SetAcquired(static_cast<std::uint32_t>(shown_.bytes.size()));
    return true;
}

// White balance is measured before the range filter is applied. The picture is kept even when
// there is no display. The displayed buffer is offered to saving only after Display, because it is
// taken from the display's internal buffer.
void DisplayThread::ShowBuffer(PvBuffer* buffer) {
    if (buffer == nullptr)
        return;
    if (white_balance_requested_)
        ComputeWhiteBalance(buffer);
    KeepShownPicture(buffer);
    if (display_ == nullptr)
        return;
    if (filtering_ != nullptr)
        filtering_->ConfigureConverter(display_->GetConverter());
    const PvBuffer* shown =
        filtering_ != nullptr ? filtering_->GetRangeFilter().Process(buffer) : buffer;
    display_->Display(*shown, GetVSyncEnabled());
    if (saving_ != nullptr && saving_->IsEnabled()) {
        if (PvBuffer* internal = display_->GetInternalBuffer())
            saving_->SaveDisplayedBuffer(internal);
    }
}

void DisplayThread::FinishBuffer(PvBuffer* buffer) {
    if (buffer == nullptr)
        return;
    // Must come before Detach: while the decoded picture is attached, raw and TIFF files get that
    // picture and not the coded lines.
    if (saving_ != nullptr && saving_->IsEnabled())
        saving_->SaveAcquiredBuffer(buffer);
    if (attached_) {
        buffer->GetImage()->Detach();
        attached_ = false;
    }
}

void DisplayThread::LogText(const PvString& text) {
    if (log_buffer_ != nullptr)
        log_buffer_->AddLine(text.str());
}

void DisplayThread::SetOverlayText(const PvString& text) {
    if (display_ != nullptr)
        display_->SetTextOverlay(text);
}

// The settings as one text. HasChanged compares it with the text of the last ResetChanged, so
// whatever Save writes takes part in the comparison without further code.
PvString DisplayThread::SavedText() {
    PvPropertyList list;
    Save(list);
    PvConfigurationWriter writer;
    writer.Store(&list, PvString(""));
    PvString text;
    writer.SaveToString(text);
    return text;
}

bool DisplayThread::HasChanged() {
    return !(SavedText() == snapshot_);
}

void DisplayThread::ResetChanged() {
    snapshot_ = SavedText();
}

} // namespace tavrin
