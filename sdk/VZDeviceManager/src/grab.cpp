// The grab loop, the image queue and the image fetch.
#include "device_private.h"

#include "VZDeviceManager/VZImageTypes.h"
#include "platform/clock.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace vzdevice;
using VZCameraDLL::VZBuffer;
using VZCameraDLL::VZImage;

// Runs a grab from start to end and hands its frames to readers. startGrab returns only when the
// run is over, so stopping and fetching belong on other threads. grabCamera queues at most 10
// frames; getImage gives out the newest and marks it delivered, and removeImageFromQueue then
// drops it with the older ones. Once startGrab has claimed the run, its exits go through endRun,
// which clears the flags and wakes stopGrab. Where both are needed, imageMutex is taken before
// queueMutex.
int VZCameraDevice::startGrab(bool keepCopy, bool acceptBad) {
    keepImageCopy = keepCopy;
    acceptCorrupted = acceptBad;
    if (camera->IsConnected() == 0)
        return code::notConnected;
    {
        std::lock_guard lock(priv->stopMutex);
        // grabbing goes false as soon as a stop is asked for, but loopRunning holds until endRun.
        // Testing both refuses a new run while the old one still uses the stream.
        if (grabbing.load() || priv->loopRunning)
            return code::grabAlreadyStarted;
        grabbing = true;
        priv->loopRunning = true;
    }
    return on_call_thread([&] { return grabCamera(); });
}

// Every way out of a run: the stream goes, waiters are told, grabbing is clear.
void VZCameraDevice::endRun() {
    {
        // The statistics use the stream under this lock, so they see it whole or find null.
        std::lock_guard lock(priv->streamMutex);
        delete stream;
        stream = nullptr;
    }
    {
        // Changed under the mutex stopGrab waits with, so it cannot miss the wake-up between its
        // test and its sleep.
        std::lock_guard lock(priv->stopMutex);
        grabbing = false;
        stopRequested = false;
        priv->loopRunning = false;
        priv->grabEnded.notify_all();
    }
    // Readers waiting for a frame must also wake when no more will come.
    priv->notifyImageListeners();
}

// Listeners run on the grab thread with listenerMutex held: they must be quick, and must not add
// or remove listeners, which would lock it again. Ids count up from 1 and are not reused.
int VZCameraDevice::addImageListener(std::function<void()> listener) {
    std::lock_guard lock(priv->listenerMutex);
    const int id = priv->nextListenerId++;
    priv->imageListeners.emplace(id, std::move(listener));
    return id;
}

// Waits for a notification in progress, so after the return the listener is no longer called. An
// unknown id does nothing.
void VZCameraDevice::removeImageListener(int id) {
    std::lock_guard lock(priv->listenerMutex);
    priv->imageListeners.erase(id);
}

