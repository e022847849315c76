// The display thread's loop: buffers retrieved from the pipeline, the hooks run on each, the
// latest one copied for the caller, the target frame rate, and its options saved and loaded.
#include "vazi/display_thread.h"

#include "platform/clock.h"
#include "vazi/tap_filter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {
// A retrieval sleeps until its frame comes, the pipeline stops or Stop() wakes it; the time-out
// only bounds a wait that nothing would end otherwise.
constexpr std::uint32_t kRetrieveTimeoutMs = 1000;
// Between looks at a closed stream or a link that is down.
constexpr std::uint64_t kClosedRetryMs = 10;
constexpr std::uint32_t kMaxTargetFps = 1000;
// Mode 0 shows buffers as they are, 1 and 2 weave two successive buffers into one image, 3 repeats
// each line, and 4 fills in averaged lines.
constexpr std::uint32_t kDeinterlacingModes = 5;

// Bytes per pixel of an image of whole-byte pixels; 0 otherwise.
std::uint32_t whole_bytes(const PvImage& img) {
    // A 12-bit packed pixel, for example, gives 0, and prepare() then skips deinterlacing because
    // lines cannot be handled as whole-byte pixels.
    const std::uint32_t bits = img.GetBitsPerPixel();
    return bits % 8 == 0 ? bits / 8 : 0;
}

// Guards the line copies in prepare(): an image with no size, no data or fewer bytes than its
// format needs is shown untouched.
bool holds_image(const PvBuffer& b) {
    const PvImage& img = *b.GetImage();
    const std::uint64_t available = img.IsAttached() ? img.GetDataSize() : b.GetSize();
    return img.GetWidth() != 0 && img.GetHeight() != 0 && available >= img.GetImageSize() &&
           img.GetDataPointer() != nullptr;
}
} // namespace

// The display thread's working memory, kept between frames so that the image buffers can be
// reused. Apart from last_shown_ms, which callers also read, it is used by the display thread, and
// by Start() before that thread exists.
struct PvDisplayThread::Work {
    PvTapFilter taps;
    PvBuffer tapped, field, woven;
    // True while field holds the first half of a pair that waits for its second.
    bool have_field = false;
    // The copies of shown buffers: latest_ points at one of them, and the display thread alone
    // copies the next into the other before the two change places.
    PvBuffer copies[2];
    // Index, 0 or 1, of the copy that the next frame is written to; it is never the one latest_
    // points at.
    int spare = 0;
    // When a buffer was last shown (under stats_mutex_).
    std::uint64_t last_shown_ms = 0;

