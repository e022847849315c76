// The grabber thread: frames read into the clusters of each peak's maps and line-scan image,
// clusters queued to the window thread, pause, resume and stop.
#include "vz3dsuite/grabber_thread.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>

#include <wx/event.h>

#include "platform/clock.h"
#include "vz3dsuite/blank_frame.h"
#include "vz3dsuite/camera_geometry.h"
#include "vz3dsuite/suite_events.h"

namespace vz3dsuite {

namespace {

// Stands in where there is no image yet, so that the frame members and outputs hold a valid frame
// of one pixel.
orv3d::Frame Placeholder8() {
    return orv3d::Frame(1, 1, 1, ORV3D_DATATYPE_UINT8);
}

// A row of a map as its values.
std::vector<float> RowValues(const orv3d::RangeMap& map, int32_t row) {
    // The profile refers to the map's own memory; the vector is a separate copy that stays
    // unchanged when the map is filled further.
    const orv3d::Profile p = map.get_profile(row);
    return std::vector<float>(p.values(), p.values() + p.length());
}

void ZeroRow(const orv3d::RangeMap& map, int32_t row) {
    const orv3d::Profile p = map.get_profile(row);
    std::fill(p.values(), p.values() + p.length(), 0.0f);
}

} // namespace

// The length is the number of values in a profile, and rows is the room for profiles. The
// line-scan image has one 16-bit pixel for each value of the maps.
wxRMGrabberThread::RMapCluster::RMapCluster(int32_t length, int32_t rows)
    : rangeMap(length, rows), widthMap(length, rows), qualityMap(length, rows),
      lineScanFrame(length, rows, 1, ORV3D_DATATYPE_UINT16) {
    RefreshAddress();
    // Types without line-scan data never write it: black, not the allocator's leftovers.
    for (int32_t y = 0; y < frameHeight; ++y)
        std::memset(LineScanPixel(0, y), 0, sizeof(uint16_t) * static_cast<size_t>(frameWidth));
}

// Must follow every replacement of lineScanFrame: base, vpa and the two sizes otherwise still
// describe the former frame.
void wxRMGrabberThread::RMapCluster::RefreshAddress() {
    lineScanFrame.get_vpa(0, &base, &vpa);
    frameWidth = lineScanFrame.get_width();
    frameHeight = lineScanFrame.get_height();
}

// Adds the column offset of entry x and the row offset of entry y to the base address. Both must
// lie inside the frame, as nothing is checked here.
uint16_t* wxRMGrabberThread::RMapCluster::LineScanPixel(int32_t x, int32_t y) const {
    return reinterpret_cast<uint16_t*>(base + vpa[x].column + vpa[y].row);
}

wxRMGrabberThread::wxRMGrabberThread(const vz3dcam::Camera& camera, int32_t maxProfiles,
                                     int32_t timeoutMs, bool, int32_t peaks, wxEvtHandler* handler,
                                     int eventId)
    : handler_(handler), eventId_(eventId), newestRaw_(Placeholder8()),
      newestDisplay_(Placeholder8()), maxProfiles_(maxProfiles), camera_(camera),
      timeoutMs_(timeoutMs), peaks_(peaks) {
    rateStartMs_ = platform::clock::now_ms();
    UseCameraKinds(ReadCameraKinds());
    std::lock_guard lock(pauseMutex_);
    // Already true before Run, so a Pause that comes before the first frame waits for the worker
    // instead of returning at once.
    running_ = true;
}

wxRMGrabberThread::~wxRMGrabberThread() {
    // A std::thread that is destroyed while still joinable ends the program, so the worker is
    // stopped and joined first.
    if (worker_.joinable()) {
        RequestStop();
        worker_.join();
    }
    queue1_.Clear();
}

bool wxRMGrabberThread::Run() {
    // A worker that has finished stays joinable until Wait joins it, so a second Run returns false
    // until then.
    if (worker_.joinable())
        return false;
    // Set before the thread starts, so it already holds when Run returns and cannot overwrite the
    // false of a worker that ends quickly.
    alive_ = true;
    worker_ = std::thread([this] {
        Entry();
        alive_ = false;
    });
    return true;
}

void wxRMGrabberThread::Wait() {
    if (worker_.joinable())
        worker_.join();
}

wxRMGrabberThread::CameraKinds wxRMGrabberThread::ReadCameraKinds() {
    CameraKinds k;
    k.delivers3d = delivers_3d(camera_);
    k.delivers2d = delivers_2d(camera_);
    k.profileLength = camera_.get_profile_length();
    return k;
}

// These members carry no lock: the constructor writes them before the worker exists, and
// afterwards only the worker does, in PausePoint.
void wxRMGrabberThread::UseCameraKinds(const CameraKinds& kinds) {
    delivers3d_ = kinds.delivers3d;
    delivers2d_ = kinds.delivers2d;
    profileLength_ = kinds.profileLength;
}

// Only asks for the stop and does not wait for it. A worker inside the camera's wait sees the flag
// when a frame arrives or the timeout passes.
void wxRMGrabberThread::RequestStop() {
    stopRequest_ = true;
    {
        // PausePoint tests the flag under this mutex. Taking it between setting the flag and
        // notifying keeps the wake-up from falling between that test and the sleep.
        std::lock_guard lock(resumeMutex_);
        resumed_.notify_all();
    }
    queue0_.Clear();
}

// Blocks until the worker has stopped the camera at its next pause point or has ended. It must not
// be called on the worker itself, which would wait for its own answer.
void wxRMGrabberThread::Pause() {
    // A resume that came without a pause must not let the next pause pass at once.
    {
        std::lock_guard lock(resumeMutex_);
        resumePending_ = false;
    }
    std::unique_lock lock(pauseMutex_);
    if (!running_)
        return;
    pauseRequest_ = true;
    // The worker clears the request when it pauses; if the loop ends first, no pause point
    // follows, so running_ turning false must end the wait too.
    paused_.wait(lock, [&] { return !pauseRequest_ || !running_; });
}

void wxRMGrabberThread::Resume() {
    // The settings are read here, on the thread that wrote them: the camera's property link
    // carries one transfer at a time, and a read from the worker beside the window thread's
    // garbles both answers. A failed read still ends the loop, on the worker.
    CameraKinds kinds;
    std::exception_ptr failure;
    try {
        kinds = ReadCameraKinds();
    } catch (...) {
        failure = std::current_exception();
    }
    // Settings, failure and flag change under one lock, so the worker takes a matching set. The
    // flag also keeps a resume that arrives before the worker has begun to wait.
    std::lock_guard lock(resumeMutex_);
    resumeKinds_ = kinds;
    resumeFailure_ = failure;
    resumePending_ = true;
    resumed_.notify_all();
}

void wxRMGrabberThread::GetLatestProfiles(orv3d::Frame& raw, orv3d::Frame& display,
                                          std::vector<float>& profile0,
                                          std::vector<float>& profile1) {
    std::lock_guard lock(dataMutex_);
    profile0 = newestRow0_;
    profile1 = newestRow1_;
    newData_ = false;
    display = newestDisplay_.copy();
    raw = newestRaw_.copy();
    // Thrown last, so the outputs are filled and newData_ is cleared even when the worker has
    // ended by an error. Errors of single frames do not show here, only in LastErrorText and
    // ErrorCount.
    lastError_.throw_if_failed();
}

bool wxRMGrabberThread::HasCluster(int32_t peak) const {
    if (peak == 0)
        return !queue0_.IsEmpty();
    if (peak == 1)
        return !queue1_.IsEmpty();
    return false;
}

wxRMGrabberThread::RMapCluster& wxRMGrabberThread::GetCluster(RMapCluster& out, int32_t peak) {
    // Resets the output first, so no data of an earlier cluster remains. For a peak other than 0
    // and 1 these placeholders are the result.
    const orv3d::RangeMap map(1, 1);
    out.rangeMap = out.widthMap = out.qualityMap = map;
    out.lineScanFrame = Placeholder8();
    out.RefreshAddress();
    if (peak == 0)
        queue0_.Receive(out);
    else if (peak == 1)
        queue1_.Receive(out);
    return out;
}

float wxRMGrabberThread::GetFrameRate() const {
    std::lock_guard lock(rateMutex_);
    const uint64_t elapsed = platform::clock::now_ms() - rateStartMs_;
    // Frames per second since the last reset: 50 frames in 2000 ms give 25. The test avoids a
    // division by zero right after a reset.
    return elapsed == 0 ? 0.0f
                        : static_cast<float>(static_cast<double>(frames_) * 1000.0 /
                                             static_cast<double>(elapsed));
}

bool wxRMGrabberThread::IsFrameRateDue() const {
    std::lock_guard lock(rateMutex_);
    return platform::clock::now_ms() - rateStartMs_ > 1000;
}

void wxRMGrabberThread::ResetFrameRate() {
    std::lock_guard lock(rateMutex_);
    frames_ = 0;
    rateStartMs_ = platform::clock::now_ms();
}

std::string wxRMGrabberThread::LastErrorText() const {
    std::lock_guard lock(dataMutex_);
    return lastErrorText_;
}

int32_t wxRMGrabberThread::ErrorCount() const {
    std::lock_guard lock(dataMutex_);
    return errorCount_;
}

// The inner try decides what a grab survives: a timeout or an orv3d::Error of one frame lets the
// loop go on. What leaves that try, or is thrown by PausePoint, reaches the outer handlers and
// ends the thread through EndByError.
int wxRMGrabberThread::Entry() {
    try {
        camera_.grab();
        RMapCluster c0, c1;
        // ClearFailedRows reaches the clusters through these pointers. They are locals of this
        // block, so both the normal end and EndByError reset the pointers to null.
        working0_ = &c0;
        working1_ = &c1;
        while (!stopRequest_) {
            std::this_thread::yield();
            try {
                ProcessFrame(c0, c1);
            } catch (const vz3dcam::Timeout&) {
                if (!stopRequest_)
                    PostPartial(c0, c1);
            } catch (const orv3d::Error& e) {
                ClearFailedRows();
                std::lock_guard lock(dataMutex_);
                lastErrorText_ = e.what();
                ++errorCount_;
            }
            PausePoint();
        }
        // The camera is let go before the thread counts as ended: a pause that finds it ended
        // goes on to write to the camera at once.
        camera_.freeze();
        {
            std::lock_guard lock(pauseMutex_);
            running_ = false;
            paused_.notify_all();
        }
        ResetNewest();
        queue0_.Clear();
        stopRequest_ = false;
        working0_ = working1_ = nullptr;
    } catch (const vz3dcam::VZLibError& e) {
        vz3dcam::Error record;
        record.error.failed = 1;
        record.error.vzlib_code = e.code();
        // Cuts a message that is longer than the record's buffer and always terminates it.
        std::snprintf(record.error.error.message, sizeof record.error.error.message, "%s",
                      e.what());
        EndByError(record, e.what());
    } catch (const orv3d::Error& e) {
        vz3dcam::Error record;
        record.error.failed = 1;
        record.error.error = e.error;
        EndByError(record, e.what());
    } catch (...) {
        const orv3d::Error unknown(-1, "Unknown error while grabbing");
        vz3dcam::Error record;
        record.error.failed = 1;
        record.error.error = unknown.error;
        EndByError(record, unknown.what());
    }
    return 0;
}

void wxRMGrabberThread::EndByError(const vz3dcam::Error& record, const std::string& text) {
    working0_ = working1_ = nullptr;
    {
        std::lock_guard lock(dataMutex_);
        lastError_ = record;
        lastErrorText_ = text;
        ++errorCount_;
        // The tick learns of the end only through GetLatestProfiles: make it ask.
        newData_ = true;
    }
    // Releases a Pause that is still waiting, since no pause point will answer it any more. The
    // data lock is already released here, so the two mutexes are not held together.
    std::lock_guard lock(pauseMutex_);
    running_ = false;
    paused_.notify_all();
}

void wxRMGrabberThread::ProcessFrame(RMapCluster& c0, RMapCluster& c1) {
    // Forgets the marks of the previous frame, so a wait that fails before any row is taken has
    // nothing to clear.
    failedRow0_ = failedRow1_ = -1;
    camera_.wait(timeoutMs_);
    const orv3d::Frame raw = camera_.get_raw_frame(false);
    orv3d::Frame display = Placeholder8();
    if (delivers3d_) {
        const int32_t type = camera_.get_type();
        // Types 2, 3 and 5 deliver line-scan data, but only 2 and 3 have a second peak: type 5
        // with peaks_ at 2 decodes peak 0 with line scan and leaves peak 1 out.
        const bool lineScan = type == 2 || type == 3 || type == 5;
        DecodePeak(c0, 0, lineScan);
        if (peaks_ == 2 && (type == 2 || type == 3))
            DecodePeak(c1, 1, lineScan);
        display = delivers2d_ ? camera_.get_frame(true) : GetBlankFrame();
    } else {
        display = raw;
        if (c0.Rows() > 0)
            c0 = RMapCluster();
    }
    // Comes before the posting below, which replaces a full cluster by an empty one and would
    // leave no newest row to publish.
    Publish(raw, display, c0, c1);
    // With maxProfiles_ at 800, the frame that fills row 799 sends the cluster off at once instead
    // of leaving it to the next frame.
    if (c0.Rows() >= maxProfiles_) {
        PostCluster(c0, 0);
        c0 = RMapCluster();
    }
    if (c1.Rows() >= maxProfiles_) {
        PostCluster(c1, 1);
        c1 = RMapCluster();
    }
    // Reached only by frames that raised no error, so timeouts and failed frames do not count
    // towards the rate.
    std::lock_guard lock(rateMutex_);
    ++frames_;
}

void wxRMGrabberThread::DecodePeak(RMapCluster& cluster, int32_t peak, bool lineScan) {
    // An empty cluster is allocated at the current profile length. One whose length no longer
    // fits, as after a resume with new settings, is posted and replaced; otherwise the profile is
    // appended.
    if (cluster.Rows() == 0) {
        cluster = RMapCluster(profileLength_, maxProfiles_);
    } else if (cluster.rangeMap.get_profiles_length() != profileLength_ ||
               cluster.Rows() >= maxProfiles_) {
        // A full cluster goes before the append too: a frame that failed after taking the
        // last free row must not leave every later frame without a row.
        PostCluster(cluster, peak);
        cluster = RMapCluster(profileLength_, maxProfiles_);
    }
    // The row count before the append is the index of the new row. The three maps each grow by
    // one, so this index holds for all of them and for the line-scan image.
    const int32_t row = cluster.Rows();
    orv3d::Profile range = cluster.rangeMap.get_new_profile();
    const orv3d::Profile width = cluster.widthMap.get_new_profile();
    const orv3d::Profile quality = cluster.qualityMap.get_new_profile();
    (peak == 0 ? failedRow0_ : failedRow1_) = row;
    // From here to the end of the method the row is marked as failed, so an exception from any of
    // the reads below lets ClearFailedRows find it.
    if (range.length() < 1)
        throw orv3d::Error(-1, "profile's index not valid");
    camera_.get_profile(range, true, peak);
    camera_.get_width(width.values(), profileLength_, true, peak);
    camera_.get_quality(quality.values(), profileLength_, true, peak);
    if (lineScan)
        camera_.get_linescan(cluster.LineScanPixel(0, row), profileLength_, true, peak);
    (peak == 0 ? failedRow0_ : failedRow1_) = -1;
}

// A row whose frame failed holds no data: zeros, never stale values of an older cluster.
void wxRMGrabberThread::ClearFailedRows() {
    const auto clear = [](RMapCluster* c, int32_t row) {
        // A row of -1 means that no read was interrupted. The other tests keep the clearing within
        // rows that the cluster really has.
        if (c == nullptr || row < 0 || row >= c->Rows())
            return;
        ZeroRow(c->rangeMap, row);
        ZeroRow(c->widthMap, row);
        ZeroRow(c->qualityMap, row);
        if (row < c->frameHeight)
            std::memset(c->LineScanPixel(0, row), 0,
                        sizeof(uint16_t) * static_cast<size_t>(c->frameWidth));
    };
    clear(working0_, failedRow0_);
    clear(working1_, failedRow1_);
    failedRow0_ = failedRow1_ = -1;
}

// Hands on what has been collected when no further frame comes, for example 300 rows of 800, so
// the window does not wait for a full cluster.
void wxRMGrabberThread::PostPartial(RMapCluster& c0, RMapCluster& c1) {
    if (c0.Rows() > 0) {
        PostCluster(c0, 0);
        c0 = RMapCluster();
    }
    if (c1.Rows() > 0) {
        PostCluster(c1, 1);
        c1 = RMapCluster();
    }
}

void wxRMGrabberThread::Publish(const orv3d::Frame& raw, const orv3d::Frame& display,
                                const RMapCluster& c0, const RMapCluster& c1) {
    // The worker does not wait for a reader that is copying the frames. It skips this update,
    // which costs one preview only, as the rows stay in their clusters.
    std::unique_lock lock(dataMutex_, std::try_to_lock);
    if (!lock.owns_lock())
        return;
    newestRaw_ = raw;
    newestDisplay_ = display;
    // The row is copied here, not read later by the GUI from the map the loop keeps filling.
    const int32_t rows0 = c0.Rows();
    newestRow0_ = rows0 > 0 ? RowValues(c0.rangeMap, rows0 - 1) : std::vector<float>();
    const int32_t rows1 = c1.Rows();
    newestRow1_ = rows1 > 0 ? RowValues(c1.rangeMap, rows1 - 1) : std::vector<float>();
    newData_ = true;
}

void wxRMGrabberThread::ResetNewest() {
    std::lock_guard lock(dataMutex_);
    newestRaw_ = Placeholder8();
    newestDisplay_ = Placeholder8();
    newestRow0_.clear();
    newestRow1_.clear();
}

void wxRMGrabberThread::PausePoint() {
    bool froze = false;
    {
        std::lock_guard lock(pauseMutex_);
        if (pauseRequest_) {
            vz3dcam::Error e;
            // The freeze comes before the notification, so Pause returns only once the camera has
            // been told to stop. This call records an error instead of throwing, which lets a
            // failed freeze release the waiting thread before it is raised below.
            vz3dcam_camera_freeze(camera_.handle(), e.get());
            running_ = false;
            pauseRequest_ = false;
            paused_.notify_all();
            froze = true;
            e.throw_if_failed();
        }
    }
    if (!froze)
        return;
    CameraKinds kinds;
    std::exception_ptr failure;
    {
        std::unique_lock lock(resumeMutex_);
        resumed_.wait(lock, [&] { return resumePending_ || stopRequest_.load(); });
        resumePending_ = false;
        kinds = resumeKinds_;
        // Leaves null behind, so a failure is raised once and not again at a later resume.
        failure = std::exchange(resumeFailure_, nullptr);
        // Running again before the camera is touched, and before a pause can look: a pause
        // asked from here on waits for the next pause point instead of meeting the restart.
        std::lock_guard running(pauseMutex_);
        running_ = true;
    }
    // On a stop the camera stays frozen, and the loop condition in Entry ends the thread.
    if (!stopRequest_) {
        ResetNewest();
        if (failure)
            std::rethrow_exception(failure);
        // Taken before grabbing restarts, so the first new frame is decoded with the new profile
        // length.
        UseCameraKinds(kinds);
        vz3dcam::Error e;
        vz3dcam_camera_grab(camera_.handle(), e.get());
        e.throw_if_failed();
    }
}

void wxRMGrabberThread::PostCluster(RMapCluster cluster, int32_t peak) {
    wxThreadQueue<RMapCluster>* queue = peak == 0 ? &queue0_ : peak == 1 ? &queue1_ : nullptr;
    // A full queue drops the cluster without an event, so the grab never waits for the window
    // thread.
    if (queue == nullptr || queue->IsFull())
        return;
    const int32_t rows = cluster.Rows();
    if (rows > 0) {
        // Cut with the cluster's own width: the camera's length may have changed since.
        const int32_t width = cluster.frameWidth;
        // The corners are inclusive: 1024 values and 300 rows give 0, 0, 1023, 299. The image was
        // allocated at full height, so the rows not filled are cut away.
        const int32_t area[4] = {0, 0, width - 1, rows - 1};
        cluster.lineScanFrame = orv3d::Frame(cluster.lineScanFrame, area);
        cluster.RefreshAddress();
    }
    queue->Post(cluster);
    // Sent after the cluster is in the queue, so the handler finds it there. AddPendingEvent only
    // queues the event, and the handler's own thread processes it later.
    if (handler_ != nullptr)
        handler_->AddPendingEvent(wxCommandEvent(wxEVT_CLUSTER_READY, eventId_));
}

} // namespace vz3dsuite
