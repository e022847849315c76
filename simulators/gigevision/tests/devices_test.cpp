// The simulated multi-source transmitter, zipped-description camera, frame grabber and Tessoval
// camera through the vAZI layer, and the set VZ_GEV_SIMULATED=1 offers.
#include "gigevision/coded_camera.h"
#include "gigevision/events.h"
#include "gigevision/frame_grabber.h"
#include "gigevision/multi_source.h"
#include "gigevision/offered.h"
#include "gigevision/tessoval_coder.h"
#include "gigevision/zipped_camera.h"
#include "platform/gige/testing.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>

#include "tessoval/vzTessoval.h"
#include "vazi/device.h"
#include "vazi/pipeline.h"
#include "vazi/serial_port.h"
#include "vazi/stream.h"

namespace {

namespace gv = simulators::gigevision;

// Initialised before gtest runs a test. A false result doesn't stop the program: SetUp turns it
// into a skip, with the reason, for each test of the fixture.
const bool g_private_network = platform::gige::testing::enter_private_network();

// Devices made by PvDevice::CreateAndConnect go back through PvDevice::Free, not delete. In the
// tests the pointer is declared after the simulator, so the device is released first, while the
// simulator still runs.
struct Free {
    void operator()(PvDevice* d) const { PvDevice::Free(d); }
};
using DevicePtr = std::unique_ptr<PvDevice, Free>;

// A failed connection is only recorded with EXPECT, since ASSERT can't be used in a function that
// returns a value. The caller gets null and must check it with ASSERT_TRUE before using the
// device.
DevicePtr Connect(const std::string& address) {
    PvResult r;
    DevicePtr d(PvDevice::CreateAndConnect(PvString(address.c_str()), &r));
    EXPECT_TRUE(d) << address << ": " << r.GetDescription().GetAscii();
    return d;
}

// Starts from -1, so a failed read that leaves the value alone isn't taken for 0, which is a valid
// source and channel number here.
std::int64_t Integer(PvDevice& d, const char* name) {
    std::int64_t v = -1;
    EXPECT_TRUE(d.GetParameters()->GetIntegerValue(name, v).IsOK()) << name;
    return v;
}

// The next buffer of a started pipeline, checked by `check` (data, size, block ID).
template <typename Check>
void NextBuffer(PvPipeline& pipeline, Check check) {
    PvBuffer* b = nullptr;
    PvResult op;
    // Two results are checked: the call's own says whether a buffer came within 5000 ms, and `op`
    // says how the acquisition into that buffer ended.
    ASSERT_TRUE(pipeline.RetrieveNextBuffer(&b, 5000, &op).IsOK());
    ASSERT_TRUE(op.IsOK());
    // An ASSERT that fails inside `check` returns from the lambda only, so the buffer still goes
    // back to the pipeline. The data pointer must not be kept past ReleaseBuffer.
    check(b->GetDataPointer(), b->GetAcquiredSize(), b->GetBlockID());
    pipeline.ReleaseBuffer(b);
}

class Devices : public ::testing::Test {
protected:
    // Skipping or failing here keeps the test body from running. The addresses are added again
    // before each test, so the helper has to accept one that is already present.
    void SetUp() override {
        if (!g_private_network)
            GTEST_SKIP() << platform::gige::testing::private_network_problem();
        for (const char* a : {"127.0.0.11", "127.0.0.12", "127.0.0.13", "127.0.0.14", "127.0.0.15"})
            ASSERT_TRUE(platform::gige::testing::add_loopback_address(a)) << a;
    }
};

TEST_F(Devices, MultiSourceTransmitterStreamsEachSourceOnItsChannel) {
    gv::MultiSourceOptions o;
    o.address = "127.0.0.11";
    o.width = 128;
    o.height = 8;
    gv::MultiSourceTransmitter sim(o);
    ASSERT_TRUE(sim.running());
    DevicePtr d = Connect(o.address);
    ASSERT_TRUE(d);
    PvGenParameterArray* p = d->GetParameters();
    PvString text;
    ASSERT_TRUE(p->GetEnumValue("GevDeviceClass", text).IsOK());
    EXPECT_EQ(text, "Transmitter");
    EXPECT_EQ(Integer(*d, "GevStreamChannelCount"), 2);
    std::uint32_t channels = 0;
    ASSERT_TRUE(dynamic_cast<PvDeviceGEV*>(d.get())->ReadRegister(0x0904, channels).IsOK());
    EXPECT_EQ(channels, 2u); // the bootstrap register agrees with the description
    // Source n must report channel n. The loop leaves source 1 selected, and SourceStreamChannel
    // is read through that selector.
    for (const std::int64_t source : {0, 1}) {
        ASSERT_TRUE(p->SetEnumValue("SourceSelector", source).IsOK());
        EXPECT_EQ(Integer(*d, "SourceStreamChannel"), source);
    }
    // Channel settings follow the channel selector.
    ASSERT_TRUE(p->SetIntegerValue("GevStreamChannelSelector", 1).IsOK());
    bool unconditional = false;
    ASSERT_TRUE(p->GetBooleanValue("GevSCCFGUnconditionalStreaming", unconditional).IsOK());
    EXPECT_TRUE(unconditional);
    ASSERT_TRUE(p->SetIntegerValue("GevSCPSPacketSize", 1200).IsOK());
    // 1200 was written while channel 1 was selected, so channel 0 must still show its own packet
    // size. One value shared by both channels would read 1200 here.
    ASSERT_TRUE(p->SetIntegerValue("GevStreamChannelSelector", 0).IsOK());
    EXPECT_NE(Integer(*d, "GevSCPSPacketSize"), 1200);

    // Source 1 on channel 1: the inverted ramp, started by the source-selected command.
    PvStreamGEV stream;
    // Host port 0 leaves the choice of port to the system. That is why the stream is opened before
    // SetStreamDestination, which passes on the address and port it really got.
    ASSERT_TRUE(stream.Open(o.address.c_str(), 0, 1, "127.0.0.1").IsOK());
    auto* gev = dynamic_cast<PvDeviceGEV*>(d.get());
    ASSERT_TRUE(
        gev->SetStreamDestination(stream.GetLocalIPAddress(), stream.GetLocalPort(), 1).IsOK());
    PvPipeline pipeline(&stream);
    pipeline.SetBufferCount(4);
    pipeline.SetBufferSize(static_cast<uint32_t>(d->GetPayloadSize()));
    // The pipeline runs before AcquisitionStart, so its four buffers are waiting when the first
    // block is sent.
    ASSERT_TRUE(pipeline.Start().IsOK());
    // AcquisitionStart acts on the selected source. With 1 selected, source 1 must be acquiring
    // and source 0 must stay idle.
    ASSERT_TRUE(p->SetEnumValue("SourceSelector", 1).IsOK());
    ASSERT_TRUE(p->ExecuteCommand("AcquisitionStart").IsOK());
    EXPECT_TRUE(sim.acquiring(1));
    EXPECT_FALSE(sim.acquiring(0));
    // The ramp depends on the block ID, so the expected picture is built from the ID of the buffer
    // received. Each byte is the complement: a ramp value of 10 must arrive as 245. The ASSERT
    // stops at the first wrong byte instead of reporting up to 1024 of them.
    auto inverted = [&](const uint8_t* data, uint32_t size, uint64_t block) {
        auto ramp = gv::CodedCamera::Ramp(128, 8, block);
        ASSERT_EQ(size, ramp.size());
        for (size_t i = 0; i < ramp.size(); ++i)
            ASSERT_EQ(data[i], 255 - ramp[i]) << i;
    };
    NextBuffer(pipeline, inverted);
    pipeline.Stop();
    // Unconditional streaming: the controller goes, the channel keeps sending.
    d.reset();
    // The count is read after the controller has gone, so blocks sent earlier don't help: if 10
    // were sent by then, the wait is for the 13th.
    EXPECT_TRUE(sim.wait_sent(1, sim.frames_sent(1) + 3, 5000));
    EXPECT_TRUE(sim.acquiring(1));
}

// Channel 1's blocks as they arrive on a socket of the test's own: each packet's source port, and
// the blocks that came whole (leader, every payload packet in order of ID, trailer) with data.
class ChannelSocket {
public:
    // The address is bound with port 0, so the kernel picks a free port and getsockname reads it
    // back. If either call fails, port_ stays 0, which the test checks before using it.
    ChannelSocket() {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~ChannelSocket() { close(fd_); }
    std::uint16_t port() const { return port_; }
    const std::set<std::uint16_t>& sources() const { return sources_; }

    // Reads packets until `count` whole blocks came (up to `timeout_ms`); their data by block ID.
    std::map<std::uint16_t, std::vector<std::uint8_t>> whole_blocks(size_t count, int timeout_ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (whole_.size() < count && std::chrono::steady_clock::now() < end) {
            // Waits 10 ms at most, so the deadline is still checked when no packet comes.
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0)
                continue;
            std::uint8_t d[2048];
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t n =
                recvfrom(fd_, d, sizeof d, 0, reinterpret_cast<sockaddr*>(&from), &length);
            // The stream header takes 8 bytes, and anything shorter can't be read as a packet.
            // This also catches recvfrom's -1.
            if (n < 8)
                continue;
            sources_.insert(ntohs(from.sin_port));
            // The header's numbers are big-endian: the block ID is in bytes 2 and 3, so 0x01 0x02
            // gives 258, and the packet ID is in the three bytes from 5. The low four bits of byte
            // 4 give the format: 1 leader, 2 trailer, 3 payload.
            const auto block = static_cast<std::uint16_t>(d[2] << 8 | d[3]);
            const std::uint8_t format = d[4] & 0x0F;
            const std::uint32_t id = static_cast<std::uint32_t>(d[5] << 16 | d[6] << 8 | d[7]);
            Partial& b = partial_[block];
            // A whole block with three payload packets counts 0 for the leader, 1 to 3 for the
            // payload and 4 for the trailer. If packet 2 is lost, packet 3 doesn't match and the
            // block is broken for good, even if 2 turns up later. A block joined midway or a
            // repeated packet breaks it as well.
            if (id != b.next_id) {
                b.broken = true; // a packet missing or out of order
                continue;
            }
            ++b.next_id;
            // A leader only moves next_id on. Payload is added without its 8 header bytes, and may
            // still be added to a broken block, but the trailer then doesn't let that block into
            // whole_.
            if (format == 3)
                b.data.insert(b.data.end(), d + 8, d + n);
            else if (format == 2 && !b.broken)
                whole_[block] = std::move(b.data);
        }
        return whole_;
    }

private:
    struct Partial {
        std::uint32_t next_id = 0;
        bool broken = false;
        std::vector<std::uint8_t> data;
    };
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::set<std::uint16_t> sources_;
    std::map<std::uint16_t, Partial> partial_;
    std::map<std::uint16_t, std::vector<std::uint8_t>> whole_;
};

// Both sources at once, each on its channel: every block of either comes whole, and channel 1's
// blocks all come from one source port.
TEST_F(Devices, MultiSourceTransmitterStreamsBothChannelsAtOnce) {
    gv::MultiSourceOptions o;
    o.address = "127.0.0.11";
    o.width = 256;
    o.height = 16; // three payload packets a block on channel 1
    gv::MultiSourceTransmitter sim(o);
    ASSERT_TRUE(sim.running());
    DevicePtr d = Connect(o.address);
    ASSERT_TRUE(d);
    auto* gev = dynamic_cast<PvDeviceGEV*>(d.get());
    PvGenParameterArray* p = d->GetParameters();

    PvStreamGEV stream;
    ASSERT_TRUE(stream.Open(o.address.c_str(), 0, 0, "127.0.0.1").IsOK());
    ASSERT_TRUE(
        gev->SetStreamDestination(stream.GetLocalIPAddress(), stream.GetLocalPort(), 0).IsOK());
    PvPipeline pipeline(&stream);
    pipeline.SetBufferCount(4);
    pipeline.SetBufferSize(static_cast<uint32_t>(d->GetPayloadSize()));
    ASSERT_TRUE(pipeline.Start().IsOK());
    // Channel 1 goes to a plain socket because the test needs each packet's source port. The
    // socket must be bound and set as destination before the sources start.
    ChannelSocket channel1;
    ASSERT_NE(channel1.port(), 0);
    ASSERT_TRUE(gev->SetStreamDestination("127.0.0.1", channel1.port(), 1).IsOK());
    for (const std::int64_t source : {0, 1}) {
        ASSERT_TRUE(p->SetEnumValue("SourceSelector", source).IsOK());
        ASSERT_TRUE(p->ExecuteCommand("AcquisitionStart").IsOK());
    }
    EXPECT_TRUE(sim.acquiring(0));
    EXPECT_TRUE(sim.acquiring(1));

    for (int i = 0; i < 5; ++i)
        NextBuffer(pipeline, [&](const uint8_t* data, uint32_t size, uint64_t block) {
            const auto ramp = gv::CodedCamera::Ramp(o.width, o.height, block);
            ASSERT_EQ(size, ramp.size());
            EXPECT_EQ(std::memcmp(data, ramp.data(), size), 0) << "block " << block;
        });
    // Packets that came during the loop above have been waiting in the socket's receive buffer. A
    // block that lost a packet there stays out of the map, and later blocks make up the count.
    const auto blocks = channel1.whole_blocks(5, 5000);
    ASSERT_GE(blocks.size(), 5u);
    for (const auto& [block, data] : blocks) {
        auto inverted = gv::CodedCamera::Ramp(o.width, o.height, block);
        for (uint8_t& v : inverted)
            v = static_cast<uint8_t>(255 - v);
        EXPECT_EQ(data, inverted) << "block " << block;
    }
    // Source ports are noted for each packet with a full header, so packets of broken blocks count
    // here too.
    EXPECT_EQ(channel1.sources().size(), 1u);
    for (const std::int64_t source : {0, 1}) {
        ASSERT_TRUE(p->SetEnumValue("SourceSelector", source).IsOK());
        EXPECT_TRUE(p->ExecuteCommand("AcquisitionStop").IsOK());
    }
    pipeline.Stop();
}

TEST_F(Devices, WithoutUnconditionalStreamingASourceStopsWithItsController) {
    gv::MultiSourceOptions o;
    o.address = "127.0.0.12";
    o.unconditional = false;
    gv::MultiSourceTransmitter sim(o);
    ASSERT_TRUE(sim.running());
    DevicePtr d = Connect(o.address);
    ASSERT_TRUE(d);
    ASSERT_TRUE(d->GetParameters()->SetEnumValue("SourceSelector", 1).IsOK());
    ASSERT_TRUE(d->GetParameters()->ExecuteCommand("AcquisitionStart").IsOK());
    ASSERT_TRUE(sim.acquiring(1));
    d.reset();
    // Waits for the state instead of reading it once, as the simulator may notice the lost
    // controller only after reset() has returned.
    EXPECT_TRUE(sim.wait_acquiring(1, false, 5000));
}

TEST_F(Devices, ZippedDescriptionLoadsAndDumpsAsStored) {
    gv::ZippedCameraOptions o;
    o.address = "127.0.0.13";
    gv::ZippedCamera sim(o);
    ASSERT_TRUE(sim.running());
    DevicePtr d = Connect(o.address);
    ASSERT_TRUE(d);
    // The core read its features out of the archive.
    EXPECT_GT(Integer(*d, "Width"), 0);
    PvString vendor;
    ASSERT_TRUE(d->GetParameters()->GetStringValue("DeviceVendorName", vendor).IsOK());
    EXPECT_EQ(vendor, o.vendor.c_str());
    PvString name;
    ASSERT_TRUE(d->GetDefaultGenICamXMLFilename(name).IsOK());
    EXPECT_EQ(name, o.archive_name.c_str());
    const auto path = std::filesystem::temp_directory_path() / "vz-gigevision-dump.zip";
    ASSERT_TRUE(d->DumpGenICamXML(path.c_str()).IsOK());
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<uint8_t> dumped((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
    // Removed before the comparison, so a mismatch doesn't leave the file behind.
    std::filesystem::remove(path);
    ASSERT_EQ(dumped, sim.archive());
    // The archive's one entry inflates to the description.
    ASSERT_GT(dumped.size(), 30u);
    // ZIP numbers are little-endian. The compressed data follow the name and the extra field: an
    // 11-byte name and no extra field put them at 30 + 11 + 0 = 41.
    const auto u16 = [&](size_t at) { return dumped[at] | dumped[at + 1] << 8; };
    const size_t data_at = 30 + u16(26) + u16(28);
    std::string xml(sim.xml().size(), '\0');
    z_stream z{};
    // Negative window bits select raw deflate, as ZIP entries hold it, without the zlib header and
    // checksum that a positive 15 would expect.
    ASSERT_EQ(inflateInit2(&z, -15), Z_OK);
    z.next_in = const_cast<Bytef*>(dumped.data() + data_at);
    // The input runs to the end of the archive, past the entry's data. Inflate stops at the end of
    // the deflate stream and leaves the rest unread.
    z.avail_in = static_cast<uInt>(dumped.size() - data_at);
    z.next_out = reinterpret_cast<Bytef*>(xml.data());
    z.avail_out = static_cast<uInt>(xml.size());
    // The output buffer is exactly as long as the description, so a longer entry can't reach
    // Z_STREAM_END. EXPECT lets inflateEnd run on failure too.
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    inflateEnd(&z);
    EXPECT_EQ(xml, sim.xml());
}

TEST_F(Devices, FrameGrabberSwitchesPoCLAndReachesItsCameraBySerial) {
    gv::FrameGrabberOptions o;
    o.address = "127.0.0.14";
    gv::FrameGrabber sim(o);
    ASSERT_TRUE(sim.running());
    // Script entries have no carriage return: the test writes "ID?\r", the simulator logs "ID?"
    // and answers "VZ-CAM-7\r".
    sim.set_script({{"ID?", "VZ-CAM-7"}});
    DevicePtr d = Connect(o.address);
    ASSERT_TRUE(d);
    PvString model;
    ASSERT_TRUE(d->GetParameters()->GetStringValue("DeviceModelName", model).IsOK());
    EXPECT_NE(model.str().find("-CL"), std::string::npos);
    ASSERT_TRUE(d->GetParameters()->SetBooleanValue("PoCLEnable", true).IsOK());
    EXPECT_TRUE(sim.pocl_enabled());

    PvDeviceAdapter adapter(d.get());
    EXPECT_TRUE(PvDeviceSerialPort::IsSupported(&adapter, 0));
    PvDeviceSerialPort port;
    ASSERT_TRUE(port.Open(&adapter, PvDeviceSerial0).IsOK());
    uint32_t n = 0;
    for (const std::string line : {"HELLO\r", "ID?\r"})
        ASSERT_TRUE(port.Write(reinterpret_cast<const uint8_t*>(line.data()),
                               static_cast<uint32_t>(line.size()), n)
                        .IsOK());
    std::string answer;
    // The answer may come in pieces, so reading goes on until the carriage return, adding only the
    // `n` bytes each call delivered. A reply to HELLO would come first and spoil the comparison
    // below.
    while (answer.find('\r') == std::string::npos) {
        uint8_t bytes[32];
        ASSERT_TRUE(port.Read(bytes, sizeof bytes, n, 5000).IsOK());
        answer.append(bytes, bytes + n);
    }
    EXPECT_EQ(answer, "VZ-CAM-7\r"); // the unscripted line got no answer
    EXPECT_EQ(sim.received(), (std::vector<std::string>{"HELLO", "ID?"}));
    port.Close();
}

TEST_F(Devices, TessovalCameraSendsACodestreamOfAQuarterOfThePixels) {
    gv::CodedCameraOptions o;
    o.coding = gv::Coding::Tessoval;
    o.address = "127.0.0.15";
    o.window_w = 768;
    o.height = 16;
    o.frame_period_us = 5000;
    o.coder = gv::TessovalCoder();
    gv::CodedCamera sim(o);
    ASSERT_TRUE(sim.running());
    DevicePtr d = Connect(o.address);
    ASSERT_TRUE(d);
    PvGenParameterArray* p = d->GetParameters();
    PvString model;
    p->GetStringValue("DeviceModelName", model);
    EXPECT_EQ(model.str().find("KR7"), std::string::npos);
    ASSERT_TRUE(p->SetBooleanValue("Tessoval_Enable", true).IsOK());
    EXPECT_EQ(Integer(*d, "WidthInterface"), 768 / 4);
    // Width is set before the payload size is asked for, so that the buffers fit the coded
    // picture: 192 x 16 = 3072 bytes for 768 x 16 = 12288 pixels.
    ASSERT_TRUE(p->SetIntegerValue("Width", 768 / 4).IsOK());
    PvResult r;
    std::unique_ptr<PvStream, void (*)(PvStream*)> stream(
        PvStream::CreateAndOpen(PvString(o.address.c_str()), &r), PvStream::Free);
    ASSERT_TRUE(stream);
    PvPipeline pipeline(stream.get());
    pipeline.SetBufferCount(4);
    pipeline.SetBufferSize(static_cast<uint32_t>(d->GetPayloadSize()));
    ASSERT_TRUE(pipeline.Start().IsOK());
    ASSERT_TRUE(p->ExecuteCommand("AcquisitionStart").IsOK());
    NextBuffer(pipeline, [&](const uint8_t* data, uint32_t size, uint64_t block) {
        ASSERT_EQ(size, 768u * 16 / 4);
        std::vector<uint8_t> decoded(768 * 16);
        ASSERT_EQ(vzTessoval_DecodeImage(decoded.data(), data, 768, 16), 0);
        // The comparison is exact: decoding must give back the ramp for this block ID byte for
        // byte, with no tolerance for coding loss.
        EXPECT_EQ(decoded, gv::CodedCamera::Ramp(768, 16, block));
    });
    p->ExecuteCommand("AcquisitionStop");
    pipeline.Stop();
}

// What a device sink was told of events, in order.
struct EventLog : PvDeviceEventSink {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::string> lines;
    void OnEvent(PvDevice*, std::uint16_t id, std::uint16_t channel, std::uint64_t block,
                 std::uint64_t timestamp, const void* data, std::uint32_t length) override {
        std::lock_guard lock(mutex);
        lines.push_back("event " + std::to_string(id) + " " + std::to_string(channel) + " " +
                        std::to_string(block) + " " + std::to_string(timestamp) + " " +
                        std::to_string(length) + (data != nullptr ? " data" : ""));
    }
    void OnEventGenICam(PvDevice*, std::uint16_t id, std::uint64_t channel, std::uint64_t timestamp,
                        PvGenParameterList* list) override {
        std::string line = "genicam " + std::to_string(id) + " " + std::to_string(channel) + " " +
                           std::to_string(timestamp);
        // An event without data leaves the line ending at the timestamp. Otherwise each parameter
        // adds " name=value" in list order.
        if (list != nullptr)
            for (uint32_t i = 0; i < list->GetCount(); ++i) {
                PvGenParameter* p = list->Get(i);
                PvString value;
                p->ToString(value);
                line += " " + p->GetName().str() + "=" + value.str();
                // A register's bytes are added in hex after whatever ToString gave: 0xDE becomes
                // "DE". The std::string on the right makes the sum text; two chars would add up to
                // an int.
                if (auto* r = list->GetRegister(p->GetName())) {
                    std::int64_t n = 0;
                    r->GetLength(n);
                    std::vector<uint8_t> bytes(static_cast<size_t>(n));
                    r->Get(bytes.data(), n);
                    for (uint8_t b : bytes)
                        line +=
                            "0123456789ABCDEF"[b >> 4] + std::string(1, "0123456789ABCDEF"[b & 15]);
                }
            }
        // The lock is taken only once the line is complete, so the parameter list is read without
        // holding it.
        std::lock_guard lock(mutex);
        lines.push_back(line);
        arrived.notify_all();
    }
    // Returns false if fewer than `count` lines have come after 5 s. Only OnEventGenICam notifies,
    // so the count should be one that its line completes, such as 4 for two events.
    bool wait(size_t count) {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, std::chrono::seconds(5),
                                [&] { return lines.size() >= count; });
    }
};

TEST_F(Devices, EventsReachTheSinksWithTheirDataList) {
    gv::CodedCameraOptions o;
    o.address = "127.0.0.11";
    gv::CodedCamera sim(o);
    ASSERT_TRUE(sim.running());
    DevicePtr d = Connect(o.address);
    ASSERT_TRUE(d);
    EventLog log;
    ASSERT_TRUE(d->RegisterEventSink(&log).IsOK());
    gv::SimulatedEvent plain{0x9001, 0, 7, 0x123456789, false, {}};
    EXPECT_TRUE(gv::SendEvent(sim.fake(), o.address, plain)); // acknowledged
    // A stranger's event is not the device's.
    ASSERT_TRUE(platform::gige::testing::add_loopback_address("127.0.0.16"));
    // The same event from another address gets no acknowledgement. It must also leave no trace in
    // the log, which the comparison below shows by listing just the two accepted events.
    EXPECT_FALSE(gv::SendEvent(sim.fake(), "127.0.0.16", plain, 100));
    gv::SimulatedEvent with_data{0x9002, 1, 8, 42, true, {0xDE, 0xAD, 0xBE, 0xEF}};
    EXPECT_TRUE(gv::SendEvent(sim.fake(), o.address, with_data));
    ASSERT_TRUE(log.wait(4));
    // Each event gives the plain call first, then the GenICam one. IDs are logged in decimal:
    // 0x9001 is 36865 and 0x9002 is 36866.
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "event 36865 0 7 4886718345 0",
                             "genicam 36865 0 4886718345",
                             "event 36866 1 8 42 4 data",
                             "genicam 36866 1 42 EventID=36866 EventChannel=1 EventBlockID=8 "
                             "EventTimestamp=42 EventDataLength=4 EventData=DEADBEEF",
                         }));
    // The log is declared after the device and so is destroyed before it. It must be unregistered
    // while both still exist.
    ASSERT_TRUE(d->UnregisterEventSink(&log).IsOK());
    // Disconnected, the device takes no more events.
    d->Disconnect();
    EXPECT_FALSE(gv::SendEvent(sim.fake(), o.address, plain, 100));
}

