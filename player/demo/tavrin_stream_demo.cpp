// tavrin_stream_demo [--out DIR]: the stream player's working parts on a simulated "KR7" camera in
// a private network namespace. The camera sends Kroval-coded lines of a 2048-pixel window binned
// by 2; the player connects as controller and data receiver with the automatic unicast
// destination, and plays three times 60 buffers, saving one out of 10 as BMP, raw and TIFF. Every
// decoded frame is compared with the ramp the camera coded. DIR may hold an earlier run's files:
// they stay, and only this run's count. Errors the player logs (a failed save names the file and
// the reason) go to stderr.
// Exits 0 when every frame decoded exactly and every image was saved, 77 without a private
// network, 1 otherwise.
#include "demo_environment.h"
#include "gigevision/coded_camera.h"
#include "platform/clock.h"
#include "tavrin/device.h"
#include "tavrin/display_thread.h"
#include "tavrin/stream.h"
#include "vazi/display_wnd.h"
#include "vazi/logger.h"

#include <QApplication>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

namespace fs = std::filesystem;
using simulators::gigevision::CodedCamera;
using namespace tavrin;

namespace {

constexpr int kBuffersPerPlay = 60;
constexpr int kImages = 18; // one out of 10 of 60 buffers, in three formats

class Controller : public IPlayerController {
public:
    void PostNotification(std::uint32_t, std::intptr_t, std::intptr_t) override {}
    void SendNotification(std::uint32_t, std::intptr_t, std::intptr_t) override {}
    void DeliverNotification(std::uint32_t, std::intptr_t, std::intptr_t) override {}
    IProgress* CreateProgressDlg() override { return nullptr; }
    void StartStatusTimer() override {}
    void StopStatusTimer() override {}
};

class Player : public IPlayer {
public:
    PvGenParameterArray* GetDeviceParameters() override {
        return device != nullptr && device->IsConnected() ? device->GetParameters() : nullptr;
    }
    bool HasKroval() const override { return display->GetDecodeSettings().hasKroval; }
    bool HasTessoval() const override { return display->GetDecodeSettings().hasTessoval; }
    ICheckBox* KrovalCheckBox() override { return nullptr; }
    ICheckBox* TessovalCheckBox() override { return nullptr; }
    Device* device = nullptr;
    DisplayThread* display = nullptr;
};

// The display thread with a check of every decoded frame against the camera's ramp. A Play
// lasts 60 buffers of the ones its format saves (shown ones for BMP, all for raw and TIFF);
// saving stops after the 60th.
class CheckedDisplayThread : public DisplayThread {
public:
    using DisplayThread::DisplayThread;
    void PrepareBuffer(PvBuffer* buffer) override {
        DisplayThread::PrepareBuffer(buffer);
        // Blocks with lost packets are not the camera's frames: they are not compared.
        if (buffer == nullptr || counted_ >= kBuffersPerPlay ||
            !buffer->GetOperationResult().IsOK())
            return;
        const PvImage* image = buffer->GetImage();
        if (!image->IsAttached()) {
            ++undecoded;
            return;
        }
        const auto ramp =
            CodedCamera::Ramp(image->GetWidth(), image->GetHeight(), buffer->GetBlockID());
        if (std::equal(ramp.begin(), ramp.end(), image->GetDataPointer()))
            ++exact;
        else
            ++wrong;
        width = image->GetWidth();
        height = image->GetHeight();
    }
    void ShowBuffer(PvBuffer* buffer) override {
        DisplayThread::ShowBuffer(buffer);
        if (buffer != nullptr && count_shown_)
            Count();
    }
    void FinishBuffer(PvBuffer* buffer) override {
        DisplayThread::FinishBuffer(buffer);
        if (buffer == nullptr)
            return;
        ++total_;
        if (!count_shown_)
            Count();
    }
    // Buffers through every hook since the start.
    int Total() const { return total_; }
    void NewPlay(bool count_shown) {
        count_shown_ = count_shown;
        counted_ = 0;
    }
    int Counted() const { return counted_; }

