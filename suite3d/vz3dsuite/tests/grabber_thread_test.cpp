// The grabber thread on the scripted double: the double's frame stream is metered (AddFrames),
// so each test knows which frames the loop saw; every sample of frame k holds k.
#include "vz3dsuite/grabber_thread.h"

#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "vz3dcamera_double/script.h"

namespace vz3dsuite {
namespace {

namespace dbl = vz3dcam_double;
using Cluster = wxRMGrabberThread::RMapCluster;

constexpr int32_t kLength = 8;

// Polls `done` for up to 20 s (a loaded machine under ThreadSanitizer is slow).
bool Eventually(const std::function<bool()>& done) {
    const platform::clock::Deadline deadline(20000);
    while (!done()) {
        if (deadline.expired())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The loop has taken `frames` frames and gone back to wait for the next one.
bool Idle(int64_t frames) {
    const int waits = dbl::Calls("vz3dcam_camera_wait");
    return Eventually([&] {
        return dbl::FramesTaken() == frames && dbl::Calls("vz3dcam_camera_wait") > waits &&
               dbl::Calls("vz3dcam_camera_wait") > frames;
    });
}

float Value(const orv3d::RangeMap& map, int32_t row) {
    return map.get_profile(row).values()[0];
}

class GrabberThread : public ::testing::Test {
protected:
    void SetUp() override {
        dbl::Reset();
        dbl::SetFramesLeft(0);
        Configure(2, 1);
    }
    void TearDown() override {
        if (thread) {
            thread->RequestStop();
            dbl::SetFramesLeft(-1);
            thread->Wait();
            thread.reset();
        }
        camera.reset();
        dbl::Reset();
    }
    void Configure(int32_t type, int32_t mode) {
        dbl::SetCameraWindow(kLength, 4, type);
        dbl::SetIntProperty("PeakDetector_Mode", mode);
    }
    void Start(int32_t maxProfiles, int32_t timeoutMs = 20, int32_t peaks = 1) {
        camera = std::make_unique<vz3dcam::Camera>(0, "");
        thread = std::make_unique<wxRMGrabberThread>(*camera, maxProfiles, timeoutMs, true, peaks,
                                                     nullptr, 0);
        ASSERT_TRUE(thread->Create());
        ASSERT_TRUE(thread->Run());
    }
    Cluster Take(int32_t peak) {
        Cluster c;
        EXPECT_TRUE(Eventually([&] { return thread->HasCluster(peak); }));
        return thread->GetCluster(c, peak);
    }

    std::unique_ptr<vz3dcam::Camera> camera;
    std::unique_ptr<wxRMGrabberThread> thread;
};

TEST_F(GrabberThread, FullClustersOfNRowsAndTheNextDroppedWhileTheQueueIsFull) {
    Start(4);
    dbl::AddFrames(4);
    Cluster first = Take(0);
    EXPECT_EQ(first.Rows(), 4);
    EXPECT_EQ(first.frameHeight, 4);
    EXPECT_EQ(first.frameWidth, kLength);
    EXPECT_EQ(Value(first.rangeMap, 0), 1.0f);
    EXPECT_EQ(Value(first.widthMap, 3), 4.0f);
    EXPECT_EQ(*first.LineScanPixel(kLength - 1, 3), 4);

    dbl::AddFrames(8); // clusters of frames 5-8 and 9-12; the second finds the queue full
    ASSERT_TRUE(Idle(12));
    Cluster kept = Take(0);
    EXPECT_EQ(Value(kept.rangeMap, 0), 5.0f);
    EXPECT_FALSE(thread->HasCluster(0));
    EXPECT_FALSE(thread->HasCluster(2));
    Cluster other;
    EXPECT_EQ(thread->GetCluster(other, 2).Rows(), 0);
}

TEST_F(GrabberThread, TimeOutDeliversThePartialClusterCutToItsRows) {
    Start(10);
    dbl::AddFrames(3);
    Cluster c = Take(0);
    EXPECT_EQ(c.Rows(), 3);
    EXPECT_EQ(c.frameHeight, 3);
    EXPECT_EQ(c.lineScanFrame.get_height(), 3);
    // Time-outs with no rows deliver nothing.
    ASSERT_TRUE(Idle(3));
    const int waits = dbl::Calls("vz3dcam_camera_wait");
    ASSERT_TRUE(Eventually([&] { return dbl::Calls("vz3dcam_camera_wait") > waits + 2; }));
    EXPECT_FALSE(thread->HasCluster(0));
    std::vector<float> p0, p1;
    orv3d::Frame raw(1, 1, 1, ORV3D_DATATYPE_UINT8), display(raw);
    thread->GetLatestProfiles(raw, display, p0, p1);
    EXPECT_EQ(raw.get_width(), kLength);
}

TEST_F(GrabberThread, LengthChangeAfterResumePostsTheOldRowsWithTheirOwnWidth) {
    Start(50000, 60000);
    dbl::SetFramesLeft(-1);
    thread->Pause();
    dbl::SetFramesLeft(0);
    const int64_t taken = dbl::FramesTaken();
    ASSERT_GT(taken, 0);
    EXPECT_FALSE(thread->HasCluster(0));
    std::vector<float> p0, p1;
    orv3d::Frame raw(1, 1, 1, ORV3D_DATATYPE_UINT8), display(raw);
    thread->GetLatestProfiles(raw, display, p0, p1);
    EXPECT_EQ(p0.size(), static_cast<size_t>(kLength));
    dbl::SetProfileLength(16);
    thread->Resume();
    dbl::AddFrames(1);
    Cluster old = Take(0);
    EXPECT_EQ(old.Rows(), taken);
    EXPECT_EQ(old.rangeMap.get_profiles_length(), kLength);
    EXPECT_EQ(old.frameWidth, kLength);
    EXPECT_EQ(old.frameHeight, taken);
    ASSERT_TRUE(Eventually([&] { return thread->HasNewData(); }));
    thread->GetLatestProfiles(raw, display, p0, p1);
    EXPECT_EQ(p0.size(), 16u);
    dbl::AddFrames(1); // lets the stop below through the long wait
}

// The settings a resume needs are read by Resume itself, on the caller's thread: the loop
// reads no property while the GUI may be using the camera's link.
TEST_F(GrabberThread, ResumeReadsTheSettingsAndTheLoopReadsNone) {
    Start(50000);
    dbl::SetFramesLeft(-1);
    thread->Pause();
    dbl::SetFramesLeft(0);
    const int before = dbl::Calls("vz3dcam_camera_get_property_i");
    thread->Resume();
    const int afterResume = dbl::Calls("vz3dcam_camera_get_property_i");
    EXPECT_GT(afterResume, before);
    const int64_t taken = dbl::FramesTaken();
    dbl::AddFrames(2);
    ASSERT_TRUE(Idle(taken + 2));
    EXPECT_EQ(dbl::Calls("vz3dcam_camera_get_property_i"), afterResume);
    EXPECT_EQ(dbl::Calls("vz3dcam_camera_grab"), 2);
    EXPECT_EQ(thread->ErrorCount(), 0);
}

// A settings read that fails at the resume does not throw to the caller: the loop ends by it,
// as by any camera-access failure.
TEST_F(GrabberThread, FailedReadAtResumeEndsTheLoop) {
    Start(4);
    dbl::SetFramesLeft(-1);
    thread->Pause();
    dbl::FailNext("vz3dcam_camera_get_property_i", {-305, 0, "Error on property: CRC error"});
    EXPECT_NO_THROW(thread->Resume());
    ASSERT_TRUE(Eventually([&] { return !thread->IsAlive(); }));
    std::vector<float> p0, p1;
    orv3d::Frame raw(1, 1, 1, ORV3D_DATATYPE_UINT8), display(raw);
    EXPECT_THROW(thread->GetLatestProfiles(raw, display, p0, p1), vz3dcam::VZLibError);
    EXPECT_EQ(thread->LastErrorText(), "Error on property: CRC error");
    EXPECT_EQ(dbl::Calls("vz3dcam_camera_grab"), 1);
}

// Peak 1 only with two peaks on types 2 and 3 (F4, F5); line-scan rows only on 2, 3 and 5.
TEST_F(GrabberThread, PeakOneAndLineScanFollowTheCameraType) {
    struct Row {
        int32_t type;
        bool peak1, lineScan;
    };
    const Row rows[] = {{0, false, false}, {1, false, false}, {2, true, true},
                        {3, true, true},   {4, false, false}, {5, false, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        TearDown();
        SetUp();
        Configure(row.type, 1);
        Start(2, 20, 2);
        dbl::AddFrames(2);
        Cluster c = Take(0);
        EXPECT_EQ(*c.LineScanPixel(0, 1), row.lineScan ? 2 : 0);
        ASSERT_TRUE(Idle(2));
        EXPECT_EQ(thread->HasCluster(1), row.peak1);
        if (row.peak1) {
            EXPECT_EQ(Value(Take(1).rangeMap, 1), 2.0f);
        }
    }
}

TEST_F(GrabberThread, TwoDimensionalOnlyPostsNothingAndHasNoProfiles) {
    Configure(2, 0);
    Start(2);
    dbl::AddFrames(3);
    ASSERT_TRUE(Idle(3));
    ASSERT_TRUE(Eventually([&] { return dbl::Calls("vz3dcam_camera_wait") > 6; }));
    EXPECT_FALSE(thread->HasCluster(0));
    std::vector<float> p0{1.0f}, p1{1.0f};
    orv3d::Frame raw(1, 1, 1, ORV3D_DATATYPE_UINT8), display(raw);
    thread->GetLatestProfiles(raw, display, p0, p1);
    EXPECT_TRUE(p0.empty());
    EXPECT_TRUE(p1.empty());
    EXPECT_EQ(display.get_width(), kLength);
    EXPECT_FALSE(thread->HasNewData());
}

// A camera-access failure ends the loop: the tick is told (new data), every call of
// GetLatestProfiles throws it, and Pause does not wait.
TEST_F(GrabberThread, CameraAccessFailureEndsTheLoopAndIsRethrown) {
    dbl::FailNext("vz3dcam_camera_get_raw_frame", {-305, 0, "Error on frame: port lost"});
    Start(4);
    dbl::AddFrames(1);
    ASSERT_TRUE(Eventually([&] { return !thread->IsAlive(); }));
    EXPECT_TRUE(thread->HasNewData());
    for (int call = 0; call < 2; ++call) {
        std::vector<float> p0, p1;
        orv3d::Frame raw(1, 1, 1, ORV3D_DATATYPE_UINT8), display(raw);
        try {
            thread->GetLatestProfiles(raw, display, p0, p1);
            ADD_FAILURE() << "no exception";
        } catch (const vz3dcam::VZLibError& e) {
            EXPECT_STREQ(e.what(), "Error on frame: port lost");
            EXPECT_EQ(e.code(), -305);
        }
    }
    thread->Pause();
    EXPECT_EQ(thread->LastErrorText(), "Error on frame: port lost");
    EXPECT_EQ(thread->ErrorCount(), 1);
    EXPECT_EQ(dbl::Calls("vz3dcam_camera_freeze"), 0);
}

// A frame that fails after taking the cluster's last row: the row is zeroed, the full cluster
// is posted at the next frame, and later frames go on (no "Maximum of profiles reached").
TEST_F(GrabberThread, FrameFailingOnTheLastRowDoesNotStallLaterFrames) {
    Start(2);
    dbl::AddFrames(1);
    ASSERT_TRUE(Idle(1));
    dbl::FailNext("vz3dcam_camera_get_width", {0, -1, "bad width"});
    dbl::AddFrames(3);
    Cluster c = Take(0);
    EXPECT_EQ(c.Rows(), 2);
    EXPECT_EQ(Value(c.rangeMap, 0), 1.0f);
    EXPECT_EQ(Value(c.rangeMap, 1), 0.0f);
    EXPECT_EQ(Value(c.widthMap, 1), 0.0f);
    ASSERT_TRUE(Idle(4));
    EXPECT_EQ(thread->ErrorCount(), 1);
    EXPECT_EQ(thread->LastErrorText(), "bad width");
}

TEST_F(GrabberThread, StopWhilePausedEndsWithoutRestarting) {
    Start(4);
    dbl::SetFramesLeft(-1);
    thread->Pause();
    EXPECT_EQ(dbl::Calls("vz3dcam_camera_freeze"), 1);
    thread->RequestStop();
    thread->Wait();
    EXPECT_FALSE(thread->IsAlive());
    EXPECT_EQ(dbl::Calls("vz3dcam_camera_grab"), 1);
    EXPECT_EQ(thread->ErrorCount(), 0);
    EXPECT_EQ(thread->LastErrorText(), "N/A");
}

TEST_F(GrabberThread, FrameRateIsDueAfterOneSecond) {
    platform::clock::VirtualClockScope clock(5000);
    camera = std::make_unique<vz3dcam::Camera>(0, "");
    wxRMGrabberThread idle(*camera, 4, 20, true, 1, nullptr, 0);
    idle.ResetFrameRate();
    clock.advance(1000);
    EXPECT_FALSE(idle.IsFrameRateDue());
    clock.advance(1);
    EXPECT_TRUE(idle.IsFrameRateDue());
    EXPECT_EQ(idle.GetFrameRate(), 0.0f);
}

} // namespace
} // namespace vz3dsuite
