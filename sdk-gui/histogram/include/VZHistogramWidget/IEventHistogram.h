// The histogram window's events, raised on the window's Qt thread.
#pragma once

class IEventHistogram {
public:
    // The window has shown the curves of the last hand-over.
    virtual void OnHistogramRefreshedEvent() = 0;
    // The user has closed the window.
    virtual void OnHistogramClosedEvent() = 0;

protected:
    ~IEventHistogram() = default;
};
