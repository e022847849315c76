// The device serial port on the wire of the simulated 3D camera: what the host writes into the
// transmit ring goes as whole aligned 32-bit words that stay inside the ring, the bytes around the
// new ones sent as the ring held them (never padding), also where the stream wraps at the ring's
// end; and the camera head behind the port takes every byte once, in order.
#include "fixture.h"
#include "gige3d/camera3d.h"
#include "platform/clock.h"
#include "vazi/serial_port.h"

#include <chrono>
#include <thread>
#include <vector>

using namespace vazi_test;

namespace {

using simulators::gige3d::kSerialPortBase;
using simulators::gige3d::kSerialRingBytes;

TEST(SerialPortWire, WritesAreWholeAlignedWordsThatStayInsideTheRing) {
    if (!private_network())
        GTEST_SKIP() << "needs a private network namespace (root)";
    platform::clock::VirtualClockScope virtual_time;
    simulators::gige3d::Camera3D camera;
    ASSERT_TRUE(camera.running());
    PvResult r;
    DevicePtr device(PvDevice::CreateAndConnect(PvString("127.0.0.1"), &r));
    ASSERT_TRUE(device) << r.GetDescription().GetAscii();
    PvDeviceAdapter adapter(device.get());
    PvDeviceSerialPort port;
    constexpr std::uint32_t kRing = kSerialPortBase + 0x100, kSize = kSerialRingBytes;
    // A ring whose end falls inside a word cannot be written in whole words: no port there.
    camera.fake().write_register(kSerialPortBase, kSize - 2);
    EXPECT_EQ(port.Open(&adapter, PvDeviceSerial0).GetCode(), PvResult::Code::NOT_SUPPORTED);
    camera.fake().write_register(kSerialPortBase, kSize);
    ASSERT_TRUE(port.Open(&adapter, PvDeviceSerial0).IsOK());
    sim::GvcpCapture capture;
    ASSERT_TRUE(capture.ok()) << "no packet socket on the loopback interface";

    std::vector<std::uint8_t> shadow(kSize); // the transmit ring as the device holds it
    camera.fake().read_memory(kRing, shadow.data(), kSize);

    // Writes of odd and even lengths at every alignment, twice round the ring and more.
    struct Span {
        std::uint32_t offset, length;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Span> spans;
    std::vector<std::uint8_t> sent;
    const std::uint32_t lengths[] = {1, 2, 3, 5, 7, 11, 13, 6};
    for (std::uint32_t k = 0; sent.size() < 2 * kSize + 50; ++k) {
        const std::uint32_t n = lengths[k % std::size(lengths)];
        std::vector<std::uint8_t> bytes(n);
        for (std::uint32_t i = 0; i < n; ++i)
            bytes[i] = static_cast<std::uint8_t>(0x40 + (sent.size() + i) * 7);
        const auto position = static_cast<std::uint32_t>(sent.size());
        std::uint32_t written = 0;
        ASSERT_TRUE(port.Write(bytes.data(), n, written).IsOK()) << "write " << k;
        ASSERT_EQ(written, n);
        const std::uint32_t start = position % kSize, first = std::min(n, kSize - start);
        spans.push_back({start, first, {bytes.begin(), bytes.begin() + first}});
        if (first < n)
            spans.push_back({0, n - first, {bytes.begin() + first, bytes.end()}});
        sent.insert(sent.end(), bytes.begin(), bytes.end());
    }

    const std::vector<sim::GvcpCapture::MemoryWrite> writes = capture.memory_writes();
    ASSERT_EQ(writes.size(), spans.size()) << "one memory write per piece of the stream";
    for (std::size_t k = 0; k < spans.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "piece " << k << " at " << spans[k].offset << ", "
                                        << spans[k].length << " bytes");
        const Span& s = spans[k];
        const std::uint32_t low = s.offset & ~3u, high = (s.offset + s.length + 3) & ~3u;
        EXPECT_EQ(writes[k].address, kRing + low);
        ASSERT_EQ(writes[k].data.size(), high - low);
        ASSERT_LE(high, kSize) << "past the ring's end";
        std::vector<std::uint8_t> expected(shadow.begin() + low, shadow.begin() + high);
        std::copy(s.bytes.begin(), s.bytes.end(), expected.begin() + (s.offset - low));
        EXPECT_EQ(writes[k].data, expected) << "the bytes around the new ones, as they were";
        std::copy(s.bytes.begin(), s.bytes.end(), shadow.begin() + s.offset);
    }

    // The head takes the stream whole, in order (the ring is served on the camera's own thread).
    std::vector<std::uint8_t> taken;
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         taken.size() < sent.size() && std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(std::chrono::milliseconds(2))) {
        taken.clear();
        camera.with_serial([&](simulators::ecam::ECamera& head) {
            for (const auto& e : head.log())
                if (e.to_camera)
                    taken.push_back(e.byte);
        });
    }
    EXPECT_EQ(taken, sent);
    EXPECT_TRUE(port.Close().IsOK());
}

} // namespace