int VZCameraDevice::grabCamera() {
    set_thread_priority(+1);
    pixelType = getPixelType();
    colorPixelType = VZImageTypes::IsColorPixelType(pixelType);
    bitsPerPixel = VZImageTypes::GetNumBits(pixelType);
    bytesPerPixel = VZCameraDLL::GetPixelSizeBytes(pixelType);
    colorCamera = camera->isColorCamera();
    windowWidth = 0;
    krCamera = camera->isKRCamera();
    std::int64_t value = 0;
    // These cameras send coded frames; windowWidth is the width getImageBuffer decodes them to.
    if (krCamera) {
        camera->GetFeatureInt("Window_W", value);
        windowWidth = value;
        width = value;
    } else {
        camera->GetFeatureInt("Width", value);
        width = value;
    }
    // Cleared so that the width cannot pass for the height if the read leaves value alone.
    value = 0;
    camera->GetFeatureInt("Height", value);
    height = value;

    VZCameraDLL::camera_info_types protocol = VZCameraDLL::camera_info_types(0);
    VZCameraDLL::VZCameraInfo* info = cameraInfo;
    if (info == nullptr) // a camera connected by its owner
        camera->GetCameraInfo(info);
    if (info != nullptr)
        protocol = info->GetProtocol();
    if (const int r = addStream(protocol); r != 0) {
        // startGrab has already set grabbing and loopRunning; without endRun every later start
        // would be refused.
        endRun();
        return r;
    }
    if (const auto r = camera->Grab(); r != 0) {
        lastError = as_int(r);
        std::printf("Error: %s\n", r.GetDescription().c_str());
        std::fflush(stdout);
        endRun();
        return code::grabFailed;
    }
    if (ICameraEventReceiver* r = receiver.load())
        r->OnGrabStartedEvent();
    {
        // The last run's frames are dropped here and not at its end, so they can still be fetched
        // after it stops.
        std::lock_guard lock(priv->queueMutex);
        priv->clearQueue();
    }
    grabError = 0;
    // Otherwise framesStopped would measure the silence from a frame of the previous run.
    priv->lastFrameMs = 0;

    VZCameraDLL::VZResult last = 0;
    while (grabbing.load() && camera->IsConnected() != 0) {
        auto* buffer = new VZBuffer;
        last = stream->GetNextBuffer(buffer);
        lastError = as_int(last);
        grabError = static_cast<std::int32_t>(last.GetInternalCode());
        // At least 1, because 0 stands for no frame yet.
        if (buffer->GetRawData() != nullptr)
            priv->lastFrameMs = std::max<std::uint64_t>(platform::clock::now_ms(), 1);
        // A buffer without data is always dropped; one with data but an error is kept only if
        // corrupted frames are accepted.
        if (buffer->GetRawData() == nullptr || (last != 0 && !acceptCorrupted.load())) {
            delete buffer;
        } else if (!try_lock_queue(priv->queueMutex)) {
            // The queue stayed locked through all 11 tries; giving up this frame keeps the loop
            // receiving.
            delete buffer;
            continue;
        } else {
            // A full queue is emptied whole, the delivered frame included: 10 frames become 0,
            // then 1 with the new one.
            if (priv->imageQueue.size() >= 10)
                priv->clearQueue();
            priv->imageQueue.push_back(buffer);
            // Released before the listeners are told, so a reader they wake can take the lock.
            priv->queueMutex.unlock();
            priv->notifyImageListeners();
        }
        const std::uint64_t n = stream->GetAcquisitionFrameCount();
        if (n > 0 && stream->GetStreamStatistics().totalFrames >= n) {
            if (ICameraEventReceiver* r = receiver.load())
                r->OnGrabFinishedEvent();
            grabbing = false;
            break;
        }
    }
    if (camera->IsConnected() != 0) {
        // Freeze's code replaces that of the last buffer, so a run whose last receive timed out
        // still returns 0 when Freeze succeeds.
        last = camera->Freeze();
        lastError = as_int(last);
    }
    const int result = lastError.load();
    endRun();
    return result;
}

// Must not be called from a listener or receiver call on the grab thread: the loop could not end
// while it waits, and the call would time out after 5 seconds.
int VZCameraDevice::stopGrab() {
    if (!grabbing.load())
        return code::grabNotStarted;
    std::unique_lock lock(priv->stopMutex);
    grabbing = false;
    stopRequested = true;
    // Waits on loopRunning, as grabbing was cleared just above. The wait releases stopMutex, which
    // endRun needs. After a timeout grabbing stays false, so the loop still ends at its next
    // check.
    const bool ended =
        platform::clock::wait_for(lock, priv->grabEnded, 5000, [&] { return !priv->loopRunning; });
    if (!ended) {
        stopRequested = false;
        return code::stopTimeout;
    }
    return 0;
}

namespace {

// Forgets the old data pointer without freeing it, so the caller must release the previous image
// before reusing a record.
void reset_record(VZCameraBuffer& b, std::int32_t bits, float bytes) {
    b.data = nullptr;
    b.width = 0;
    b.height = 0;
    b.size = 0;
    b.frameCounter = 0;
    b.isColor = false;
    b.bitsPerPixel = bits;
    b.bytesPerPixel = bytes;
}

std::uint8_t* copy_of(const std::uint8_t* data, std::uint64_t size) {
    auto* out = new std::uint8_t[size];
    std::memcpy(out, data, size);
    return out;
}

} // namespace

int VZCameraDevice::getImage(VZCameraBuffer* display, VZCameraBuffer* histogram) {
    if (display == nullptr)
        return static_cast<int>(0x803B0000u);
    VZImage fetched;
    std::lock_guard lock(priv->imageMutex);
    reset_record(*display, bitsPerPixel, bytesPerPixel);
    if (histogram != nullptr)
        reset_record(*histogram, bitsPerPixel, bytesPerPixel);
    int r = on_call_thread([&] { return getImageBuffer(display, histogram, fetched); });
    // Mono8 is shown as it comes: getImageBuffer has already filled the records, and lastImage is
    // only kept for saving. Other formats need a new lastImage each time, as convertImage writes
    // into it.
    if (pixelType == vzPixelMono8) {
        if (r == 0 && keepImageCopy) {
            delete lastImage;
            lastImage = new VZImage(fetched);
        }
    } else if (r == 0) {
        delete lastImage;
        lastImage = new VZImage;
        r = on_call_thread([&] { return convertImage(display, histogram, fetched); });
    }
    return r;
}

