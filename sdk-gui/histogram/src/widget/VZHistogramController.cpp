// The histogram window library's entry point: the widget shown in the running application or
// with an event loop of its own, hidden and closed.
#include "VZHistogramWidget/VZHistogramController.h"

#include "VZHistogramWidget.h"
#include "platform/debuglog.h"
#include "qtcall/owner.h"
#include "qtcall/qtcall.h"
#include "windowlayout/tool_window_place.h"

#include <QApplication>
#include <QThread>

// Owns the histogram widget and carries calls from other threads to the thread it lives on. Images
// go in through setData to the widget's worker, and the refreshed and closed events come back
// through this class to the receiver. The pointer widget_ is shared between threads and is touched
// only under mutex_. Whoever gets it from take() also disposes of it, so a close by program and a
// close by the user cannot both delete the widget. In stand-alone mode either close also quits the
// event loop.
class VZHistogramController::HistogramControllerImpl : public IEventHistogram {
public:
    explicit HistogramControllerImpl(std::uintptr_t owner) : owner_(owner) {}
    ~HistogramControllerImpl() { close(); }

    void init(bool standalone, int binCount, IEventHistogram* receiver) {
        standalone_ = standalone;
        binCount_ = binCount;
        receiver_ = receiver;
        // With a window already open, a further call only renews the settings and the receiver;
        // the bin count of the open window then follows the images handed over.
        if (current() != nullptr)
            return;
        if (!standalone) {
            open(false);
            return;
        }
        run_.run([this] { open(true); });
        platform::debug_output("Exit application");
    }

    // The lock is held across the hand-over, so take() cannot give the widget away for deletion in
    // the middle of it. With no window open the input is dropped, and no refresh follows for it.
    void setData(const HistogramInput& input, std::shared_ptr<void> owner) {
        std::lock_guard lock(mutex_);
        if (widget_)
            widget_->handOver(input, std::move(owner));
    }

    // Runs fn on the window's thread, waiting for it when `wait` is set.
    template <typename Fn>
    void onWindowThread(Fn fn, bool wait) {
        VZHistogramWidget* w = current();
        if (w == nullptr)
            return;
        // On the window's own thread the call is made directly: waiting there for a queued call
        // would block the very loop that has to run it.
        if (w->thread() == QThread::currentThread()) {
            fn();
            return;
        }
        vzqt::runOnThreadOf(w, fn, wait);
    }

    void show() {
        onWindowThread(
            [this] {
                // Looked up again, because this may run later than the check in onWindowThread,
                // when the window has already been closed.
                if (auto* w = current())
                    windowlayout::showToolWindow(w->dialog());
            },
            false);
    }
    void hide() {
        onWindowThread(
            [this] {
                if (auto* w = current())
                    w->dialog()->hide();
            },
            false);
    }

    // Waits for the window's thread, so the destructor does not finish while the function still
    // uses this object.
    void close() {
        onWindowThread(
            [this] {
                // Null when the user's close was quicker; that path has then arranged the
                // deletion.
                VZHistogramWidget* w = take();
                if (w == nullptr)
                    return;
                // This cuts the dialog's closed signal first, so a close by program does not come
                // back as OnHistogramClosedEvent and the receiver is not told of it.
                w->closeByProgram();
                delete w;
                if (ownLoop_)
                    run_.quit();
            },
            true);
    }

    void OnHistogramRefreshedEvent() override {
        if (receiver_)
            receiver_->OnHistogramRefreshedEvent();
    }

    void OnHistogramClosedEvent() override {
        // Called from inside the widget's close handling: it goes once that has returned.
        if (VZHistogramWidget* w = take())
            w->deleteLater();
        if (ownLoop_)
            run_.quit();
        // Told last, when widget_ is already null: images handed over from the receiver's handler
        // are dropped, not sent to a closing window.
        if (receiver_)
            receiver_->OnHistogramClosedEvent();
    }

private:
    VZHistogramWidget* current() {
        std::lock_guard lock(mutex_);
        return widget_;
    }
    // Reads and clears the pointer under one lock, so of two closers one gets the widget and the
    // other null.
    VZHistogramWidget* take() {
        std::lock_guard lock(mutex_);
        VZHistogramWidget* w = widget_;
        widget_ = nullptr;
        return w;
    }
    void open(bool ownLoop) {
        ownLoop_ = ownLoop;
        // A QObject belongs to the thread that creates it, so the thread running open() becomes
        // the one onWindowThread sends its calls to.
        auto* w = new VZHistogramWidget(this, static_cast<std::uint32_t>(binCount_));
        {
            std::lock_guard lock(mutex_);
            widget_ = w;
        }
        w->start(vzqt::widgetOfHandle(owner_));
    }

    const std::uintptr_t owner_;
    std::mutex mutex_;
    VZHistogramWidget* widget_ = nullptr;
    IEventHistogram* receiver_ = nullptr;
    bool standalone_ = false;
    int binCount_ = 255;
    bool ownLoop_ = false;
    vzqt::StandaloneRun run_{"VZHistogramWidget"};
};

VZHistogramController::VZHistogramController(std::uintptr_t parent)
    : impl_(std::make_shared<HistogramControllerImpl>(parent)) {
    // Queued signals copy their arguments through Qt's meta-type system; the worker's curves and
    // statistics need these types registered before the first one is sent.
    qRegisterMetaType<HistogramStatistics>("HistogramStatistics");
    qRegisterMetaType<QVector<double>>("QVector<double>");
}

VZHistogramController::~VZHistogramController() = default;

void VZHistogramController::InitHistogram(bool standalone, int binCount,
                                          IEventHistogram* receiver) {
    impl_->init(standalone, binCount, receiver);
}

// Passes no owner, so the caller itself has to keep the data and bins alive until they have been
// counted.
void VZHistogramController::SetData(std::uint8_t* data, std::uint64_t size, std::uint32_t* greyBins,
                                    std::uint32_t* colourBins1, std::uint32_t* colourBins2,
                                    std::uint32_t* colourBins3, std::uint32_t binCount,
                                    std::uint16_t bytesPerSample, bool colour) {
    SetData(data, size, greyBins, colourBins1, colourBins2, colourBins3, binCount, bytesPerSample,
            colour, nullptr);
}

void VZHistogramController::SetData(std::uint8_t* data, std::uint64_t size, std::uint32_t* greyBins,
                                    std::uint32_t* colourBins1, std::uint32_t* colourBins2,
                                    std::uint32_t* colourBins3, std::uint32_t binCount,
                                    std::uint16_t bytesPerSample, bool colour,
                                    std::shared_ptr<void> owner) {
    HistogramInput in;
    in.data = data;
    in.size = size;
    in.greyBins = greyBins;
    in.colourBins[0] = colourBins1;
    in.colourBins[1] = colourBins2;
    in.colourBins[2] = colourBins3;
    in.binCount = binCount;
    in.bytesPerSample = bytesPerSample;
    in.colour = colour;
    impl_->setData(in, std::move(owner));
}

void VZHistogramController::Show() {
    impl_->show();
}
void VZHistogramController::Hide() {
    impl_->hide();
}
void VZHistogramController::CloseHistogram() {
    impl_->close();
}