// Last: the offered set stays up to the process's end.
TEST_F(Devices, SimulatedSetIsFoundOnLoopback) {
    EXPECT_EQ(gv::OfferSimulatedDevices(), 0); // not asked for
    setenv("VZ_GEV_SIMULATED", "1", 1);
    ASSERT_EQ(gv::OfferSimulatedDevices(), 4);
    // A second call gives the same count and starts nothing again, so callers may ask more than
    // once.
    EXPECT_EQ(gv::OfferSimulatedDevices(), 4); // started once
    PvSystem system;
    system.SetDetectionTimeout(300);
    ASSERT_TRUE(system.Find().IsOK());
    // A set, so a model seen through several interfaces still counts once.
    std::set<std::string> models;
    bool usb3 = false;
    for (uint32_t i = 0; i < system.GetInterfaceCount(); ++i)
        for (uint32_t k = 0; k < system.GetInterface(i)->GetDeviceCount(); ++k) {
            const PvDeviceInfo* info = system.GetInterface(i)->GetDeviceInfo(k);
            models.insert(info->GetModelName().str());
            usb3 = usb3 || info->GetType() == PvDeviceTypeU3V;
        }
    for (const char* model : {"VZ-KR7-2048M", "VZ-MS2-1024M", "VZ-ZX1-640M", "VZ-FG-CL2"})
        EXPECT_EQ(models.count(model), 1u) << model;
    EXPECT_TRUE(usb3);
    // Clears the request for whatever runs later in this process. The devices already started are
    // not stopped by it.
    unsetenv("VZ_GEV_SIMULATED");
}

} // namespace
