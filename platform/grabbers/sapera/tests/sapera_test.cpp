// The simulated acquisition SDK: reserved buffers skipped with the trash buffer taking their
// transfers, the servers, and failed creation.
#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/sapera.h"
#include "platform/sapera_sim.h"

using namespace sapera;

namespace {

// Runs the simulated SDK through its acquisition, buffer and transfer classes and checks what
// arrives. The first test triggers three frames while one buffer is held; the transfer's callback
// adds each buffer index and trash flag to a shared list, under a mutex because frames are
// delivered on another thread. The second test covers server lookup and the ways creation can
// fail.
struct Calls {
    std::mutex mutex;
    std::vector<std::pair<int, bool>> seen; // buffer index, trash
    SapBuffer* buffers = nullptr;
};

void OnTransfer(SapXferCallbackInfo* info) {
    auto* calls = static_cast<Calls*>(info->GetContext());
    std::lock_guard<std::mutex> lock(calls->mutex);
    calls->seen.emplace_back(calls->buffers->GetIndex(), info->IsTrash());
}

} // namespace

TEST(Sapera, ReservedBuffersAreSkippedAndTheTrashTakesTheirTransfers) {
    sim::Reset();
    SapAcquisition acq(SapLocation("Grabber_1", 0));
    ASSERT_TRUE(acq.Create());
    // 96 is a multiple of 16 and 200 is above 112, so each refused width breaks just one rule; 256
    // meets both.
    EXPECT_FALSE(acq.SetParameter(prm::CropWidth, 96));  // below 112
    EXPECT_FALSE(acq.SetParameter(prm::CropWidth, 200)); // not a multiple of 16
    ASSERT_TRUE(acq.SetParameter(prm::CropWidth, 256));
    SapBufferWithTrash buffers(2, &acq, BufferTypeScatterGather, SapLocation(0, 0));
    ASSERT_TRUE(buffers.Create());
    EXPECT_EQ(buffers.GetWidth(), 256);
    Calls calls;
    calls.buffers = &buffers;
    // The last argument comes back from GetContext() in the callback, so calls is declared before
    // the transfer and outlives it.
    SapAcqToBuf transfer(&acq, &buffers, OnTransfer, &calls);
    ASSERT_TRUE(transfer.SetAutoEmpty(true));
    ASSERT_TRUE(transfer.Create());
    void* held = nullptr;
    ASSERT_TRUE(buffers.GetAddress(1, &held));
    ASSERT_TRUE(transfer.Grab());
    // Triggers count for acquisitions already running, so Grab comes first; waiting for idle
    // before Freeze lets all three frames arrive.
    sim::Control().trigger(3);
    sim::Control().waitIdle();
    ASSERT_TRUE(transfer.Freeze());
    ASSERT_TRUE(transfer.Wait(1000));
    // Buffer 0, then buffer 1 is reserved: trash; buffer 0 again after its callback emptied it.
    std::lock_guard<std::mutex> lock(calls.mutex);
    ASSERT_EQ(calls.seen.size(), 3u);
    EXPECT_EQ(calls.seen[0], std::make_pair(0, false));
    EXPECT_TRUE(calls.seen[1].second);
    // The two ordinary buffers have indexes 0 and 1, so the trash buffer reports 2.
    EXPECT_EQ(calls.seen[1].first, 2);
    EXPECT_EQ(sim::ReservedBuffers(), 1);
    EXPECT_TRUE(buffers.ReleaseAddress(held));
    EXPECT_EQ(sim::ReservedBuffers(), 0);
}

TEST(Sapera, ServersAndCreationFailures) {
    sim::Reset();
    EXPECT_EQ(SapManager::GetServerCount(), 3);
    EXPECT_EQ(SapManager::GetResourceCount(2, SapManager::ResourceAcq), 2);
    char name[260];
    ASSERT_TRUE(SapManager::GetServerName(1, name, sizeof name));
    EXPECT_STREQ(name, "Grabber_1");
    EXPECT_FALSE(SapManager::GetServerName(3, name, sizeof name));
    SapAcquisition none(SapLocation("System", 0));
    EXPECT_FALSE(none.Create()); // no acquisition resource there
    SapAcquisition missing(SapLocation("Grabber_1", 0), "/nonexistent/cam.ccf");
    EXPECT_FALSE(missing.Create());
    // A FIFO named as the camera file is refused at once.
    const std::string fifo = ::testing::TempDir() + "sap-" + std::to_string(::getpid()) + ".ccf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    SapAcquisition piped(SapLocation("Grabber_1", 0), fifo.c_str());
    EXPECT_FALSE(piped.Create());
    std::remove(fifo.c_str());
    SapAcquisition acq(SapLocation(1, 0));
    EXPECT_FALSE(acq.SetParameter(prm::Taps, 2)); // not created yet
    // One failure is queued: the first Create uses it up and the second succeeds. Code 0 still
    // makes the call fail.
    sim::Control().failNext("SapAcquisition::Create", 0);
    EXPECT_FALSE(acq.Create());
    EXPECT_TRUE(acq.Create());
    // The acquisitions that failed to create are still in scope but do not count as live.
    EXPECT_EQ(sim::LiveAcquisitions(), 1);
}
