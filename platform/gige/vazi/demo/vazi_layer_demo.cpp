// vazi_layer_demo [--out DIR]: the vAZI layer end to end in a private network namespace, on
// simulated devices: a stream in each destination, action commands, a device file both ways,
// serial echoes and image files of a received frame (frame.bmp, frame.bin, frame.tiff in DIR).
// Exits 0 when every check holds, 77 without a private network (made as root, or inside a user
// namespace of its own as a normal user), 1 otherwise, naming each failed check and its cause.
#include "gige3d/camera3d.h"
#include "platform/command_line.h"
#include "platform/gige/action_responder.h"
#include "platform/gige/fake_camera.h"
#include "platform/private_network.h"
#include "platform/tiff_messages.h"
#include "vazi/action_command.h"
#include "vazi/buffer_writer.h"
#include "vazi/gen_file.h"
#include "vazi/pipeline.h"
#include "vazi/serial_port.h"
#include "vazi/simulated_device.h"

#include <FreeImage.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
namespace sim = platform::gige::testing;

namespace {

// At one byte a pixel a frame is 64 * 48 = 3072 bytes, the figure used for the pipeline's buffers,
// the byte comparisons and the size of frame.bin.
constexpr std::uint32_t kWidth = 64, kHeight = 48;
constexpr int kFrames = 5;

// Plain ints, changed only in check(). The second receiver thread in streams() calls
// good_frames(), which leaves them alone, so check() stays on the main thread.
int g_checks = 0, g_failures = 0;

// Hands `ok` back so that a caller can use it to guard the steps that depend on it. A failure is
// recorded and the run goes on to the next part.
bool check(bool ok, const std::string& what) {
    ++g_checks;
    if (!ok) {
        ++g_failures;
        std::fprintf(stderr, "vazi_layer_demo: %s failed\n", what.c_str());
    }
    return ok;
}

// A file the demo could not write: named with the writer's reason.
bool stored(const PvResult& r, const fs::path& path) {
    // A write that succeeds is not counted as a check, so only failed writes add to the totals.
    if (r.IsOK())
        return true;
    return check(false, "writing " + path.string() + " (" + r.GetDescription().str() + ")");
}

// The camera's fill and the receiver's comparison both use this, so they must agree on the block
// number. The result is cut to 8 bits: byte 100 of block 20 is 700 + 260 = 960, kept as 192. From
// one block to the next each byte moves by 13, so a frame left over from an earlier block does not
// match.
std::uint8_t pattern(std::size_t i, std::uint64_t block) {
    return static_cast<std::uint8_t>(i * 7 + block * 13);
}

struct DeviceFree {
    void operator()(PvDevice* d) const { PvDevice::Free(d); }
};
using DevicePtr = std::unique_ptr<PvDevice, DeviceFree>;

// Returns null when the connection fails, so callers test the pointer before they use it.
// Destroying the pointer frees the device.
DevicePtr controller() {
    PvResult r;
    DevicePtr d(PvDevice::CreateAndConnect(PvString("127.0.0.1"), &r));
    if (d)
        d->GetParameters()->SetIntegerValue("AcquisitionFramePeriod", 50000);
    return d;
}

// Complete frames received whose every byte is the camera's; the last one is kept in `keep`.
int good_frames(PvStream& stream, PvBuffer* keep = nullptr) {
    PvPipeline pipeline(&stream);
    pipeline.SetBufferCount(4);
    pipeline.SetBufferSize(kWidth * kHeight);
    // No frames counts as a failed stream, since report_stream() wants exactly kFrames.
    if (!pipeline.Start().IsOK())
        return 0;
    int good = 0;
    // Up to 20 tries for 5 good frames: an incomplete or differing frame costs a try but does not
    // fail the stream by itself.
    for (int tries = 0; good < kFrames && tries < 4 * kFrames; ++tries) {
        PvBuffer* b = nullptr;
        PvResult op;
        // The returned result tells whether a buffer was handed over, `op` how its block arrived.
        // Without a buffer there is nothing to release, so the loop ends here.
        if (!pipeline.RetrieveNextBuffer(&b, 5000, &op).IsOK())
            break;
        // The size is compared first, so the byte loop runs only over a full frame; it stops at
        // the first byte that differs.
        bool same = op.IsOK() && b->GetAcquiredSize() == kWidth * kHeight;
        for (std::size_t i = 0; same && i < kWidth * kHeight; ++i)
            same = b->GetDataPointer()[i] == pattern(i, b->GetBlockID());
        // The pixels are copied because the buffer goes back to the pipeline below. Alloc comes
        // first to give `keep` room for them, and each later good frame overwrites the one before.
        if (same && keep != nullptr) {
            keep->GetImage()->Alloc(kWidth, kHeight, b->GetImage()->GetPixelType());
            std::memcpy(keep->GetDataPointer(), b->GetDataPointer(), kWidth * kHeight);
        }
        good += same ? 1 : 0;
        // Good or bad, a retrieved buffer is given back; the pipeline has only four to receive
        // into.
        pipeline.ReleaseBuffer(b);
    }
    pipeline.Stop();
    return good;
}

void report_stream(const char* role, int frames, const char* more = "") {
    if (check(frames == kFrames, std::string("stream ") + role))
        std::printf("stream %s: %d frames, bytes match%s\n", role, frames, more);
}

// One fake camera serves four blocks, one for each way of receiving. Each has its own scope so
// that its controlling connection and its streams are gone before the next block connects. `frame`
// is filled by the first block alone and stays as it was if no good frame arrives there.
void streams(PvBuffer& frame) {
    sim::FakeGigeCamera camera;
    check(camera.running(), "fake camera");
    camera.set_frame_size(kWidth, kHeight);
    // Set before any acquisition starts, so that the frames carry the bytes good_frames() works
    // out from the block ID.
    camera.set_fill([](sim::FakeFrame& f) {
        for (std::size_t i = 0; i < f.size; ++i)
            f.data[i] = pattern(i, f.frame_id);
    });
    {
        DevicePtr d = controller();
        PvResult r;
        std::unique_ptr<PvStream, void (*)(PvStream*)> s(
            PvStream::CreateAndOpen(PvString("127.0.0.1"), &r), PvStream::Free);
        if (check(d && s, "unicast-auto open")) {
            d->GetParameters()->ExecuteCommand("AcquisitionStart");
            report_stream("unicast-auto", good_frames(*s, &frame));
            d->GetParameters()->ExecuteCommand("AcquisitionStop");
        }
    }
    {
        DevicePtr d = controller();
        PvStreamGEV s;
        // Casting a null pointer is harmless here: the condition below tests `d` before it reaches
        // `gev`. The stream is opened before the destination is set, because the address and port
        // are asked of the open stream.
        auto* gev = static_cast<PvDeviceGEV*>(d.get());
        if (check(d && s.Open("127.0.0.1", 50111).IsOK() &&
                      gev->SetStreamDestination(s.GetLocalIPAddress(), s.GetLocalPort()).IsOK(),
                  "unicast-port open")) {
            d->GetParameters()->ExecuteCommand("AcquisitionStart");
            report_stream("unicast-port", good_frames(s));
            d->GetParameters()->ExecuteCommand("AcquisitionStop");
        }
    }
    {
        PvStreamGEV s; // opened while nobody controls the camera
        const bool opened = s.Open("127.0.0.1").IsOK();
        // Connecting after the stream is open is the point of this block. Open() was given no
        // port, so the camera is told the one the stream reports.
        DevicePtr d = controller();
        auto* gev = static_cast<PvDeviceGEV*>(d.get());
        if (check(opened && d && gev->SetStreamDestination("127.0.0.1", s.GetLocalPort()).IsOK(),
                  "receive-only open")) {
            d->GetParameters()->ExecuteCommand("AcquisitionStart");
            report_stream("receive-only", good_frames(s));
            d->GetParameters()->ExecuteCommand("AcquisitionStop");
        }
    }
    {
        DevicePtr d = controller();
        PvStreamGEV a, b;
        auto* gev = static_cast<PvDeviceGEV*>(d.get());
        // Both receivers join the same group and port, and the camera is pointed at the group
        // once.
        if (check(d && a.Open("127.0.0.1", "239.255.10.1", 50300).IsOK() &&
                      b.Open("127.0.0.1", "239.255.10.1", 50300).IsOK() &&
                      gev->SetStreamDestination("239.255.10.1", 50300).IsOK(),
                  "multicast open")) {
            d->GetParameters()->ExecuteCommand("AcquisitionStart");
            int second = 0;
            // Each receiver runs its own pipeline, at the same time as the other, on one
            // acquisition. `second` is written by the thread and read only after join().
            std::thread other([&] { second = good_frames(b); });
            const int first = good_frames(a);
            other.join();
            // Both must reach kFrames: 5 and 4 are reported as 0, which fails the check.
            report_stream("multicast", first == kFrames && second == kFrames ? kFrames : 0,
                          " on 2 receivers");
            d->GetParameters()->ExecuteCommand("AcquisitionStop");
        }
    }
}

// Both responders share the command's device and group keys, and their masks 0x1 and 0x3 each have
// a bit in common with the command's 0x1, so two acknowledgements are expected.
void actions() {
    platform::gige::simulated::ActionResponder one("127.0.0.11", 0x10, 0x20, 0x1),
        two("127.0.0.12", 0x10, 0x20, 0x3);
    PvActionCommand command;
    command.SetDeviceKey(0x10);
    command.SetGroupKey(0x20);
    command.SetGroupMask(0x1);
    const bool sent = command.Send(2000, 2).IsOK();
    PvActionAckStatus status = PvActionAckStatusUnknown;
    const bool ok = sent && command.GetAcknowledgementCount() == 2 &&
                    command.GetAcknowledgementStatus(1, status).IsOK() &&
                    status == PvActionAckStatusOK;
    if (check(ok, "action command"))
        std::printf("action: %u acknowledgements\n", command.GetAcknowledgementCount());
}

void files(const fs::path& dir) {
    std::vector<std::uint8_t> bytes(4096);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = pattern(i, 3);
    vazi::simulated::FileSystem device({{"UserData", {}, true, true}}, 512);
    PvGenFile file;
    const fs::path copy = dir / "userdata.bin";
    // The file is closed after writing and opened again for reading. The chain stops at the first
    // step that fails, and the read back is then skipped.
    bool ok = file.Open(device.parameters(), "UserData", PvGenFileModeWrite).IsOK() &&
              file.Write(bytes).IsOK() && file.Close().IsOK() &&
              file.Open(device.parameters(), "UserData", PvGenFileModeRead).IsOK();
    if (ok) {
        const PvResult read = file.ReadTo(copy.string());
        file.Close();
        // A failed local write is recorded here with its reason and once more by the "device file"
        // check below, so it adds two failures.
        ok = stored(read, copy);
    }
    std::ifstream in(copy, std::ios::binary);
    ok = ok && std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}) == bytes;
    if (check(ok, "device file"))
        std::printf("file: %zu bytes up and down\n", bytes.size());
}

