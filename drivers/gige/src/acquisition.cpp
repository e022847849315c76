// Grabbing with the GigE driver on the vAZI layer: start and stop, buffer retrieval and frame
// assembly, lost frames, link loss and return, and the "Height" follow-up.
#include <iostream>

#include "acquire/error.h"
#include "camera_model.h"
#include "drivers/property_names.h"
#include "gige_frame_grabber.h"
#include "platform/clock.h"
#include "platform/debuglog.h"

namespace orv3d::core::driver {

// Runs the camera's acquisition on the stream and its pipeline. grab() reads the frame geometry
// into layout_ and starts the camera; CreateFrame() fetches one buffer, splits it by that layout
// and adds the frames to queue_, from which wait() and getFrame() serve the caller, fetching again
// only when it is empty. When the link drops the stream is closed; when it returns the stream is
// reopened and grab() runs again, with reconnected_ telling it to keep the queue. driver_lock_
// keeps buffer retrieval apart from closing and reopening.
void GigEFrameGrabber::grab() {
    if (grabbing_)
        return;
    if (stream_ == nullptr || pipeline_ == nullptr)
        throw orv3d::Error(-18, "Error creating and opening stream");
    // Zero stands for no earlier buffer, so CreateFrame() skips the gap check for the first one.
    last_timestamp_ = 0;
    std::int64_t width = 0, height = 0, payload = 0;
    if (width_ != nullptr)
        width_->GetValue(width);
    if (height_ != nullptr)
        height_->GetValue(height);
    layout_.width = static_cast<int32_t>(width);
    layout_.height = static_cast<int32_t>(height);
    layout_.column_step = 1;
    layout_.row_step = layout_.width;

    if (payload_size_ != nullptr)
        payload_size_->GetValue(payload);
    const uint32_t size = PipelineBufferSize(payload);
    pipeline_->SetBufferSize(size);
    pipeline_->SetBufferCount(PipelineBufferCount(size));

    if (reconnected_) {
        reconnected_ = false; // a restart after a link loss keeps frames and counts
    } else {
        ReleaseQueue();
        lost_count_ = 0;
        last_stream_error_count_ = 0;
    }
    if (device_gev_ != nullptr && stream_gev_ != nullptr &&
        !device_gev_
             ->SetStreamDestination(stream_gev_->GetLocalIPAddress(), stream_gev_->GetLocalPort(),
                                    0)
             .IsOK())
        std::cout << "Setting stream destination failed" << std::endl;

    // freeze() leaves the pipeline running, so the next grab finds it started and resets it
    // instead.
    const PvResult started = pipeline_->IsStarted() ? pipeline_->Reset() : pipeline_->Start();
    if (!started.IsOK())
        throw orv3d::Error(-18, "Error on GigEFrameGrabber::grab(), m_lPipeline->Start() -> %s",
                           started.GetDescription().GetAscii());

    PvGenParameterArray* p = device_->GetParameters();
    peaks_ = 1;
    std::int64_t value = 0;
    if (model_ <= 3 && p->GetIntegerValue("PeakDetector_NrOfPeaks", value).IsOK())
        peaks_ = static_cast<int32_t>(value);
    bool combine = false;
    if (frame_combine_ != nullptr)
        frame_combine_->GetValue(combine);
    frame_combine_on_ = combine;
    // One frame per buffer unless combining is on, the mode is "Mode_3Donly" and the number of
    // frames can be read; a single failed check leaves the 1.
    layout_.frames_per_buffer = 1;
    PvString mode;
    if (combine && peak_detector_mode_ != nullptr && peak_detector_mode_->GetValue(mode).IsOK() &&
        mode == "Mode_3Donly" && frames_to_combine_ != nullptr &&
        frames_to_combine_->GetValue(value).IsOK())
        layout_.frames_per_buffer = static_cast<int32_t>(value);

    // 0 is also the fallback when the feature cannot be read, so a failed read does not stop the
    // grab.
    int32_t data_format = 0;
    if (model_ >= 2 && model_ <= 5) {
        int read = 0;
        try {
            getGenICamFeatureI(orv3d::driver::PropertyNameTable::Shared().Lookup(
                                   model_, "PeakDetector.DataFormat3D"),
                               &read);
            data_format = read;
        } catch (const orv3d::Error&) {
            data_format = 0;
        }
    }
    layout_.rows_per_frame = RowsPerFrame(model_, data_format, peaks_);

    char pixel_format[2] = {0, 0}; // stays "" when the format is none of the three
    getGenICamFeatureS("PixelFormat", pixel_format, sizeof pixel_format);
    switch (std::atoi(pixel_format)) {
    case 0:
        layout_.datatype = 8;
        layout_.column_step = 1;
        break;
    case 1:
    case 2:
        // Two bytes per pixel: the copy and the row step cover both.
        layout_.datatype = 16;
        layout_.column_step = 2;
        layout_.row_step = 2 * static_cast<int64_t>(layout_.width);
        break;
    default:
        break;
    }

    // The camera's missed-trigger counters and its timestamp restart with each grab. Results are
    // not checked, so a command that the camera lacks does not stop the grab.
    stream_->GetParameters()->ExecuteCommand("Reset");
    for (const char* command : {"Counter_MissedTriggerReset", "Counter_MissedBurstTriggerReset",
                                "Counter_MissedFrameCombineReset", "GevTimestampControlReset"})
        p->ExecuteCommand(command);
    grabbing_ = true;
    // The transport layer parameters are locked before the camera starts; freeze() goes the other
    // way, stopping first and unlocking after.
    if (tl_locked_ != nullptr && !tl_locked_->SetValue(1).IsOK())
        throw orv3d::Error(-18, "Error on GigEFrameGrabber::grab(), m_lTLLocked->SetValue(1)");
    const PvResult start = start_ != nullptr ? start_->Execute()
                                             : PvResult(PvResult::Code::NOT_FOUND,
                                                        "the camera has no AcquisitionStart");
    if (!start.IsOK())
        throw orv3d::Error(-18, "Error on GigEFrameGrabber::grab(), m_lStart->Execute() -> %s",
                           start.GetDescription().GetAscii());
}

// Drops the queued frames even when no grab is running. grabbing_ turns false only after the
// camera has stopped and the parameters are unlocked, so if either step throws, a later freeze()
// tries again.
void GigEFrameGrabber::freeze() {
    ReleaseQueue();
    if (!grabbing_)
        return;
    const PvResult stopped =
        stop_ != nullptr ? stop_->Execute() : PvResult(PvResult::Code::NOT_FOUND);
    if (!stopped.IsOK())
        throw orv3d::Error(-18, "Error on GigEFrameGrabber::freeze(), m_lStop->Execute()");
    if (tl_locked_ != nullptr && !tl_locked_->SetValue(0).IsOK())
        throw orv3d::Error(-18, "Error on GigEFrameGrabber::freeze(), m_lTLLocked->SetValue(0)");
    grabbing_ = false;
    platform::clock::sleep_ms(150);
}

// Waits for one buffer and adds its frames to queue_. A timeout or a timestamp gap gives no_frame;
// a closed stream, a failed retrieval, a bad buffer or new stream errors throw. Once a buffer has
// been retrieved, each path must hand it back with ReleaseBuffer, also when assembly throws.
GigEFrameGrabber::Retrieval GigEFrameGrabber::CreateFrame(uint32_t timeout_ms) {
    end_of_block_ = false;
    std::unique_lock lock(driver_lock_);
    if (stream_ == nullptr || !stream_->IsOpen() || pipeline_ == nullptr ||
        !pipeline_->IsStarted()) {
        // Unlocking before the sleep lets the link callbacks reopen the stream meanwhile. The
        // sleep itself keeps a polling caller from spinning while the stream is closed.
        lock.unlock();
        platform::clock::sleep_ms(timeout_ms);
        throw orv3d::Error(-4096, "Error on CreateFrame, Stream is NOT opened");
    }
    PvBuffer* buffer = nullptr;
    PvResult operation;
    const PvResult retrieved = pipeline_->RetrieveNextBuffer(&buffer, timeout_ms, &operation);
    if (!retrieved.IsOK()) {
        lock.unlock();
        const uint32_t code = retrieved.GetCode();
        if (code == PvResult::Code::TIMEOUT)
            return Retrieval::no_frame;
        if (code == PvResult::Code::NOT_CONNECTED)
            connected_ = false;
        // A lost connection gets -4096, the same as a closed stream; other codes count down from
        // -4097, so a code of 5 would give -4102.
        throw orv3d::Error(code == PvResult::Code::NOT_CONNECTED ? -4096
                                                                 : -(4097 + static_cast<int>(code)),
                           "Error on GigEFrameGrabber, failing RetrieveNextBuffer: %s",
                           retrieved.GetCodeString().GetAscii());
    }
    // retrieved tells whether a buffer came, operation whether its content is good. A bad buffer
    // counts for all the frames it should have held: with 4 frames per buffer, lost_count_ rises
    // by 4.
    if (!operation.IsOK()) {
        pipeline_->ReleaseBuffer(buffer);
        lock.unlock();
        lost_count_ += layout_.frames_per_buffer;
        platform::debug_output(operation.GetCodeString().str() + "\n");
        if (operation.GetCode() == PvResult::Code::INCOMPLETE_BUFFER)
            throw orv3d::Error(-51, "Transient error acquiring buffer: %s",
                               operation.GetCodeString().GetAscii());
        throw orv3d::Error(-4097, "Error on succesful RetrieveNextBuffer: %s",
                           operation.GetCodeString().GetAscii());
    }
    const uint64_t timestamp = buffer->GetTimestamp();
    Assembly assembled;
    try {
        assembled =
            AssembleFrames(buffer->GetDataPointer(), buffer->GetAcquiredSize(), layout_, queue_);
    } catch (...) {
        pipeline_->ReleaseBuffer(buffer);
        throw;
    }
    pipeline_->ReleaseBuffer(buffer);
    lock.unlock();
    queued_count_ += assembled.queued;
    lost_count_ += assembled.lost;
    end_of_block_ = assembled.end_marker;

    PvGenParameterArray* s = stream_->GetParameters();
    std::int64_t errors = 0, last_error = 0;
    s->GetIntegerValue("ErrorCount", errors);
    s->GetEnumValue("LastError", last_error);
    // Only the increase counts: with 3 remembered and ErrorCount at 5, lost_count_ rises by 2.
    // Frames assembled above stay queued although this throws, and the next wait() finds them.
    if (errors - last_stream_error_count_ > 0 && last_error == PvResult::Code::DATA_LOST) {
        lost_count_ += static_cast<int32_t>(errors - last_stream_error_count_);
        last_stream_error_count_ = errors;
        PvString name;
        s->GetEnumValue("LastError", name);
        throw orv3d::Error(-6915, "Error on GigEFrameGrabber, Stream errors: %s", name.GetAscii());
    }

    // exchange stores the new timestamp and returns the old one in one step. When the gap is too
    // large, the frames stay in queue_ even though the result is no_frame.
    const uint64_t previous = last_timestamp_.exchange(timestamp);
    if (timestamp_gap_limit_ != 0 && previous != 0 && timestamp - previous > timestamp_gap_limit_)
        return Retrieval::no_frame;
    return Retrieval::frame;
}

// Answers from the queue first, then reports a pending end of block once, with the same -16 as a
// timeout, and only then asks CreateFrame() for a buffer. Exceptions from CreateFrame() pass
// through without filling err.
int GigEFrameGrabber::wait(uint32_t timeout_ms, orv3d_error* err) {
    if (!queue_.empty())
        return orv3d::ClearErrorRecord(err);
    if (end_of_block_) {
        end_of_block_ = false;
        return orv3d::SetErrorRecord(err, -16, "%s", "");
    }
    if (CreateFrame(timeout_ms) == Retrieval::no_frame)
        return orv3d::SetErrorRecord(err, -16, "%s", "");
    return orv3d::ClearErrorRecord(err);
}

orv3d::core::Frame* GigEFrameGrabber::getFrame() {
    // A successful wait() can mean just that a buffer was taken, so the queue is checked again
    // before a frame is handed out.
    if (queue_.empty() && (wait(0, nullptr) != 0 || queue_.empty()))
        throw orv3d::Error(-18, "No frames were queued and none could be grabbed");
    --queued_count_;
    return HandOut(queue_, owner_);
}

// Sums the stream's counters, lost_count_ and the camera's own counters. Null objects and counters
// that cannot be read add nothing, and a camera counter is read only after its update command
// succeeded.
int GigEFrameGrabber::getLostFramesCounter() {
    int64_t total = 0;
    auto add = [&](PvGenParameterArray* a, const char* name) {
        std::int64_t v = 0;
        if (a != nullptr && a->GetIntegerValue(name, v).IsOK())
            total += v;
    };
    if (stream_ != nullptr) {
        PvGenParameterArray* s = stream_->GetParameters();
        add(s, "PipelineBlocksDropped");
        add(s, "BlockIDsMissing");
        if (family_ == 1)
            add(s, "BlocksDropped");
    }
    total += lost_count_;
    if (device_ != nullptr) {
        PvGenParameterArray* p = device_->GetParameters();
        static constexpr struct {
            const char* update;
            const char* counter;
        } kCounters[] = {
            {"Counter_MissedTriggerUpdate", "Counter_MissedTrigger"},
            {"Counter_MissedBurstTriggerUpdate", "Counter_MissedBurstTrigger"},
            {"Counter_MissedFrameCombineUpdate", "Counter_MissedFrameCombine"},
        };
        for (const auto& c : kCounters)
            if (p->ExecuteCommand(c.update).IsOK())
                add(p, c.counter);
    }
    // Keeps the low 32 bits: a total of 4294967297 would come back as 1.
    return static_cast<int32_t>(static_cast<uint32_t>(total));
}

// Failed steps are printed rather than thrown, so the later ones still run. The abort and flush
// come before driver_lock_ is taken, since CreateFrame() can hold it for a whole timeout inside
// RetrieveNextBuffer.
void GigEFrameGrabber::StopAndCloseStream() {
    const PvResult stopped =
        stop_ != nullptr ? stop_->Execute() : PvResult(PvResult::Code::NOT_FOUND);
    if (!stopped.IsOK())
        std::cout << "Unable to stop acquisition\n";
    if (tl_locked_ != nullptr)
        tl_locked_->SetValue(0);
    if (device_gev_ != nullptr && !device_gev_->ResetStreamDestination(0).IsOK())
        std::cout << "Unable to reset stream destination\n";
    if (stream_ != nullptr) {
        stream_->AbortQueuedBuffers();
        if (stream_gev_ != nullptr)
            stream_gev_->FlushPacketQueue();
    }
    {
        std::lock_guard lock(driver_lock_);
        if (pipeline_ != nullptr && pipeline_->IsStarted())
            pipeline_->Stop();
        if (stream_ != nullptr && stream_->IsOpen()) {
            std::cout << "Closing stream\n";
            stream_->Close();
        }
    }
    grabbing_ = false;
}

// The stop leaves grabbing_ false; without that, the grab() in OnLinkReconnected() would return at
// once.
void GigEFrameGrabber::OnLinkDisconnected(PvDevice*) {
    StopAndCloseStream();
    connected_ = false;
    reconnected_ = false;
}

void GigEFrameGrabber::OnLinkReconnected(PvDevice*) {
    std::unique_lock lock(driver_lock_);
    // The device may have come back at another address; the layer knows where.
    if (device_gev_ != nullptr)
        ip_address_ = device_gev_->GetIPAddress().str();
    const PvResult opened = stream_gev_ != nullptr ? stream_gev_->Open(PvString(ip_address_))
                                                   : PvResult(PvResult::Code::NOT_SUPPORTED);
    if (!opened.IsOK()) {
        std::cout << "Error opening stream to device\n";
        return;
    }
    // Has to be set before grab(), which clears it and then keeps the queue and the lost counts.
    // The lock is still held, so CreateFrame() cannot retrieve while the pipeline restarts.
    reconnected_ = true;
    ++reconnections_;
    try {
        grab();
    } catch (const std::exception& e) {
        platform::debug_output(std::string("Restarting acquisition failed: ") + e.what() + "\n");
    }
    lock.unlock();
    connected_ = true;
}

// Copies "HeightInterface" into "Height" when the changed parameter is in the list for this model:
// "Window_H" counts for model 1 but not for model 2. Does nothing during a grab, whose layout_ is
// already fixed, or for models outside 1 to 5.
void GigEFrameGrabber::HeightFollowUp(PvGenParameter* parameter) {
    const std::string name = parameter->GetName().str();
    static const std::vector<std::string> kModel1 = {
        "PeakDetector_Mode", "Window_H", "FrameCombine_Enable", "FrameCombine_NrOfFrames"};
    static const std::vector<std::string> kModel23 = {
        "PeakDetector_Mode", "PeakDetector_NrOfPeaks", "Peak0_3DH",
        "Peak1_3DH",         "FrameCombine_Enable",    "FrameCombine_NrOfFrames"};
    static const std::vector<std::string> kModel45 = {"LineFinder_Mode", "LineFinder_DataFormat3D",
                                                      "Peak0_3DH", "FrameCombine_Enable",
                                                      "FrameCombine_NrOfFrames"};
    const std::vector<std::string>* counting = nullptr;
    if (model_ == 1)
        counting = &kModel1;
    else if (model_ == 2 || model_ == 3)
        counting = &kModel23;
    else if (model_ == 4 || model_ == 5)
        counting = &kModel45;
    if (counting == nullptr || grabbing_ ||
        std::find(counting->begin(), counting->end(), name) == counting->end())
        return;
    if (model_ == 5 && name == "LineFinder_Mode")
        platform::clock::sleep_ms(500);
    std::int64_t height = 0;
    if (!device_->GetParameters()->GetIntegerValue("HeightInterface", height).IsOK())
        return;
    try {
        setGenICamFeatureI("Height", static_cast<int>(height));
    } catch (...) {
        // A failed follow-up leaves "Height" as it was.
    }
}

} // namespace orv3d::core::driver
