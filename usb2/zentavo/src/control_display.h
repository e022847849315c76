#pragma once
// The two camera ports of the bound library: their display and histogram windows, live grabbing
// on a 15 ms timer, snapshots, sequences in the frame buffers and AVI recording.
#include "binding.h"

#include <optional>

#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTime>
#include <QTimer>
#include <QWidget>

#include <array>
#include <vector>

class NewDisplayWidget;
class HistoWidget;
class AviRecordingPort;

// Utilities of the port control.
int isBoardPresent();
QString zeroPadded(long value, int digits);
QString mcfExtension(const QString& suffix);
// Total port memory for N buffers of w x h in a pixel format; -1 for an unsupported format.
int64_t portMemoryBytes(int format, int n, int w, int h);
// The picture rate of two time stamps `dt` microseconds and `frames` pictures apart; 0: none.
double framesPerSecond(uint32_t referenceStamp, uint32_t stamp, int32_t frames);
// The number of pictures an AVI file of w x h takes before it reaches its size limit.
int aviSizeLimit(int w, int h);
// The AVI rate (hundredths) of a frame rate; `keep` false when the rate is not usable.
int32_t aviRate(double fps);

class ControlDisplay : public QWidget {
    Q_OBJECT
public:
    explicit ControlDisplay(QWidget* workspace);
    ~ControlDisplay() override;

    void setFgStruct(FgStruct* fg) { fg_ = fg; }
    FgStruct* fgStruct() const { return fg_; }

    void openDisplay(int port);
    void openHistogram(int port);
    void startGrab(int port);
    void stopGrab(int port);
    void snapshot(int port);
    int allocatePortMemory(int port, int w, int h, int format);
    void setup16BitView(int port);
    void setNumberOfFramebuffers(int n) { framebuffers_ = n; }
    int numberOfFramebuffers() const { return framebuffers_; }
    void setStampMode(int mode, int port);
    int stampMode(int port) const;
    bool isDisplayOpen(int port) const;
    bool isHistogramOpen(int port) const;
    bool isGrabbing(int port) const;
    bool isSnapshotRunning(int port) const;
    bool isRecording(int port) const;
    bool isPortMemoryAllocated(int port) const;
    void clearPortMemoryAllocated(int port);
    void focusDisplay(int port);
    void closeDisplay(int port);
    void blackenDisplay(int port);
    void refreshDisplay(int port);
    int displayWidth(int port) const;
    int displayHeight(int port) const;
    int displayPixelFormat(int port) const;
    QPixmap selectionPixmap(int port) const;
    void setDisplayIcon(const QPixmap& icon, int port);
    NewDisplayWidget* display(int port) const;
    HistoWidget* histogram(int port) const;

    // Sequences.
    void recordSequence(int port);
    void loadSequence(int port, int count, const QString& prefix);
    void playSequence(int port, int first, int last);
    void loopSequence(int port, int first, int last);
    void showSequencePicture(int port, int n);
    void abortSequenceRecording(int port);
    void abortSequenceLoading(int port);
    void stopPlay(int port);
    void stopLoop(int port);
    void setSequenceLength(int length, int port);
    void setPlaybackInterval(int ms, int port);
    int sequenceLength(int port) const;
    int playbackInterval(int port) const;
    bool isLoadingSequence(int port) const;
    bool isPlaying(int port) const;
    bool isLooping(int port) const;
    QTime pictureTime(int n) const;
    bool sequenceFromFiles() const { return from_files_; }

    // AVI recording.
    void recordAvi(int port, int rotation);
    void stopAviRecording();
    // Every loop that runs inside a call of this control (recording, playback, loading, on
    // both ports) ends after its current pass, as its stop ends it.
    void endLoops();
    void setAviFileName(const QString& name) { avi_name_ = name; }
    QString aviFileName() const { return avi_name_; }
    void setAviThreshold(double t) { avi_threshold_ = t >= 0 && t <= 512 ? t : -1.0; }
    double aviThreshold() const { return avi_threshold_; }
    void setAviThresholdRoi(const QRect& r);
    QRect aviThresholdRoi() const { return avi_roi_; }
    void setOverflowCount(int n) { overflows_ = n; }
    int overflowCount() const { return overflows_; }
    double aviFrameRate() const { return avi_rate_; }
    void setAviFrameRate(double r) { avi_rate_ = r; }

public slots:
    void grabPortA();
    void grabPortB();
    void setDisplayClosed(int port);
    void eventDisplayClose(int port);
    void eventDisplaygotFocus(int port);
    void eventKeypressed(int key);
    void eventLoopPixmap(int port, int x, int y);
    void eventcloseHisto(int port);
    void eventGrabAktiv();
    std::optional<QString> saveDisplay(int port, QString name);

signals:
    void signalDisplayKeypressed(int);
    void signalFramePerSecond(double, int);
    void signalSequenceLoadFromFinish(int);
    void signalSequenceRecordFinish(int);
    void signalSequenceLoadFromAborted(int);
    void signalSequenceRecordAborted(int);
    void signalSequencePlaystop(int);
    void signalSequenceLoopstop(int);
    void signalPicDraw(int, unsigned long);
    void signalPicLoadFormFile(int, unsigned long);
    void signalPicRecorded(int, unsigned long);
    void signalDisplayclose(int);
    void signalDisplayStatus(int, int);
    void signalAbruchGrab(int, bool);
    void signalAbruchAVIMaxDiskspace(int);
    void signalDisplaygotFocus(int);
    void signalresizeDisplayStatus(int, int);
    void signalCantopenFile();
    void signalDisplayisInit(int);
    void signalDisplayLoopPixmap(int, QPoint);
    void signalAVIgestartet();

private:
    friend class AviRecordingPort;
    struct Port {
        NewDisplayWidget* display = nullptr;
        HistoWidget* histo = nullptr;
        QTimer* timer = nullptr;
        std::vector<uint8_t> view; // 8-bit view of 16-bit pictures
        bool displayOpen = false, histoOpen = false, grabbing = false, snapshot = false;
        bool recording = false, loading = false, playing = false, looping = false;
        bool recordStop = false, loadStop = false, playStop = false, loopStop = false,
             aviStop = false;
        bool view16 = false, memory = false, referenceNeeded = false;
        uint32_t lastPolled = 0, lastShown = 0, referencePicture = 0, referenceStamp = 0;
        int stamp = 0, length = 1, interval = 100;
    };
    static bool valid(int port) { return port == 0 || port == 1; }
    int param(int id, int port) const;
    void tick(int port);
    void showError(int port);
    void setCaption(int port, unsigned long n);
    bool prepare(int port); // preparation steps 1 to 4; false when the memory was refused
    void prepareView(int port);
    void handOff(int port, unsigned long n, const QTime& time, int stamp, bool reduce);
    void runPlayback(int port, int first, int last, bool loop);
    void waitEvents(int ms);
    void setBusy(int port, bool busy, bool grab);

    QWidget* workspace_;
    FgStruct* fg_ = nullptr;
    int framebuffers_ = 0;
    std::array<Port, 2> ports_;
    std::vector<QTime> times_;
    bool from_files_ = false;
    QString avi_name_;
    double avi_rate_ = -1.0, avi_threshold_ = -1.0;
    QRect avi_roi_{0, 0, 0, 0};
    int overflows_ = 0;
};