struct EchoCount : PvDeviceSerialPortEchoSink {
    int tx = 0, rx = 0;
    void OnSerialTransmit(const PvString&, std::uint32_t, const std::uint8_t*,
                          std::uint32_t) override {
        ++tx;
    }
    void OnSerialReceive(const PvString&, std::uint32_t, const std::uint8_t*, std::uint32_t n,
                         std::uint64_t) override {
        // A receive call that brings no bytes is not counted.
        rx += n > 0 ? 1 : 0;
    }
};

void serial() {
    simulators::gige3d::Camera3D camera;
    PvResult r;
    DevicePtr d(PvDevice::CreateAndConnect(PvString("127.0.0.1"), &r));
    EchoCount echo;
    // The sink is a local object, so it has to be unregistered before this function returns. That
    // happens after the inner block, when the port and adapter are already destroyed.
    PvDeviceSerialPort::RegisterEchoSink(&echo);
    bool ok = false;
    if (d) {
        PvDeviceAdapter adapter(d.get());
        PvDeviceSerialPort port;
        const std::uint8_t hello = 0x01;
        std::uint8_t answer = 0;
        std::uint32_t n = 0;
        // The single byte 0x01 must be answered with 'E'. One write and one read should give the
        // one Tx and one Rx echo checked below.
        ok = port.Open(&adapter, PvDeviceSerial0).IsOK() && port.Write(&hello, 1, n).IsOK() &&
             port.Read(&answer, 1, n, 5000).IsOK() && answer == 'E';
    }
    PvDeviceSerialPort::UnregisterEchoSink(&echo);
    if (check(ok && echo.tx == 1 && echo.rx == 1, "serial echo"))
        std::printf("serial: %d Tx, %d Rx echoes\n", echo.tx, echo.rx);
}

