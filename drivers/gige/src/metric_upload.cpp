// Uploading metric calibration data to a GigE 3D camera: register writes of the camera head's
// register link, carried over the device's serial port.
#include <algorithm>
#include <mutex>

#include "camera/framework.h"
#include "gige_frame_grabber.h"

namespace orv3d::core::driver {

namespace {

// One port for all driver objects, as long as the driver is loaded.
PvDeviceSerialPort g_serial_port;
std::mutex g_serial_mutex; // one upload at a time

constexpr uint16_t kMetricStartRegister = 2156;
constexpr uint16_t kMetricDataRegister = 2158;
constexpr int kBlockBytes = 30;
constexpr uint32_t kAnswerTimeoutMs = 5000;
constexpr uint32_t kEndAnswerTimeoutMs = 8000;
// Reads that return without a byte and without timing out are retried this often.
constexpr int kMaxEmptyReads = 100;

} // namespace

int GigEFrameGrabber::ReadAnswer(uint32_t timeout_ms) {
    for (int i = 0; i < kMaxEmptyReads; ++i) {
        uint8_t answer = 0;
        uint32_t received = 0;
        const PvResult r = g_serial_port.Read(&answer, 1, received, timeout_ms);
        if (r.IsOK() && received == 1)
            return answer;
        if (!r.IsOK())
            return -1; // time-out, or a port that fails
    }
    return -1;
}

int GigEFrameGrabber::WriteSerialBlock(uint16_t address, const uint8_t* bytes, int length) {
    if (length < 0 || length >= 32)
        return -1;
    uint8_t frame[5 + 31];
    frame[0] = static_cast<uint8_t>(0x60 | (length & 0x1F));
    frame[1] = static_cast<uint8_t>(address & 0xFF);
    frame[2] = static_cast<uint8_t>(address >> 8);
    std::copy_n(bytes, length, frame + 3);
    const uint16_t crc = crc16(0xFFFF, frame + 1, length + 2);
    frame[3 + length] = static_cast<uint8_t>(crc & 0xFF);
    frame[4 + length] = static_cast<uint8_t>(crc >> 8);
    uint32_t written = 0;
    g_serial_port.Write(frame, static_cast<uint32_t>(length + 5), written);
    switch (ReadAnswer(kAnswerTimeoutMs)) {
    case 0x06:
        return 0;
    case -1:
        return -1019;
    case 0x15:
        return -1023;
    case 0x16:
        return -1021;
    case 0x18:
        return -1016;
    case 0x50:
        return -999;
    default:
        return -1022;
    }
}

int GigEFrameGrabber::UploadMetricData(const void* data, int length) {
    if (length < 0 || (data == nullptr && length > 0) || device_ == nullptr)
        return -1;
    std::lock_guard upload(g_serial_mutex);
    PvDeviceAdapter adapter(device_.get());
    if (!g_serial_port.Open(&adapter, PvDeviceSerial0).IsOK())
        return -1;
    g_serial_port.SetRxBufferSize(1024);
    auto fail = [] {
        g_serial_port.Close();
        return -1;
    };
    const uint8_t start = 0x01, end = 0x02;
    uint32_t written = 0;
    if (!g_serial_port.Write(&start, 1, written).IsOK() || written != 1)
        return fail();
    if (ReadAnswer(kAnswerTimeoutMs) != 'E')
        return fail();
    const uint8_t zeros[2] = {0, 0};
    WriteSerialBlock(kMetricStartRegister, zeros, 2);
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (int offset = 0; offset < length; offset += kBlockBytes) {
        const int n = std::min(kBlockBytes, length - offset);
        if (WriteSerialBlock(kMetricDataRegister, bytes + offset, n) < 0)
            return fail();
    }
    if (!g_serial_port.Write(&end, 1, written).IsOK() || written != 1)
        return fail();
    uint8_t answer = 0;
    uint32_t received = 0;
    g_serial_port.Read(&answer, 1, received, kEndAnswerTimeoutMs); // its value does not matter
    return g_serial_port.Close().IsOK() ? 0 : -1;
}

} // namespace orv3d::core::driver
