// Configuration files and feature windows of the GigE driver on the vAZI layer.
#include "acquire/error.h"
#include "genbrowser/genbrowser.h"
#include "gige_frame_grabber.h"
#include "vazi/configuration.h"

namespace orv3d::core::driver {

// Stores the device's settings and then the stream's in the writer, and only the last step writes
// the file. If a store returns an error, its code is returned at once and no file is written.
int GigEFrameGrabber::saveConfigFile(const std::string& path) {
    PvConfigurationWriter writer;
    try {
        PvResult r = writer.Store(device_.get(), "DeviceConfiguration");
        if (!r.IsOK())
            return static_cast<int>(r.GetCode());
        r = writer.Store(stream_.get(), "StreamConfiguration");
        if (!r.IsOK())
            return static_cast<int>(r.GetCode());
    } catch (...) {
        // What was stored is saved all the same.
    }
    // Also reached after an exception in a store, so the result then tells only whether the file
    // was written, not that both parts are in it.
    return static_cast<int>(writer.Save(path).GetCode());
}

int GigEFrameGrabber::loadConfigFile(const std::string& path) {
    PvConfigurationReader reader;
    PvResult r = reader.Load(path);
    if (!r.IsOK())
        return static_cast<int>(r.GetCode());
    // The device comes first, and the stream is restored only if that succeeded. The code returned
    // is that of the last step tried, and an exception gives 1.
    try {
        r = reader.Restore(PvString("DeviceConfiguration"), device_.get());
        if (r.IsOK())
            r = reader.Restore(PvString("StreamConfiguration"), stream_.get());
    } catch (...) {
        return 1;
    }
    return static_cast<int>(r.GetCode());
}

int GigEFrameGrabber::ShowWindow(PvGenBrowserWnd& window, PvGenParameterArray* parameters,
                                 const char* title) {
    genbrowser::install();
    // The same window object serves repeated requests, so one that is still up is closed before it
    // gets its title and parameters again.
    if (window.GetHandle() != nullptr)
        window.Close();
    window.SetTitle(title);
    window.SetGenParameterArray(parameters);
    if (!window.ShowModeless().IsOK())
        throw orv3d::Error(-18, "gige fgd: feature windows are not available");
    return 0;
}

int GigEFrameGrabber::showDeviceWindow() {
    if (!connected_)
        throw orv3d::Error(-18, "gige fgd: the device window needs a connected camera");
    return ShowWindow(device_window_, device_->GetParameters(), "GEV Device Control");
}

int GigEFrameGrabber::showCommunicationWindow() {
    return ShowWindow(communication_window_, device_->GetCommunicationParameters(),
                      "Communication Control");
}

int GigEFrameGrabber::showStreamWindow() {
    // The null test must come first, as there is no stream object to ask otherwise.
    if (stream_ == nullptr || !stream_->IsOpen())
        throw orv3d::Error(-18, "gige fgd: the stream window needs an open stream");
    return ShowWindow(stream_window_, stream_->GetParameters(), "Image Stream Control");
}

} // namespace orv3d::core::driver