bool bitmap_matches(FREE_IMAGE_FORMAT fif, const fs::path& path, const PvBuffer& frame) {
    FIBITMAP* b = FreeImage_Load(fif, path.string().c_str(), 0);
    if (b == nullptr)
        return false;
    bool same = FreeImage_GetWidth(b) == kWidth && FreeImage_GetHeight(b) == kHeight;
    // Bytes from one pixel to the next: 1 at 8 bits, 3 at 24. Only the first byte of each pixel is
    // compared with the grey value.
    const unsigned step = FreeImage_GetBPP(b) / 8;
    for (std::uint32_t y = 0; same && y < kHeight; ++y) {
        const BYTE* line = FreeImage_GetScanLine(b, static_cast<int>(kHeight - 1 - y));
        for (std::uint32_t x = 0; same && x < kWidth; ++x)
            same = line[x * step] == frame.GetDataPointer()[y * kWidth + x];
    }
    FreeImage_Unload(b);
    return same;
}

void images(const PvBuffer& frame, const fs::path& dir) {
    // Reading frame.tiff back would print libtiff's lookups of every tag the file lacks.
    platform::quiet_tiff_tag_lookups();
    PvBufferWriter writer;
    const fs::path bmp = dir / "frame.bmp", bin = dir / "frame.bin", tiff = dir / "frame.tiff";
    // The first write that fails ends the function, with the failure already recorded by stored().
    if (!stored(writer.Store(&frame, bmp.string(), PvBufferFormatBMP), bmp) ||
        !stored(writer.Store(&frame, bin.string(), PvBufferFormatRaw), bin) ||
        !stored(writer.Store(&frame, tiff.string(), PvBufferFormatTIFF), tiff))
        return;
    std::ifstream raw(bin, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(raw), {}};
    // Sizes are compared before memcmp so that it stays within both buffers. A failed check skips
    // those after it, so the total number of checks can differ between runs.
    const bool ok = check(bytes.size() == kWidth * kHeight &&
                              std::memcmp(bytes.data(), frame.GetDataPointer(), bytes.size()) == 0,
                          "reading back " + bin.string()) &&
                    check(bitmap_matches(FIF_BMP, bmp, frame), "reading back " + bmp.string()) &&
                    check(bitmap_matches(FIF_TIFF, tiff, frame), "reading back " + tiff.string());
    const PvImage& img = *frame.GetImage();
    if (ok)
        std::printf("image: %u %u %s\n", img.GetWidth(), img.GetHeight(),
                    PvImage::PixelTypeToString(img.GetPixelType()).GetAscii());
}

