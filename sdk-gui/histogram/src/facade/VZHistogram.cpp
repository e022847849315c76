// The histogram facade: the window made embedded or stand-alone, buffers taken converted or raw
// (decoded when coded), and the window shown, hidden and closed.
#include "VZHistogram/VZHistogram.h"

#include "VZDeviceManager/VZImageTypes.h"
#include "VZHistogramWidget/VZHistogramController.h"
#include "histogram_setup.h"
#include "platform/clock.h"
#include "platform/debuglog.h"

#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

// The bin arrays of one set-up; a run still counting keeps its set alive after a new set-up.
struct Bins {
    std::vector<std::uint32_t> grey, colour[3];
};

// The images of one raw hand-over, kept until the run that counts them has ended, also when
// the facade's wait for it has timed out.
struct RawImages {
    VZCameraDLL::VZImage copy, demodulated, unpacked, colour;
};

} // namespace

class VZHistogram::VZHistogramImpl : public IEventHistogram {
public:
    VZHistogramImpl(bool standalone, std::uintptr_t owner)
        : controller_(owner), standalone_(standalone) {}

    void init(IEventHistogram* receiver) {
        receiver_ = receiver;
        {
            std::lock_guard lock(refreshMutex_);
            closed_ = false;
        }
        initialised_ = true;
        controller_.InitHistogram(standalone_, static_cast<int>(binCount_), this);
    }

    void close() {
        controller_.CloseHistogram();
        initialised_ = false;
    }

    int setBuffer(VZCameraBuffer* buffer) {
        if (!initialised_ || buffer == nullptr)
            return -1;
        std::lock_guard lock(handOver_);
        if (!setUp(buffer->pixelType) || buffer->data == nullptr)
            return 0;
        // The window's worker counts a copy of its own: the caller frees its buffer when its
        // wait for the refresh ends, which a stop or a lost connection ends early.
        auto pixels =
            std::make_shared<std::vector<std::uint8_t>>(buffer->data, buffer->data + buffer->size);
        std::uint8_t* data = pixels->data();
        handOver(data, pixels->size(), bins_, std::shared_ptr<void>(pixels, data));
        return 0;
    }

    int setBuffer(VZCameraDLL::VZBuffer* buffer, bool demodulate, std::int64_t width) {
        if (!initialised_ || buffer == nullptr)
            return -1;
        std::lock_guard lock(handOver_);
        auto images = std::make_shared<RawImages>();
        if (buffer->GetImageCopy(images->copy) != 0)
            return -1;
        const vzPixelType type = images->copy.GetPixelType();
        const bool counted = setUp(type);
        const VZCameraDLL::VZImage* source = &images->copy;
        if (demodulate) {
            const auto w = static_cast<std::uint32_t>(width);
            const std::uint32_t size =
                VZImageTypes::CalculateImageSize(type, w, images->copy.GetHeight());
            images->demodulated =
                VZCameraDLL::VZImage(type, size, w, images->copy.GetHeight(), 0, 0, 0, 0);
            if (images->copy.DemodulateKR(images->demodulated, true) != 0)
                return -2;
            source = &images->demodulated;
        }
        const VZCameraDLL::VZImage* handed = convert(*source, type, *images);
        bool counting = false;
        if (handed != nullptr && counted) {
            auto owner = std::shared_ptr<void>(images, images.get());
            handOver(handed->GetImageData(), handed->GetImageSize(), bins_, std::move(owner));
            counting = true;
        }
        waitForRefresh(counting);
        return 0;
    }

    void show() { controller_.Show(); }
    void hide() { controller_.Hide(); }

    void OnHistogramRefreshedEvent() override {
        signalRefresh();
        if (receiver_)
            receiver_->OnHistogramRefreshedEvent();
    }
    void OnHistogramClosedEvent() override {
        initialised_ = false;
        {
            std::lock_guard lock(refreshMutex_);
            closed_ = true;
            refreshCv_.notify_all();
        }
        if (receiver_)
            receiver_->OnHistogramClosedEvent();
    }

private:
    // Bins for the format; a format of another depth or kind than the last gets new bins, one
    // without a bit count none.
    bool setUp(vzPixelType type) {
        const BinSetup s = binSetupFor(type);
        if (!s.valid)
            return false;
        if (bins_ && s.binCount == binCount_ && s.colour == colour_)
            return true;
        auto bins = std::make_shared<Bins>();
        if (s.colour)
            for (auto& c : bins->colour)
                c.assign(s.binCount, 0);
        else
            bins->grey.assign(s.binCount, 0);
        bins_ = std::move(bins);
        binCount_ = s.binCount;
        bytesPerSample_ = s.bytesPerSample;
        colour_ = s.colour;
        return true;
    }

