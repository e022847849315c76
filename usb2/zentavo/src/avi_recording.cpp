// The recording's poll loop and its rules.
#include "avi_recording.h"

#include "binding.h"
#include "pixels.h"

#include "platform/clock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Polls for the newest picture number and writes the pictures from the next one due up to, but not
// including, the newest, which waits for the following pass. With a threshold, pictures are only
// compared until one starts the file. Everything outside goes through the Port, and the returned
// Outcome is what measuredRate and thresholdMissed judge afterwards.
AviRecording::AviRecording(const Settings& settings) : settings_(settings) {}

int AviRecording::sizeLimit(int w, int h) {
    // For 1024 x 1024 this is 2097152 / 1048576 * 1000 - 1 = 1999 pictures. The product is taken
    // in double, so large sizes do not overflow an int.
    return static_cast<int>(std::trunc(2097152.0 / (double(w) * h) * 1000)) - 1;
}

std::optional<double> AviRecording::measuredRate(const Outcome& o) {
    if (o.lastArrival == 0 || o.lastArrivalMs == 0)
        return std::nullopt;
    // Picture 51 arriving after 2040 ms gives 25 a second. Picture numbers are counted, not frames
    // written, so skipped pictures do not lower the rate.
    const double measured = o.lastArrival * 1000.0 / double(o.lastArrivalMs);
    if (!std::isfinite(measured) || !(measured > 0))
        return std::nullopt;
    return measured;
}

AviRecording::Outcome AviRecording::run(Port& port) {
    Outcome o;
    const int w = settings_.width, h = settings_.height;
    const QRect& roi = settings_.region;
    const int N = std::max(settings_.framebuffers, 1);
    const int limit = sizeLimit(w, h);
    std::vector<uint8_t> frame(size_t(w) * h), reference;
    // From 0 on, the start by threshold is still awaited; negative means that frames are written.
    double pending = settings_.threshold;
    uint32_t lastHandled = 0, next = 1;
    bool stop = false;
    const uint64_t startMs = platform::clock::now_ms();
    auto write = [&] {
        if (!port.writeFrame(o.written++, frame.data())) {
            o.writeFailed = true; // told when the file is closed
            stop = true;
        }
        port.frameWritten();
    };

    port.processEvents(false);
    int32_t cur = port.lastPictureNumber();
    QTime now = port.timeOfDay();
    o.timedOut = cur == kFgTimeout;
    while (!o.timedOut) {
        if (cur > 0 && uint32_t(cur) > lastHandled) {
            lastHandled = uint32_t(cur);
            o.lastArrivalMs = platform::clock::now_ms() - startMs;
            o.lastArrival = uint32_t(cur);
            for (uint32_t k = next; k < lastHandled; k = ++next) {
                port.processEvents(false);
                // The ring has been overwritten since picture k: go on from the newest.
                if (double(lastHandled - k) / N >= 1) {
                    // With 4 buffers, picture 2 due and 10 the newest, (10 - 2) / 4 = 2: k and
                    // next move to 10, and the loop ends after this picture.
                    k = uint32_t(cur);
                    next = uint32_t(cur);
                    cur -= 1;
                    ++o.overflows;
                    port.overflowed();
                }
                const uint8_t* picture = port.picture(int32_t(k));
                if (!picture)
                    continue;
                port.prepareFrame(picture, frame.data(), now);
                if (pending >= 0) {
                    // The first picture is the reference; a picture that differs from the one
                    // before by the threshold in the region starts the file.
                    const uint8_t* current = port.picture(cur);
                    if (!current)
                        continue;
                    if (reference.empty()) {
                        reference.assign(current, current + frame.size());
                        continue;
                    }
                    const double d = roiMeanDifference(reference.data(), current, w, h, roi.x(),
                                                       roi.y(), roi.width(), roi.height());
                    o.largest = std::max(o.largest, d);
                    std::memcpy(reference.data(), current, frame.size());
                    // Reaching the threshold exactly is enough. thresholdMissed makes the same
                    // comparison, so a recording that started is not taken for a missed one.
                    if (!(settings_.threshold > o.largest)) {
                        o.startPicture = k;
                        pending = -1.0;
                        write();
                    }
                    continue;
                }
                write();
            }
            if (cur > 0)
                port.showNewest(port.picture(cur), lastHandled, now);
            // The newest picture is written at the start of the next pass.
            next = lastHandled;
        }
        port.polled(lastHandled);
        // Counted in picture numbers from the start picture, and not while the threshold is
        // awaited.
        if (next >= o.startPicture + uint32_t(limit) && pending < 0) {
            stop = true;
            port.sizeLimitReached();
        }
        if (stop || port.stopRequested())
            break;
        port.processEvents(true);
        cur = port.lastPictureNumber();
        now = port.timeOfDay();
        o.timedOut = cur == kFgTimeout;
    }
    return o;
}
