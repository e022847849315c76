#pragma once
// The viewer's main window: menus, toolbars, status bar, the port control and every dialog live
// here; commands act on the active port.
#include "binding.h"
#include "commands.h"
#include "display.h"
#include "viewer_section.h"
#include "viewer_state.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QPointer>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QToolBar>
#include <QTranslator>

#include <array>
#include <map>
#include <optional>

class ControlDisplay;
class DialogKameraAuswahl;
class DialogConfigFileEdit;
class QProgressDialog;

// The film-strip icon of a trigger mode; null for a mode other than 0 to 3.
QPixmap triggerModeIcon(int mode);
// The rate label's text.
QString rateText(double fps);
// The picture of a port's display state: 0 closed, 1 open, 2 active.
QPixmap statePicture(int state);

// A status-bar field: the width it asks for when there is room, never less than its text.
class StatusField : public QLabel {
public:
    using QLabel::QLabel;
    void setPreferredWidth(int w) { preferred_ = w; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    int preferred_ = 0;
};

class MyWindow : public QMainWindow {
    Q_OBJECT
public:
    MyWindow(int argc, char** argv, QWidget* parent = nullptr);
    ~MyWindow() override;

    // Where the translations, icons and pictures of the installation are.
    static QString translationFolder();
    // Another data folder (tests); empty: the installation's again.
    static void setTranslationFolder(const QString& folder);

    ViewerState& state() { return state_; }
    ControlDisplay* controlDisplay() const { return control_; }
    FgStruct* fgStruct() const { return fg_; }
    void setFgStruct(FgStruct* fg) { fg_ = fg; }
    // Stops the library's dialog and releases the binding.
    void releaseLibrary();
    QMdiArea* workspace() const { return workspace_; }
    DialogKameraAuswahl* cameraSelection() const { return selection_; }
    DialogConfigFileEdit* configEditor() const { return editor_; }
    LoopWidget* magnifier() const { return loop_; }
    QAction* action(const QString& id) const;
    QAction* sequenceAction(int button) const;
    QToolBar* sequenceToolbar() const { return seq_bar_; }
    QSpinBox* sequenceLengthSpin() const { return seq_length_; }
    QSlider* sequenceSlider() const { return seq_slider_; }
    QLabel* statusLabel(const QString& name) const;
    QFrame* fillFrame(int port, int k) const { return fill_[size_t(port)][size_t(k)]; }
    bool startPictureShown() const { return start_picture_; }
    bool sequenceMode() const { return seq_mode_; }
    bool writeToAvi() const { return write_avi_; }
    int currentSequencePicture() const { return seq_current_; }
    int sequenceLength() const { return seq_len_; }
    QSize workspaceSize() const;
    QSize largestDisplay() const { return largest_; }

    void setCommandEnabled(int number, bool on);
    bool isCommandEnabled(int number) const;
    void applyCommandEvent(CommandEvent e);
    void applySequenceEvent(SeqEvent e);
    void selectPortLabel(int port);
    void showCameraTexts(const QString& maker, const QString& type);
    void showBoardText(const QString& text);
    void optionsDialogClosed() { options_open_ = false; }
    void configEditorClosed() {
        editor_open_ = false;
        editor_ = nullptr;
    }
    void closePortDisplay(int port);
    // The window the main window's file dialogs belong to: the camera library's setup dialog
    // while it is open (a file dialog then opens over it, not under it), else the main window.
    QWidget* fileDialogOwner() const;
    // The start picture and the board test; false when no board was found.
    bool showStartPicture(int argc);

public slots:
    // The program is asked to end (a signal): every command that runs a loop of its own (a
    // recording, a playback, a series saved or loaded) ends it as its Stop or Cancel does, so
    // that the program gets back to its event loop and leaves it.
    void endRunningCommands();
    void ConfigLoadAs();
    void ConfigSaveAs();
    void DisplayGrab();
    void DisplaySnapshot();
    void DisplayStop();
    void setSequenceToolbar();
    void KameraAuswahl();
    void AppletSetup();
    void Grundeinstellung();
    void openInfoHalv();
    void savePic();
    void setHistogramm();
    void setDummyWorkspace() {}
    void setFramebuffer(int n) { state_.framebuffers = n; }
    int getFramebuffer() const { return state_.framebuffers; }
    void setNumberOftLane(int n) { state_.board = n; }
    void setAktivPortdecTimer(bool on);
    bool isCamClockExist(int port, bool message);
    void setAppLanguage(QString lang, bool load);
    QString getAppLanguage() const { return state_.language; }
    void ConfigLoeschen(QString file);
    void ConfigLoad(QString file, bool withDialog, bool settingsMode);
    void ConfigSave(QString file, bool withDialog, bool settingsMode);
    // The user saved the options: a damaged settings file may be written over at the close.
    void settingsSavedByUser();
    QString settingsProblem() const { return settings_problem_; }
    // Zentavo.ini in the folder the viewer started in.
    QString settingsFile() const;
    void repaintDisplay();
    void initMyWindow();
    void setMyAppToolbar();
    void setNormalWorkSpace();
    void setMaxWorkSpace();
    void HardwareInfo();
    void eventHardwareInfoClose();
    void openConfigFileEditSwap();
    void openConfigFileEditMerge();
    void openConfigFileEdit(bool merge);
    void setNextPort();
    void checkKameraPortInfo();
    void checkAppletConfig();