    const VZCameraDLL::VZImage* convert(const VZCameraDLL::VZImage& source, vzPixelType type,
                                        RawImages& images) {
        const RawPlan plan = rawPlanFor(type);
        if (!plan.handled)
            return nullptr;
        const VZCameraDLL::VZImage* current = &source;
        if (plan.unpackTo != vzPixelUnknown) {
            if (current->ConvertTo(images.unpacked, plan.unpackTo, VZCameraDLL::vzBayerBilinear) !=
                0) {
                platform::debug_output("Error on Convert!");
                return nullptr;
            }
            current = &images.unpacked;
        }
        if (plan.colourTo != vzPixelUnknown) {
            if (current->ConvertTo(images.colour, plan.colourTo, VZCameraDLL::vzBayerBilinear) !=
                0) {
                platform::debug_output("Error on Convert!");
                return nullptr;
            }
            current = &images.colour;
        }
        return current;
    }

    void handOver(std::uint8_t* data, std::uint64_t size, const std::shared_ptr<Bins>& bins,
                  std::shared_ptr<void> owner = nullptr) {
        // The run keeps both the images and this set of bins.
        struct Keep {
            std::shared_ptr<void> images;
            std::shared_ptr<Bins> bins;
        };
        auto keep = std::make_shared<Keep>(Keep{std::move(owner), bins});
        std::uint32_t* grey = bins->grey.empty() ? nullptr : bins->grey.data();
        std::uint32_t* c[3];
        for (int i = 0; i < 3; ++i)
            c[i] = bins->colour[i].empty() ? nullptr : bins->colour[i].data();
        {
            std::lock_guard lock(refreshMutex_);
            ++handed_;
        }
        controller_.SetData(data, size, grey, c[0], c[1], c[2], binCount_, bytesPerSample_, colour_,
                            std::move(keep));
    }

    void signalRefresh() {
        std::lock_guard lock(refreshMutex_);
        ++refreshed_;
        refreshCv_.notify_all();
    }
    // Counting: until every hand-over so far has been refreshed, so that the late refresh of an
    // earlier timed-out run does not end this wait. Nothing handed over: nothing will come but a
    // close.
    void waitForRefresh(bool counting) {
        std::unique_lock lock(refreshMutex_);
        const std::uint64_t target = counting ? handed_ : handed_ + 1;
        if (!platform::clock::wait_for(lock, refreshCv_, 5000,
                                       [&] { return closed_ || refreshed_ >= target; }))
            platform::debug_output("Histogram Timeout");
    }

    std::shared_ptr<Bins> bins_;
    std::uint32_t binCount_ = 255;
    bool colour_ = false;
    std::uint16_t bytesPerSample_ = 1;
    std::atomic<bool> initialised_{false};
    std::mutex handOver_;
    std::mutex refreshMutex_;
    std::condition_variable refreshCv_;
    std::uint64_t handed_ = 0, refreshed_ = 0;
    bool closed_ = false;
    IEventHistogram* receiver_ = nullptr;
    VZHistogramController controller_;
    bool standalone_;
};

VZHistogram::VZHistogram(bool standalone, std::uintptr_t owner)
    : impl_(std::make_shared<VZHistogramImpl>(standalone, owner)) {}
VZHistogram::~VZHistogram() = default;
void VZHistogram::InitHistogram(IEventHistogram* receiver) {
    impl_->init(receiver);
}
int VZHistogram::SetBuffer(VZCameraBuffer* buffer) {
    return impl_->setBuffer(buffer);
}
int VZHistogram::SetBuffer(VZCameraDLL::VZBuffer* buffer, bool demodulate, std::int64_t width) {
    return impl_->setBuffer(buffer, demodulate, width);
}
void VZHistogram::Show() {
    impl_->show();
}
void VZHistogram::Hide() {
    impl_->hide();
}
void VZHistogram::CloseHistogram() {
    impl_->close();
}
