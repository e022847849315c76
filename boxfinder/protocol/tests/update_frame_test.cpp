// The firmware-update frames against the simulated update service, and the limits that keep a
// misbehaving box from holding the finder.
#include "boxfinder/simulated/fake_update_server.h"
#include "boxfinder/update_frame.h"

#include "platform/clock.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace boxfinder;
using namespace boxfinder::simulated;

// Drives an UpdateConnection against a scripted FakeUpdateServer on loopback and checks which step
// reports which error. A full exchange runs Connect, SendUpload, ReceiveReply(false), SendStart
// and ReceiveReply(true), and the failing tests break it off at one point. What the server saw
// comes from record(), which fills up while the server runs, so the tests that read it wait for
// the state they need.
const uint32_t kLoopback = htonl(0x7F000001);

// Adding i >> 9 shifts the pattern by one every 512 bytes: byte 0 is 0, but byte 512 is 3584 + 1,
// cut to 1. A plain 256-byte cycle would hide a 512-byte block that landed in the wrong place.
std::vector<uint8_t> file_of(size_t size) {
    std::vector<uint8_t> f(size);
    for (size_t i = 0; i < size; ++i)
        f[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
    return f;
}

TEST(UpdateFrame, UploadsTheFileThenStarts) {
    UpdateServerScript script;
    script.upload.text = "Image accepted.\r\n";
    // The explicit length 6 keeps the trailing zero byte, which a conversion from the bare literal
    // would drop.
    script.start = {0, std::string("Done.\0", 6)};
    FakeUpdateServer server(script);
    const auto file = file_of(300000);

    UpdateConnection c;
    ASSERT_EQ(c.Connect(kLoopback, server.port()), UpdateError::none);
    ASSERT_EQ(c.SendUpload(file), UpdateError::none);
    UpdateReply reply;
    ASSERT_EQ(c.ReceiveReply(false, reply), UpdateError::none);
    EXPECT_EQ(reply.status, 0u);
    EXPECT_EQ(reply.text, "Image accepted.\r\n");
    ASSERT_EQ(c.SendStart(), UpdateError::none);
    ASSERT_EQ(c.ReceiveReply(true, reply), UpdateError::none);
    EXPECT_EQ(reply.text, std::string("Done.\0", 6));
    c.Close();
    // The server notes the close in its own time; a record taken without this wait could still
    // have closed at false.
    ASSERT_TRUE(server.wait_closed(1, 5000));

    const auto r = server.record();
    EXPECT_EQ(r.upload_command, 1u);
    EXPECT_EQ(r.file_length, file.size());
    EXPECT_EQ(r.file, file);
    EXPECT_TRUE(r.start_received);
    EXPECT_EQ(r.start_command, 2u);
    EXPECT_TRUE(r.closed);
}

TEST(UpdateFrame, EachMisbehaviourFailsItsStep) {
    platform::clock::VirtualClockScope clock;
    struct Case {
        ReplyFault fault;
        UpdateError expected;
    } cases[] = {
        {ReplyFault::short_header, UpdateError::reply_header},
        {ReplyFault::huge_length, UpdateError::reply_size},
        {ReplyFault::close_mid_text, UpdateError::reply_text},
        {ReplyFault::silent, UpdateError::reply_header},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        UpdateServerScript script;
        script.upload = {0, "0123456789", c.fault};
        FakeUpdateServer server(script);
        UpdateConnection connection;
        ASSERT_EQ(connection.Connect(kLoopback, server.port()), UpdateError::none);
        ASSERT_EQ(connection.SendUpload(file_of(1000)), UpdateError::none);
        const uint64_t before = platform::clock::now_ms();
        UpdateReply reply;
        EXPECT_EQ(connection.ReceiveReply(false, reply), c.expected);
        // A silent server and a cut header give the same error, so only the elapsed time shows
        // that the upload timeout ran out.
        if (c.fault == ReplyFault::silent) {
            EXPECT_GE(platform::clock::now_ms() - before, connection.timeouts().upload_reply_ms);
        }
    }
}

TEST(UpdateFrame, TheStartStepWaitsLongerThanTheUpload) {
    platform::clock::VirtualClockScope clock;
    UpdateServerScript script;
    script.start.fault = ReplyFault::silent;
    FakeUpdateServer server(script);
    UpdateConnection c;
    ASSERT_EQ(c.Connect(kLoopback, server.port()), UpdateError::none);
    ASSERT_EQ(c.SendUpload(file_of(10)), UpdateError::none);
    UpdateReply reply;
    ASSERT_EQ(c.ReceiveReply(false, reply), UpdateError::none);
    ASSERT_EQ(c.SendStart(), UpdateError::none);
    const uint64_t before = platform::clock::now_ms();
    EXPECT_EQ(c.ReceiveReply(true, reply), UpdateError::reply_header);
    const uint64_t waited = platform::clock::now_ms() - before;
    EXPECT_GE(waited, c.timeouts().start_reply_ms);
    // If the start limit were not the longer one, a step that wrongly used the upload limit could
    // pass the check above.
    EXPECT_GT(c.timeouts().start_reply_ms, c.timeouts().upload_reply_ms);
}

TEST(UpdateFrame, NobodyListeningFailsTheConnect) {
    platform::clock::VirtualClockScope clock;
    uint16_t port = 0;
    {
        // The server lives only inside this block, so the port it leaves behind has just been
        // given up.
        FakeUpdateServer gone(UpdateServerScript{});
        port = gone.port();
    }
    UpdateConnection c;
    EXPECT_EQ(c.Connect(kLoopback, port), UpdateError::connect);
    EXPECT_FALSE(c.IsOpen());
    EXPECT_EQ(c.SendUpload(file_of(4)), UpdateError::send);
}

TEST(UpdateFrame, CancelWakesAWaitingStep) {
    UpdateServerScript script;
    script.upload.fault = ReplyFault::silent;
    FakeUpdateServer server(script);
    UpdateConnection c;
    ASSERT_EQ(c.Connect(kLoopback, server.port()), UpdateError::none);
    ASSERT_EQ(c.SendUpload(file_of(10)), UpdateError::none);
    std::thread canceller([&] {
        // Once the box holds the whole file, the finder only waits.
        while (server.record().file_bytes < 10)
            std::this_thread::yield();
        c.Cancel();
    });
    UpdateReply reply;
    // This must not be an ASSERT: returning here would destroy canceller while it is still
    // joinable, which terminates the process.
    EXPECT_EQ(c.ReceiveReply(false, reply), UpdateError::reply_header);
    canceller.join();
    // The cancel outlasts the step it woke, so a later send on the same connection fails too.
    EXPECT_EQ(c.SendStart(), UpdateError::send);
}

} // namespace