    // The buffer to show, or null when there is none yet (the first field of a pair).
    PvBuffer* prepare(PvBuffer* in, std::int32_t geometry, std::uint32_t mode) {
        PvBuffer* b = in;
        // Geometries -1 and 0 leave the image alone. When the filter refuses the geometry or the
        // image, the frame is still shown, in the order it was received.
        if (geometry > 0 && holds_image(*b) && taps.SetGeometry(geometry).IsOK() &&
            taps.Execute(b, &tapped).IsOK())
            b = &tapped;
        if (mode == 0)
            return b;
        const PvImage& img = *b->GetImage();
        const std::uint32_t bpp = whole_bytes(img);
        if (bpp == 0 || !holds_image(*b))
            return b;
        const std::uint32_t w = img.GetWidth(), h = img.GetHeight();
        // The output lines carry no padding, while src_line steps by the source's line size, which
        // may.
        const std::size_t out_line = std::size_t{w} * bpp;
        auto src_line = [&](const PvBuffer& from, std::uint32_t y) {
            return from.GetImage()->GetDataPointer() +
                   y * std::size_t{from.GetImage()->GetLineSize()};
        };
        if (mode == 1 || mode == 2) {
            const PvImage& f = *field.GetImage();
            // Without a stored field, or when size or pixel type changed since, this buffer
            // becomes the first of a new pair and nothing is shown. Fields of different layouts
            // are therefore never woven together.
            if (!have_field || f.GetWidth() != w || f.GetHeight() != h ||
                f.GetPixelType() != img.GetPixelType()) {
                if (!field.GetImage()->Alloc(w, h, img.GetPixelType()).IsOK())
                    return nullptr;
                for (std::uint32_t y = 0; y < h; ++y)
                    std::memcpy(field.GetImage()->GetDataPointer() + y * out_line, src_line(*b, y),
                                out_line);
                have_field = true;
                return nullptr;
            }
            // Cleared before the allocation, so that even if it fails the next buffer starts a new
            // pair instead of joining a used field.
            have_field = false;
            if (!woven.GetImage()->Alloc(w, 2 * h, img.GetPixelType()).IsOK())
                return b;
            const PvBuffer& first = mode == 1 ? field : *b;
            const PvBuffer& second = mode == 1 ? *b : field;
            std::uint8_t* o = woven.GetImage()->GetDataPointer();
            for (std::uint32_t y = 0; y < h; ++y) {
                std::memcpy(o + (2 * y) * out_line, src_line(first, y), out_line);
                std::memcpy(o + (2 * y + 1) * out_line, src_line(second, y), out_line);
            }
            return &woven;
        }
        // Modes 3 and 4 need no partner: each buffer gives an image of twice its height.
        if (!woven.GetImage()->Alloc(w, 2 * h, img.GetPixelType()).IsOK())
            return b;
        std::uint8_t* o = woven.GetImage()->GetDataPointer();
        for (std::uint32_t y = 0; y < h; ++y) {
            const std::uint8_t* s = src_line(*b, y);
            std::memcpy(o + (2 * y) * out_line, s, out_line);
            std::uint8_t* between = o + (2 * y + 1) * out_line;
            // The last line has no successor to average with, so it is repeated. Wider pixels are
            // repeated too, since a 16-bit sample cannot be averaged byte by byte.
            if (mode == 3 || y + 1 == h || bpp != 1) {
                std::memcpy(between, s, out_line);
            } else {
                const std::uint8_t* next = src_line(*b, y + 1);
                // Rounds halves up: 10 and 13 give (10 + 13 + 1) / 2 = 12. The sum is an int, so
                // 255 + 255 + 1 does not overflow.
                for (std::size_t i = 0; i < out_line; ++i)
                    between[i] = static_cast<std::uint8_t>((s[i] + next[i] + 1) / 2);
            }
        }
        return &woven;
    }
};

PvDisplayThread::PvDisplayThread() : work_(std::make_unique<Work>()) {}

PvDisplayThread::~PvDisplayThread() {
    // The thread uses members of this object, and destroying a std::thread that is still joinable
    // ends the program, so the destructor waits for it.
    Stop(true);
}

// Empty defaults for the hooks that handle() calls on the display thread. PrepareBuffer and
// FinishBuffer run for each retrieved buffer, ShowBuffer only for those that are due and ready to
// show.
void PvDisplayThread::PrepareBuffer(PvBuffer*) {}
void PvDisplayThread::ShowBuffer(PvBuffer*) {}
void PvDisplayThread::FinishBuffer(PvBuffer*) {}
void PvDisplayThread::LogText(const PvString&) {}
void PvDisplayThread::SetOverlayText(const PvString&) {}

PvResult PvDisplayThread::Start(PvPipeline* pipeline, PvGenParameterArray* device_parameters) {
    if (pipeline == nullptr)
        return {PvResult::Code::INVALID_PARAMETER, "no pipeline"};
    // A run that has ended leaves its thread joinable until someone joins it. It is joined here
    // because assigning to a joinable std::thread would end the program.
    if (thread_.joinable()) {
        if (running_)
            return {PvResult::Code::STATE_ERROR, "the display thread runs"};
        thread_.join();
    }
    pipeline_ = pipeline;
    device_parameters_ = device_parameters;
    // All state is set before the thread is created, so run() sees it complete. running_ is set
    // here rather than in run(), which lets a Stop() right after Start() still wake the pipeline.
    work_->have_field = false;
    stop_ = false;
    running_ = true;
    ResetStatistics();
    thread_ = std::thread([this] { run(); });
    return {};
}

