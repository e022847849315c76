// The main window's settings and configuration files: writing and reading them, with the
// library's part of a configuration.
#include "main_window.h"

#include "avi_writer.h"
#include "camera_selection.h"
#include "config_editor.h"
#include "control_display.h"
#include "display.h"
#include "options.h"
#include "prompt.h"
#include "settings_file.h"
#include "viewer_section.h"
#include "workspace.h"

#include "platform/dynload.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopWidget>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLayout>
#include <QMenuBar>
#include <QMetaMethod>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryFile>
#include <QTextStream>

void MyWindow::ConfigLoeschen(QString file) {
    // Emptied like every other save: whole, through a link, keeping its other names.
    saveFileAtomically(file, QByteArray());
}

void MyWindow::ConfigSave(QString file, bool withDialog, bool settingsMode) {
    if (withDialog) {
        const QString name = prompt().saveFileName(fileDialogOwner(), tr("Speichern unter ..."),
                                                   state_.dialogFolder(ViewerState::Mcf),
                                                   "ZentavoConfigFile (*.mcf)");
        if (name.isEmpty())
            return;
        state_.setFolder(ViewerState::Mcf, folderOf(name), 1);
        file = withMcfExtension(name);
    }
    // The file is built whole and renamed over the old one: a crash or a full disk never leaves
    // it emptied or cut. In configuration mode the library's part comes first; the library
    // writes it to a file of its own beside the target, so that the target is written once and
    // nobody meets it with the library's part alone.
    QByteArray bytes;
    if (!settingsMode) {
        const auto refuse = [this](const QString& why) {
            message(tr("Die Konfiguration konnte nicht gespeichert werden:\n") + why);
            repaintDisplay();
        };
        QTemporaryFile part(folderOf(file) + ".XXXXXX.mcf");
        if (!part.open())
            return refuse(file + ": " + part.errorString());
        part.close();
        if (fgSaveConfig(fg_, QFile::encodeName(part.fileName()).constData()) != 0)
            return refuse(QString::fromStdString(fgLastErrorDescription(fg_)));
        QFile library(part.fileName());
        if (library.open(QIODevice::ReadOnly))
            bytes = library.readAll();
    }
    auto dockText = [&](QToolBar* bar, QString& stored) {
        switch (toolBarArea(bar)) {
        case Qt::TopToolBarArea:
            stored = "Top";
            break;
        case Qt::BottomToolBarArea:
            stored = "Bottom";
            break;
        case Qt::LeftToolBarArea:
            stored = "Left";
            break;
        case Qt::RightToolBarArea:
            stored = "Right";
            break;
        default:
            break;
        }
    };
    dockText(grab_bar_, state_.grabDock);
    dockText(hardware_bar_, state_.hardwareDock);
    const bool displays[2] = {control_->isDisplayOpen(0), control_->isDisplayOpen(1)};
    const QString section = composeViewerSection(state_, placement(), displays, settingsMode);
    if (const auto failed = saveFileAtomically(file, bytes + section.toLocal8Bit())) {
        message(tr("Die Datei konnte nicht gespeichert werden:\n") + *failed);
        repaintDisplay();
    }
}

void MyWindow::ConfigLoad(QString file, bool withDialog, bool settingsMode) {
    if (withDialog) {
        const QString name = prompt().openFileName(fileDialogOwner(), tr("Öffnen"),
                                                   state_.dialogFolder(ViewerState::Mcf),
                                                   "ZentavoConfigFile (*.mcf)");
        if (name.isEmpty())
            return;
        state_.setFolder(ViewerState::Mcf, folderOf(name), 1);
        file = withMcfExtension(name);
    }
    for (int p = 0; p < 2; ++p)
        if (control_->isDisplayOpen(p))
            control_->closeDisplay(p);
    const SectionKey key = [&](const char* k) { return FindInFile(file, k); };
    if (!settingsMode) {
        auto unquote = [](const QString& t) {
            return t.size() >= 2 ? t.mid(1, t.size() - 2) : QString();
        };
        const QString maker = unquote(key("Hersteller")), type = unquote(key("Typ")),
                      version = unquote(key("Version"));
        if (maker.trimmed().isEmpty() || type.trimmed().isEmpty() || version.trimmed().isEmpty()) {
            message(tr("In der Konfigurationsdatei fehlt der Kamerahersteller und der Kameratyp!") +
                    "\n" + file);
            repaintDisplay();
            return;
        }
        const int n = isBoardPresent();
        DialogNumberOftLane choice(n, this, " ", true);
        connect(&choice, &DialogNumberOftLane::signalNumberOftLane, this,
                &MyWindow::setNumberOftLane);
        const ConfigurationChoices choices = readConfigurationChoices(key);
        if (choices.board)
            state_.board = *choices.board;
        else if (n > 1)
            prompt().exec(&choice);
        else
            state_.board = 0;
        KameraAuswahl();
        hideInWorkspace(selection_);
        if (!selection_->loadCameraByMakerAndType(maker, type)) {
            showInWorkspace(selection_);
            return;
        }
        for (int p = 0; p < 2; ++p) {
            if (choices.openDisplay[p] && !control_->isDisplayOpen(p))
                control_->openDisplay(p);
            else if (!choices.openDisplay[p] && control_->isDisplayOpen(p))
                control_->closeDisplay(p);
        }
        if (choices.activePort) {
            selectPortLabel(*choices.activePort);
            state_.activePort = *choices.activePort;
        }
        if (configured() && fgLoadConfig(fg_, file.toLocal8Bit().constData()) < 0) {
            message(QString::fromStdString(fgLastErrorDescription(fg_)));
            repaintDisplay();
        }
    } else if (const auto buffers = applySettingsKeys(state_, key)) {
        control_->setNumberOfFramebuffers(*buffers);
    }
    applyPlacementKeys(state_, key, placement());
    placeWindow();
    moveToolbar(grab_bar_, state_.grabDock);
    moveToolbar(hardware_bar_, state_.hardwareDock);
}

void MyWindow::placeWindow() {
    resize(state_.width, state_.height);
    // The keys name the frame's corner and the frame goes there, whatever frame this desktop's
    // window manager draws: a window placed by its client corner would move by the difference
    // between the two desktops' frames at every start.
    move(state_.left - kFrameLeftInset, state_.top - kFrameTopInset);
}

WindowPlacement MyWindow::placement() const {
    return {frameGeometry().top(), frameGeometry().left(), width(), height()};
}
