#pragma once
// The rules of one AVI recording, apart from the windows and the camera library: which pictures
// of the frame-grabber ring are written and in what order, when a start by threshold begins,
// when the ring was overrun and the backlog is skipped, when the size limit ends the file, and
// what the recording measured (the picture rate, the largest difference in the threshold
// region). The port control runs it on its GUI thread; one object per recording.
#include <QRect>
#include <QTime>

#include <cstdint>
#include <optional>
#include <vector>

class AviRecording {
public:
    // What a recording reads and where its frames go.
    class Port {
    public:
        virtual ~Port() = default;
        // The newest picture number, or kFgTimeout when the library's wait timed out.
        virtual int32_t lastPictureNumber() = 0;
        // A picture of the ring, null when the library has none of that number.
        virtual const uint8_t* picture(int32_t number) = 0;
        // Turns and stamps `picture` into `frame` (the file's bottom-up rows).
        virtual void prepareFrame(const uint8_t* picture, uint8_t* frame, const QTime& now) = 0;
        // Appends the frame to the file as frame `index`; false when the write failed.
        virtual bool writeFrame(int32_t index, const uint8_t* frame) = 0;
        virtual void frameWritten() = 0;
        // The ring was overrun: the backlog is skipped.
        virtual void overflowed() = 0;
        // The newest picture (`number`, null when gone) after a pass that handled up to
        // `handled`, for the display and the histogram.
        virtual void showNewest(const uint8_t* picture, uint32_t handled, const QTime& now) = 0;
        // After every poll, with the last picture handled (the display's caption).
        virtual void polled(uint32_t handled) = 0;
        virtual void sizeLimitReached() = 0;
        // The user's stop.
        virtual bool stopRequested() = 0;
        // Pending events: before each frame written, and (briefly) between polls.
        virtual void processEvents(bool briefly) = 0;
        virtual QTime timeOfDay() = 0;
    };

    struct Settings {
        int width = 0, height = 0;
        int framebuffers = 1;    // the ring's length
        double threshold = -1.0; // a start by threshold from 0 on; negative: none
        QRect region;            // the threshold region
    };

    struct Outcome {
        bool timedOut = false;
        bool writeFailed = false;
        int32_t written = 0;
        int overflows = 0;
        uint32_t startPicture = 0;
        double largest = 0; // the largest difference in the region
        // The last picture seen arrive and when, on platform::clock, since the recording started.
        uint32_t lastArrival = 0;
        uint64_t lastArrivalMs = 0;
    };

    explicit AviRecording(const Settings& settings);

    // From the first poll on, until the user stops, the size limit is reached, a write fails or
    // the library's wait times out.
    Outcome run(Port& port);

    // The pictures a file of w x h takes before it reaches its size limit (about 2 GB).
    static int sizeLimit(int w, int h);
    // Whether a start by threshold never came: then no file is kept.
    static bool thresholdMissed(double threshold, const Outcome& o) {
        return threshold >= 0 && threshold > o.largest;
    }
    // The picture rate the recording measured, when it saw pictures arrive over a real time.
    static std::optional<double> measuredRate(const Outcome& o);

private:
    Settings settings_;
};