PvResult PvDisplayThread::Stop(bool wait) {
    // Set before the wake, so that the thread finds the flag when it checks its condition again.
    // Without wait, the call can return while a hook is still running.
    stop_ = true;
    if (running_ && pipeline_ != nullptr)
        pipeline_->wake();
    return wait ? WaitComplete() : PvResult();
}

PvResult PvDisplayThread::WaitComplete() {
    // A hook may call this on the display thread itself, where joining would be waiting for
    // itself. The join is then left to a later Start(), Stop() or the destructor.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
    return {};
}

bool PvDisplayThread::IsRunning() const {
    return running_;
}

PvResult PvDisplayThread::SetPriority(std::int32_t priority) {
    priority_ = priority;
    return {};
}

double PvDisplayThread::GetFPS() const {
    const std::uint64_t now = platform::clock::now_ms();
    std::lock_guard lock(stats_mutex_);
    // The rate of the last whole second, until the images stop (a camera told to stop): no image
    // for twice the time between two of them, and at least a second, reads as 0, not as the last
    // rate kept for ever.
    const double gap = fps_ > 0 ? 1000.0 / fps_ : 0;
    // At 30 images per second the one-second minimum applies; at 0.5 the gap is 2000 ms, so the
    // rate holds until 4000 ms have passed without an image.
    if (static_cast<double>(now - work_->last_shown_ms) >= std::max(1000.0, 2 * gap))
        return 0;
    return fps_;
}

void PvDisplayThread::ResetStatistics() {
    // The lock is needed because callers may reset while the display thread counts and paces under
    // the same mutex.
    std::lock_guard lock(stats_mutex_);
    fps_ = 0;
    window_start_ms_ = work_->last_shown_ms = platform::clock::now_ms();
    window_shown_ = 0;
    pacer_.reset();
}

PvResult PvDisplayThread::SetTapGeometry(std::int32_t geometry) {
    // -1 is accepted along with the supported indices; prepare() rearranges taps only for values
    // above 0.
    if (geometry < -1 ||
        geometry >= static_cast<std::int32_t>(PvTapFilter::GetSupportedGeometryCount()))
        return {PvResult::Code::INVALID_PARAMETER, "no such tap geometry"};
    tap_geometry_ = geometry;
    return {};
}

PvResult PvDisplayThread::SetDeinterlacing(std::uint32_t mode) {
    if (mode >= kDeinterlacingModes)
        return {PvResult::Code::INVALID_PARAMETER, "deinterlacing modes are 0 to 4"};
    deinterlacing_ = mode;
    return {};
}

PvResult PvDisplayThread::SetTargetFPS(std::uint32_t fps) {
    // 0 is allowed and means that no frame is due: buffers are still retrieved, logged and
    // released, but none is shown.
    if (fps > kMaxTargetFps)
        return {PvResult::Code::INVALID_PARAMETER, "at most 1000 images per second"};
    target_fps_ = fps;
    return {};
}

bool vazi::DisplayPacer::due(double now, std::uint32_t fps) {
    if (fps == 0)
        return false;
    // At 25 images per second the period is 40 ms. A first frame at 0 sets next_ to 40; one at 43
    // is shown and sets it to 80, so the 3 ms delay does not add up. After a pause, a frame at 200
    // sets it to 240, without a burst to catch up.
    const double period = 1000.0 / fps;
    // A negative next_ means that no schedule exists yet, so the first frame is due at once.
    if (next_ >= 0 && now < next_)
        return false;
    // On schedule, or a period from now after a pause.
    next_ = next_ >= 0 && now - next_ < period ? next_ + period : now + period;
    return true;
}

bool PvDisplayThread::due() {
    const double now = static_cast<double>(platform::clock::now_ms());
    // Asking uses up the slot, as the pacer moves its schedule on when it says yes; ask once per
    // frame.
    std::lock_guard lock(stats_mutex_);
    return pacer_.due(now, target_fps_);
}