    void eventDisplayKeypressed(int key);
    void eventsetFramesPerSec(double fps, int port);
    void eventlSequenceLoadFromFinish(int port);
    void eventSequenceRecorded(int port);
    void eventlSequenceLoadFromAborted(int port);
    void eventSequenceRecordAborted(int port);
    void eventSequencePlaystop(int port);
    void eventCurrentSequencePic(int port, unsigned long n);
    void eventCurrentLoadPicFromFile(int port, unsigned long n);
    void eventDisplayClose(int port);
    void eventDisplayStatus(int port, int state);
    void eventAbruchGrab(int port, bool silent);
    void eventAbruchAVIMaxDiskspace(int port);
    void eventDisplaygotFocus(int port);
    void eventresizeDisplay(int w, int h);
    void eventCantopenFile();
    void eventDisplayisInit(int port);
    void eventOpenLoopWidegt(int port, QPoint topLeft);
    void eventAVIgestartet();
    void eventFramgrabberIsConfig(int board);
    void eventApplyConnfig(QString folder);

    void DisplaySequenceRecord();
    void DisplaySequencePlay();
    void DisplaySequenceStop();
    void DisplaySequencePause();
    void DisplaySequenceLoop();
    void DisplaySequenceNextPic();
    void DisplaySequenceLastPic();
    void DisplaySequenceFirstPic();
    void DisplaySequenceBackPic();
    void DisplaySequenceModusBeenden();
    void saveSequenceAsFiles();
    void LoadSequenceFromFiles();
    void setSquenceWriteToAVI();
    void setSpinAbspielGeschwindigkeit(int ms);
    void setSpinSequenzNumber(int n);
    void setSequenceSliderPicnr(int n);

signals:
    void signalNotLane();

protected:
    void closeEvent(QCloseEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void buildMenus();
    void buildStatusBar();
    void fitStatusBar();
    // Where a tool window of this width sits at the visible right edge of the workspace.
    QPoint visibleRightEdge(int frameWidth) const;
    void updateWorkspace();
    void moveToolbar(QToolBar* bar, const QString& dock);
    // The window's place as the settings keep it.
    WindowPlacement placement() const;
    // Sizes the window and puts its frame where the placement values say.
    void placeWindow();
    QString info(const QString& text);
    void message(const QString& text);
    void stopPlayback(int port);
    void sequenceIdle(bool withSpin);
    void setSeqButtons(std::initializer_list<int> buttons, bool on);
    bool configured() const { return state_.configured[size_t(state_.firstConfigured())]; }
    int param(int id, int port) const;
    void abortLoad();
    QString cutExtension(const QString& name) const;
    // Nothing when picture n was written (or there was none to write); else the file and why not.
    std::optional<QString> saveSequencePicture(int n, const QString& prefix, int format, int w,
                                               int h);

    ViewerState state_;
    FgStruct* fg_ = nullptr;
    QTranslator* translator_ = nullptr;
    bool translator_installed_ = false;
    QScrollArea* scroll_ = nullptr;
    QMdiArea* workspace_ = nullptr;
    ControlDisplay* control_ = nullptr;
    DialogKameraAuswahl* selection_ = nullptr;
    DialogConfigFileEdit* editor_ = nullptr;
    QPointer<LoopWidget> loop_;
    QTimer* port_timer_ = nullptr;
    std::map<QString, QAction*> actions_;
    std::map<int, QAction*> menu_items_; // command number -> menu action
    QToolBar *grab_bar_ = nullptr, *hardware_bar_ = nullptr;
    std::map<QString, QLabel*> labels_;
    std::array<std::array<QFrame*, 3>, 2> fill_{};
    bool start_picture_ = false, options_open_ = false, editor_open_ = false, maximised_ = false;
    QSize largest_{0, 0};
    // Sequence mode.
    bool seq_mode_ = false, write_avi_ = false, paused_ = false, loading_ = false;
    int seq_len_ = 1, seq_current_ = 0;
    QToolBar* seq_bar_ = nullptr;
    std::array<QAction*, 15> seq_actions_{};
    QSlider* seq_slider_ = nullptr;
    QSpinBox *seq_length_ = nullptr, *seq_interval_ = nullptr;
    QProgressDialog* progress_ = nullptr;
    QString camera_type_;
    QString settings_problem_;    // why Zentavo.ini was not used; empty when it was fine
    QString settings_unwritable_; // why Zentavo.ini cannot be written; empty when it can
};
