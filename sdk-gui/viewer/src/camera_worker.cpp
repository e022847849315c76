// The camera worker's call by operation, with the device's error text or the connection signalled.
#include "camera_worker.h"

#include "device_text.h"

namespace vzviewer {

CameraWorkerThread::CameraWorkerThread(int operation, int cameraIndex, QString path,
                                       ViewerSettings* settings, ICameraDevice* device)
    : operation_(operation), device_(device), settings_(settings), cameraIndex_(cameraIndex),
      path_(std::move(path)) {}

// Runs one device call to its end on the calling thread, then turns its result into signals. A
// grab that ends without error has no result signal, just finished().
void CameraWorkerThread::process() {
    int result = 0;
    bool connects = false;
    // The device takes narrow strings; the named local keeps constData() valid for as long as the
    // call blocks.
    const QByteArray path = path_.toLocal8Bit();
    switch (operation_) {
    case Connect:
        result = device_->connect(cameraIndex_);
        connects = true;
        break;
    case ConnectWithFile:
        result = device_->connectWithFile(path.constData());
        connects = true;
        break;
    case StartGrab:
        // Returns only when grabbing has ended.
        result = device_->startGrab(settings_->Enable_Saving, settings_->Enable_Corrupted_Frames);
        break;
    case SaveImage:
        result = device_->saveImageFile(path.constData(),
                                        static_cast<ImageFileType>(settings_->File_Type));
        break;
    default:
        break;
    }
    // Any non-zero result counts as failure, but the text comes from the device's last error, not
    // from this value. An unknown operation leaves 0 and so raises no error.
    if (result != 0)
        emit sendError(lastErrorText(*device_));
    else if (connects)
        emit cameraConnected();
    else if (operation_ == SaveImage)
        emit imageSaved(path_);
    // Emitted on every path and after the result signal.
    emit finished();
}

} // namespace vzviewer