const char* const kUsage =
    "Usage: vazi_layer_demo [--out DIR]\n"
    "  The vAZI layer end to end on simulated devices in a private network namespace of its own\n"
    "  (as root, or in a user namespace of its own as a normal user): a stream in each\n"
    "  destination, action commands, a device file both ways, serial echoes and image files of\n"
    "  a received frame. --out DIR keeps the files (frame.bmp, frame.bin, frame.tiff,\n"
    "  userdata.bin) in DIR, which is made when missing.\n";

// Made when missing; false after a message naming the folder and the system's reason.
bool make_folder(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    // Catches a path that exists but is no folder when create_directories itself reported no
    // error.
    if (!ec && !fs::is_directory(dir, ec))
        ec = std::make_error_code(std::errc::not_a_directory);
    if (ec)
        std::fprintf(stderr, "vazi_layer_demo: cannot make the folder %s: %s\n",
                     dir.string().c_str(), ec.message().c_str());
    return !ec;
}

int run(fs::path out) {
    std::error_code ec;
    const bool own_dir = out.empty();
    // Without --out the files go to a temporary folder named after the process ID, so runs side by
    // side keep apart. Only that folder is removed at the end; one given by the user is kept.
    if (own_dir)
        out = fs::temp_directory_path() / ("vazi_layer_demo_" + std::to_string(::getpid()));
    if (!make_folder(out))
        return 1;

    actions(); // before the cameras, which take port 3956 for themselves
    files(out);
    PvBuffer frame;
    streams(frame);
    // With no good frame from streams() the image was never allocated at this width, so images()
    // is skipped.
    if (check(frame.GetImage()->GetWidth() == kWidth, "a received frame"))
        images(frame, out);
    serial();
    // The overload with an error code does not throw, so a folder that cannot be removed does not
    // change the outcome.
    if (own_dir)
        fs::remove_all(out, ec);
    if (g_failures != 0) {
        std::printf("vazi_layer_demo: %d of %d checks failed\n", g_failures, g_checks);
        return 1;
    }
    // demo_test expects this as the last line of standard output after a full run, so print
    // nothing after it.
    std::printf("vazi_layer_demo: %d checks ok\n", g_checks);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    vz_option options[] = {{"--out", nullptr, 1, nullptr}, {nullptr, nullptr, 0, nullptr}};
    // A value here means the program ends at once with that exit code; otherwise options[0].value
    // holds the folder, or null when --out was not given.
    if (const auto code =
            platform::parse_command_line(argc, argv, "vazi_layer_demo", kUsage, options, 0, 0))
        return *code;
    // Has to come before run(), whose devices use fixed loopback addresses and ports. demo_test
    // takes exit code 77 as a reason to skip.
    if (!platform::enter_private_network()) {
        std::fprintf(stderr, "vazi_layer_demo: %s\n", platform::private_network_problem().c_str());
        return 77;
    }
    try {
        return run(options[0].value ? fs::path(options[0].value) : fs::path());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vazi_layer_demo: %s\n", e.what());
        return 1;
    }
}
