// One blocking camera call (connect, connect with a file, grab, save image) on a thread of its
// own; the result comes back as signals, then worker and thread delete themselves.
#pragma once

#include "VZDeviceManager/ICameraDevice.h"
#include "viewer_settings.h"

#include <QObject>
#include <QString>

namespace vzviewer {

enum CameraWorkerOperation { Connect = 0, ConnectWithFile = 1, StartGrab = 2, SaveImage = 3 };

class CameraWorkerThread : public QObject {
    Q_OBJECT
public:
    CameraWorkerThread(int operation, int cameraIndex, QString path, ViewerSettings* settings,
                       ICameraDevice* device);

public slots:
    void process();

signals:
    void finished();
    void cameraConnected();
    // SaveImage wrote the file at `path` (as given: relative to the current folder).
    void imageSaved(QString path);
    void sendError(QString msg);

private:
    int operation_;
    ICameraDevice* device_;
    ViewerSettings* settings_;
    int cameraIndex_;
    QString path_;
};

} // namespace vzviewer