void PvDisplayThread::count_shown() {
    const std::uint64_t now = platform::clock::now_ms();
    std::lock_guard lock(stats_mutex_);
    ++window_shown_;
    work_->last_shown_ms = now;
    // The window closes only when an image is shown, so it can be longer than a second, and the
    // count is divided by its true length: 45 images in 1500 ms give 30.
    if (now - window_start_ms_ >= 1000) {
        fps_ = static_cast<double>(window_shown_) * 1000.0 /
               static_cast<double>(now - window_start_ms_);
        window_shown_ = 0;
        window_start_ms_ = now;
    }
}

void PvDisplayThread::keep_latest(PvBuffer* buffer) {
    {
        // Takes over the buffer and hands it back to the pipeline once on each path. This first
        // look at lent_ saves a copy that would be thrown away.
        std::lock_guard lock(latest_mutex_);
        if (lent_) { // the caller's copy stays as it is
            pipeline_->ReleaseBuffer(buffer);
            return;
        }
    }
    // Copied outside the lock: only this thread touches the spare.
    PvBuffer& spare = work_->copies[work_->spare];
    // The pipeline gets its buffer back as soon as the copy is made, whether or not that worked;
    // on failure the previous latest_ stays.
    const bool copied = spare.CopyFrom(*buffer).IsOK();
    pipeline_->ReleaseBuffer(buffer);
    if (!copied)
        return;
    std::lock_guard lock(latest_mutex_);
    // A caller may have borrowed the latest copy while the lock was free. The new copy is then
    // dropped, and the spare index stays where it was.
    if (lent_)
        return;
    latest_ = &spare;
    // Publishing and flipping happen under one lock, so the copy just handed out is not the next
    // one written to.
    work_->spare ^= 1;
}

PvResult PvDisplayThread::RetrieveLatestBuffer(PvBuffer** buffer) {
    if (buffer == nullptr)
        return PvResult::Code::INVALID_PARAMETER;
    std::lock_guard lock(latest_mutex_);
    *buffer = latest_;
    if (latest_ == nullptr)
        return {PvResult::Code::NOT_FOUND, "no buffer was shown yet"};
    // The copy stays unchanged until ReleaseLatestBuffer(), and newer frames are not kept
    // meanwhile. This is a flag and not a count: one release ends the loan for all who retrieved
    // it.
    lent_ = true;
    return {};
}

void PvDisplayThread::ReleaseLatestBuffer() {
    std::lock_guard lock(latest_mutex_);
    lent_ = false;
}

void PvDisplayThread::handle(PvBuffer* b, const PvResult& op) {
    PrepareBuffer(b);
    if (log_all_ || (log_errors_ && !op.IsOK())) {
        std::string line =
            "Buffer " + std::to_string(b->GetBlockID()) + ": " + op.GetCodeString().str();
        if (!op.IsOK())
            line += " (" + op.GetDescription().str() + ")";
        LogText(line);
    }
    if (log_chunks_)
        LogText("Buffer " + std::to_string(b->GetBlockID()) + ": no chunk data");
    bool shown = false;
    // The result is tested first, so that a rejected frame does not use up a display slot. While
    // weaving, each field takes one: a target of 30 shows at most 15 woven images per second.
    if ((op.IsOK() || keep_partial_) && due()) {
        if (PvBuffer* show = work_->prepare(b, tap_geometry_, deinterlacing_)) {
            // The partial-image text stays up until a complete image is shown; overlay_shown_
            // makes the clearing call happen once and not for each good frame.
            if (!op.IsOK()) {
                SetOverlayText("Partial image: " + std::to_string(b->GetMissingPacketCount()) +
                               " packets missing");
                overlay_shown_ = true;
            } else if (overlay_shown_) {
                SetOverlayText("");
                overlay_shown_ = false;
            }
            ShowBuffer(show);
            count_shown();
            shown = true;
        }
    }
    // Runs before either release below, since after that the buffer belongs to the pipeline again.
    FinishBuffer(b);
    // What is kept for the caller is the retrieved buffer, not the tap-sorted or woven image that
    // was shown.
    if (shown)
        keep_latest(b);
    else
        pipeline_->ReleaseBuffer(b);
}