int VZCameraDevice::getImageBuffer(VZCameraBuffer* display, VZCameraBuffer* histogram,
                                   VZImage& image) {
    set_thread_priority(-1);
    if (pixelType == vzPixelUnknown)
        return code::unknownPixel;
    if (!try_lock_queue(priv->queueMutex))
        return code::imageNotAvailable;
    // try_lock_queue already holds the mutex; adopting it releases it on every return below.
    std::lock_guard lock(priv->queueMutex, std::adopt_lock);
    // Nothing new since the last fetch counts as an empty queue: a frame goes out once.
    if (priv->imageQueue.empty() || priv->imageQueue.back() == priv->delivered)
        return code::imageNotAvailable;
    // The newest frame, not the oldest: with 1, 2 and 3 queued, 3 goes out. It stays in the queue,
    // and the lock keeps the grab loop from deleting it meanwhile.
    VZBuffer* frame = priv->imageQueue.back();
    display->frameCounter = static_cast<std::int64_t>(frame->GetFrameCounter());
    VZCameraDLL::VZResult r = 0;
    if (krCamera) {
        VZImage coded;
        r = frame->GetImage(coded);
        if (r == 0) {
            // A negative width becomes 0 here; cast to unsigned it would turn into a huge one.
            const auto w = static_cast<std::uint32_t>(std::max<std::int64_t>(windowWidth, 0));
            const std::uint32_t size =
                VZImageTypes::CalculateImageSize(pixelType, w, coded.GetHeight());
            VZImage decoded(pixelType, size, w, coded.GetHeight(), 0, 0, 0, 0);
            const auto d = coded.DemodulateKR(decoded, colorCamera);
            if (d != 0) {
                lastError = as_int(d);
                return code::demodulateFailed;
            }
            image = decoded;
        }
    } else if (pixelType == vzPixelMono8) {
        r = frame->GetImage(image);
    } else {
        // convertImage reads this image after the queue lock is released, when the grab loop may
        // already have deleted the frame.
        r = frame->GetImageCopy(image);
    }
    if (r != 0) {
        lastError = as_int(r);
        return code::imageNotAvailable;
    }
    // For other formats data stays null until convertImage fills it.
    if (pixelType == vzPixelMono8)
        display->data = copy_of(image.GetImageData(), image.GetImageSize());
    display->height = image.GetHeight();
    display->width = image.GetWidth();
    display->size = image.GetImageSize();
    display->isColor = colorPixelType;
    display->bitsPerPixel = bitsPerPixel;
    if (pixelType == vzPixelMono8 && histogram != nullptr) {
        histogram->isColor = display->isColor;
        histogram->frameCounter = display->frameCounter;
        histogram->height = display->height;
        histogram->bitsPerPixel = display->bitsPerPixel;
        histogram->bytesPerPixel = display->bytesPerPixel;
        histogram->size = display->size;
        histogram->width = display->width;
        // A second array, so that each record can be freed on its own.
        histogram->data = copy_of(display->data, display->size);
        histogram->pixelType = vzPixelMono8;
    }
    // Marked only on success, so a fetch that failed can try the same frame again.
    priv->delivered = frame;
    lastError = 0;
    return 0;
}

int VZCameraDevice::removeImageFromQueue() {
    std::lock_guard lock(priv->queueMutex);
    auto& queue = priv->imageQueue;
    if (queue.empty())
        return code::queueEmpty;
    if (queue.front() == nullptr)
        return code::nullBuffer;
    // The delivered frame goes with every older one; otherwise the oldest goes.
    const auto found = std::find(queue.begin(), queue.end(), priv->delivered);
    const bool delivered = priv->delivered != nullptr && found != queue.end();
    // With 1, 2, 3, 4 queued and 3 delivered, 4 remains; with none delivered only 1 goes.
    const auto end = delivered ? found + 1 : queue.begin() + 1;
    for (auto it = queue.begin(); it != end; ++it)
        delete *it;
    queue.erase(queue.begin(), end);
    // A later buffer could get the same address and be taken for one already handed out.
    if (delivered)
        priv->delivered = nullptr;
    return 0;
}