    ImageSaving* saving = nullptr;
    std::atomic<int> exact{0}, wrong{0}, undecoded{0};
    std::atomic<std::uint32_t> width{0}, height{0};

private:
    void Count() {
        if (++counted_ >= kBuffersPerPlay)
            saving->SetEnabled(false);
    }
    std::atomic<int> counted_{0}, total_{0};
    std::atomic<bool> count_shown_{false};
};

// The player's error lines on stderr, so that a failed save names its file and reason.
class ErrorSink : public PvLogSink {
public:
    void Log(PvLogLevel level, const PvString&, const PvString&, const PvString& message) override {
        if (level >= PvLogLevelError)
            std::fprintf(stderr, "tavrin_stream_demo: %s\n", message.GetAscii());
    }
};

bool fail(const char* what, const PvResult& r = PvResult(PvResult::Code::GENERIC_ERROR)) {
    std::fprintf(stderr, "tavrin_stream_demo: %s failed: %s %s\n", what,
                 r.GetCodeString().GetAscii(), r.GetDescription().GetAscii());
    return false;
}

bool run(const fs::path& out, int& exact, int& saved) {
    simulators::gigevision::CodedCameraOptions options;
    options.window_w = 2048;
    options.binning = 2;
    options.enabled = true;
    CodedCamera camera(options);
    if (!camera.running())
        return fail("starting the camera");

    PvSystem system;
    system.SetDetectionTimeout(300);
    const PvDeviceInfo* info = nullptr;
    PvResult r = system.FindDevice(PvString(options.address), &info);
    if (!r.IsOK())
        return fail("finding the camera", r);

    Controller controller;
    LogBuffer log;
    ImageFiltering filtering;
    ImageSaving saving(&filtering);
    PvDisplayWnd window;
    WindowDisplaySink<PvDisplayWnd> sink(window);
    CheckedDisplayThread display(&sink, &filtering, &saving, &log);
    display.saving = &saving;
    display.SetTargetFPS(1000); // every buffer shown, so the BMP files see every one
    Player player;
    player.display = &display;
    display.SetPlayer(&player);
    Setup setup; // controller and data receiver, unicast automatic
    BufferOptions buffer_options;
    buffer_options.CopyFrom(BufferOptions::Defaults());

    // Connect as the player does.
    std::unique_ptr<Device> device(Device::Create(info, &controller, &log));
    std::uint16_t channel = setup.GetDefaultChannel();
    r = device->Connect(nullptr, setup, info, channel,
                        Device::DefaultCommunicationText(info->GetType()));
    if (!r.IsOK())
        return fail("connecting the device", r);
    device->SetPlayer(&player);
    player.device = device.get();
    std::unique_ptr<Stream> stream(Stream::Create(info, &controller));
    r = stream->Open(setup, info, channel);
    if (!r.IsOK())
        return fail("opening the stream", r);
    device->SetDeviceClass(info->GetClass());
    r = device->ApplyStreamDestination(setup, stream.get(), channel);
    if (!r.IsOK())
        return fail("setting the stream destination", r);
    device->CompleteConnect(stream->GetStream());
    PvGenParameterArray* params = device->GetParameters();
    display.DetectCodecs(params);
    // A camera that offers 8-bit Bayer formats is decoded as colour: let it send colour lines.
    if (display.GetDecodeSettings().colour)
        params->SetEnumValue("PixelFormat", PvString("BayerRG8"));
    // The Kroval switch as the main window's check box makes it: the parameter sink copies
    // "WidthInterface" to "Width".
    params->SetBooleanValue("Kroval_Enable", true);
    r = buffer_options.ApplyTo(*stream->GetPipeline());
    if (!r.IsOK())
        return fail("configuring the buffers", r);
    stream->Start(&display, &saving, &buffer_options, params);

    const std::int32_t formats[] = {FormatBMP, FormatRaw, FormatTIFF};
    for (const std::int32_t format : formats) {
        saving.SetSavePath(out.string());
        saving.SetFormat(format);
        saving.SetThrottleOption(ThrottleOneOutOf);
        saving.SetOneOutOf(10);
        saving.SetEnabled(true);
        display.NewPlay(format == FormatBMP);
        // Play: the pipeline at the payload size, decoding configured, statistics reset.
        std::int64_t payload = device->GetDevice()->GetPayloadSize();
        stream->ResetPipeline(payload > 0 ? static_cast<std::uint32_t>(payload)
                                          : buffer_options.GetDefaultBufferSize());
        r = device->StartAcquisition();
        if (!r.IsOK())
            return fail("starting acquisition", r);
        for (platform::clock::Deadline d(30000);
             display.Counted() < kBuffersPerPlay && !d.expired();)
            platform::clock::sleep_ms(5);
        device->StopAcquisitionIfApplicable();
        if (display.Counted() < kBuffersPerPlay)
            return fail("receiving 60 buffers");
        // The buffers still on their way go through before the next Play begins.
        for (platform::clock::Deadline d(5000); !d.expired();) {
            const int before = display.Total();
            platform::clock::sleep_ms(100);
            if (display.Total() == before)
                break;
        }
        saved += static_cast<int>(saving.GetSavedCount());
        if (format == FormatBMP)
            std::printf("decoded: %u x %u\n", display.width.load(), display.height.load());
    }
    stream->Close();
    device->Disconnect();
    exact = display.exact;
    if (display.wrong != 0 || display.undecoded != 0) {
        std::fprintf(stderr, "tavrin_stream_demo: %d frames decoded wrongly, %d not decoded\n",
                     display.wrong.load(), display.undecoded.load());
        return false;
    }
    return true;
}

// The regular files in `dir`: an earlier run's files are not this run's.
std::set<fs::path> RegularFiles(const fs::path& dir) {
    std::set<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (entry.is_regular_file(ec))
            files.insert(entry.path().filename());
    return files;
}

} // namespace

int main(int argc, char** argv) {
    fs::path out;
    const int early = tavrin_demo::Start("tavrin_stream_demo", argc, argv, out);
    if (early >= 0)
        return early;
    QApplication app(argc, argv);
    const bool own_dir = out.empty();
    if (own_dir)
        out = fs::temp_directory_path() / ("tavrin_stream_demo_" + std::to_string(::getpid()));
    if (!tavrin_demo::MakeOutFolder("tavrin_stream_demo", out))
        return 1;
    const std::set<fs::path> before = RegularFiles(out);

    ErrorSink sink;
    PvLogger::RegisterSink(&sink);
    int exact = 0, saved = 0;
    bool ok = run(out, exact, saved);
    PvLogger::UnregisterSink(&sink);
    int files = 0;
    for (const fs::path& name : RegularFiles(out))
        files += before.count(name) == 0;
    std::error_code ec;
    if (own_dir)
        fs::remove_all(out, ec);
    if (ok && (saved != kImages || files != kImages)) {
        std::fprintf(stderr, "tavrin_stream_demo: %d images saved and %d new files in %s, not %d\n",
                     saved, files, out.string().c_str(), kImages);
        ok = false;
    }
    if (ok && exact < 3 * kBuffersPerPlay) {
        std::fprintf(stderr, "tavrin_stream_demo: only %d frames decoded exactly, not %d\n", exact,
                     3 * kBuffersPerPlay);
        ok = false;
    }
    std::printf("tavrin_stream_demo: %d frames decoded exactly, %d images saved\n", exact, saved);
    std::fflush(stdout);
    return ok ? 0 : 1;
}