void PvDisplayThread::run() {
    // Nothing here polls: a stopped pipeline is waited on until it starts, a started one until a
    // frame comes or it stops; Stop() ends either wait.
    const std::function<bool()> stopped = [this] { return stop_.load(); };
    // Ends a retrieval when the pipeline stops as well, so that the loop goes back to waiting for
    // a start.
    const std::function<bool()> idle = [this] { return stop_ || !pipeline_->IsStarted(); };
    while (!stop_) {
        if (!pipeline_->wait_started(stopped))
            break;
        PvBuffer* b = nullptr;
        PvResult op;
        // r tells whether a buffer came, op how its transfer went: a partial image arrives with r
        // OK and op failed. A time-out or a state error loops straight back; other failures pause
        // first, so the loop does not spin.
        const PvResult r = pipeline_->retrieve(&b, kRetrieveTimeoutMs, &op, idle);
        if (r.IsOK() && b != nullptr)
            handle(b, op);
        else if (r.GetCode() != PvResult::Code::TIMEOUT &&
                 r.GetCode() != PvResult::Code::STATE_ERROR)
            pipeline_->pause(kClosedRetryMs, stopped); // closed stream: look again shortly
    }
    {
        // An unlent copy is withdrawn at the end of the run, but a borrowed one stays valid for
        // its holder.
        std::lock_guard lock(latest_mutex_);
        if (!lent_)
            latest_ = nullptr;
    }
    // Cleared last, so a Start() that sees false has only a finishing thread to join.
    running_ = false;
}

PvResult PvDisplayThread::Save(PvPropertyList& list) const {
    // Load() accepts exactly these two texts for a flag, and the keys in both methods must match.
    // Tap geometry and priority are not among the stored options.
    auto flag = [&](const char* key, bool on) { list.Add({key, on ? "1" : "0"}); };
    flag("BufferLogErrorEnabled", log_errors_);
    flag("BufferLogAllEnabled", log_all_);
    flag("ChunkLogEnabled", log_chunks_);
    flag("VSyncEnabled", vsync_);
    list.Add({"Deinterlacing", std::to_string(deinterlacing_)});
    list.Add({"TargetFPS", std::to_string(target_fps_)});
    flag("KeepPartialImages", keep_partial_);
    flag("DisplayChunkData", display_chunks_);
    return {};
}

PvResult PvDisplayThread::Load(const PvPropertyList& list) {
    // A missing key keeps the current value. A bad one is skipped and remembered while the rest is
    // still applied, so a failed result does not mean that nothing changed.
    bool bad = false;
    auto flag = [&](const char* key, std::atomic<bool>& field) {
        if (const PvProperty* p = list.GetProperty(key)) {
            if (p->GetValue() == "1" || p->GetValue() == "0")
                field = p->GetValue() == "1";
            else
                bad = true;
        }
    };
    auto number = [&](const char* key, auto&& set) {
        if (const PvProperty* p = list.GetProperty(key)) {
            char* end = nullptr;
            const unsigned long v = std::strtoul(p->GetValue().GetAscii(), &end, 10);
            // Refuses empty text, trailing characters as in "30fps", and values over 32 bits where
            // long is wider. "-1" wraps to a huge number and fails here or in the setter.
            if (end == p->GetValue().GetAscii() || *end != '\0' || v > 0xFFFFFFFFul ||
                !set(static_cast<std::uint32_t>(v)).IsOK())
                bad = true;
        }
    };
    flag("BufferLogErrorEnabled", log_errors_);
    flag("BufferLogAllEnabled", log_all_);
    flag("ChunkLogEnabled", log_chunks_);
    flag("VSyncEnabled", vsync_);
    // Goes through the setters so that their limits hold for files too: a mode of 5 or a rate of
    // 1001 counts as bad.
    number("Deinterlacing", [this](std::uint32_t v) { return SetDeinterlacing(v); });
    number("TargetFPS", [this](std::uint32_t v) { return SetTargetFPS(v); });
    flag("KeepPartialImages", keep_partial_);
    flag("DisplayChunkData", display_chunks_);
    return bad ? PvResult(PvResult::Code::INVALID_DATA, "some display options were out of range")
               : PvResult();
}
