// The main window's status bar: camera and board texts, picture rates, display states, and the
// active-port timer that shows the ports' clock, link and trigger mode.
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

// Draws and refreshes the main window's status bar: its texts, picture rates, port indicators and
// display symbols. buildStatusBar has to run first, because it registers the labels in labels_
// under their object names and the fill gauge in fill_ by port and index, and the later updates
// reach the widgets only through these two. Camera, board and rate updates set a text and then let
// fitStatusBar raise the window's minimum width. The port checks instead read the grabber's
// parameters afresh on each call and recolour, enable or reopen accordingly.
QPixmap statePicture(int state) {
    QPixmap p(14, 14);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    const QColor c = state == 0   ? QColor(128, 128, 128)
                     : state == 1 ? QColor(255, 160, 0)
                                  : QColor(0, 0, 255);
    // State 1 gets a light grey box with an orange edge and core; the other states are filled in
    // their edge colour, and a value other than 0 or 1 comes out blue.
    painter.setBrush(state == 1 ? QColor(210, 210, 210) : c);
    painter.setPen(c);
    // With the one-pixel pen the box covers pixels 1 to 12, which leaves a transparent margin of
    // one pixel on each side of the 14.
    painter.drawRect(1, 1, 11, 11);
    if (state == 1)
        painter.fillRect(4, 4, 6, 6, c);
    return p;
}

// Modes 1 and 3 share a colour. An unknown mode gives a null pixmap, which checkAppletConfig takes
// as "keep the present icon".
QPixmap triggerModeIcon(int mode) {
    QColor c;
    switch (mode) {
    case 0:
        c = QColor("#009999");
        break;
    case 1:
    case 3:
        c = QColor("#ffcc00");
        break;
    case 2:
        c = QColor("#996633");
        break;
    default:
        return {};
    }
    QPixmap p(16, 16);
    p.fill(Qt::white);
    QPainter painter(&p);
    painter.fillRect(3, 1, 10, 6, c);
    painter.fillRect(3, 9, 10, 6, c);
    painter.setPen(Qt::black);
    // Dots at y = 1, 4, 7, 10 and 13 run down both sides, clear of the bars, which span x = 3 to
    // 12.
    for (int y = 1; y < 16; y += 3) {
        painter.drawPoint(1, y);
        painter.drawPoint(14, y);
    }
    return p;
}

// A free function has no tr(), so the translation context is named by hand. 12.5 gives "12.50";
// zero and negative rates give a plain "0".
QString rateText(double fps) {
    const QString word = QCoreApplication::translate("MyWindow", "Bilder/sec  ");
    return fps > 0 ? word + QString::number(fps, 'f', 2) : word + "0";
}

// The preferred width is a floor, not a limit: with 150 preferred, a text 170 wide asks for 170.
QSize StatusField::sizeHint() const {
    const QSize text = QLabel::sizeHint();
    return {std::max(preferred_, text.width()), text.height()};
}

QSize StatusField::minimumSizeHint() const {
    // Never narrower than its text: fields shrink toward it, never over each other.
    return QLabel::sizeHint();
}

void MyWindow::buildStatusBar() {
    QFont bold = font();
    // Weights on Qt 5's scale of 0 to 99, where 75 is bold and 50 is normal.
    bold.setWeight(75);
    QFont normal = font();
    normal.setWeight(50);
    // Fields stand from left to right in the order of these calls. The object name doubles as the
    // key in labels_, and fitStatusBar counts only widgets whose name is found there.
    auto add = [&](const char* name, const QString& text, const QFont& f, int width, int stretch,
                   Qt::Alignment align = Qt::AlignCenter) {
        auto* l = new StatusField(text, statusBar());
        l->setObjectName(name);
        l->setFont(f);
        l->setAlignment(align);
        l->setPreferredWidth(width);
        statusBar()->addPermanentWidget(l, stretch);
        labels_[name] = l;
        return l;
    };
    // The only field with a stretch factor, so it takes the width the others leave over.
    add("txtstatusBarStatus", "", bold, 0, 1, Qt::AlignLeft | Qt::AlignVCenter);
    add("txtstatusBarKameraHersteller", "", bold, 150, 0);
    add("txtstatusBarKameraTyp", "", bold, 180, 0);
    add("txtstatusBarBoardNo", "", bold, 100, 0);
    add("txtstatusBarPicPerSec_Port_A", "", normal, 150, 0);
    for (int port = 0; port < 2; ++port) {
        // A port text 43 pixels wide gives 43 + 3 - 40 = 6, so the indicators move right by 6; up
        // to 37 pixels they keep their base positions.
        const QString P = port == 0 ? "A" : "B";
        // The indicators start behind the port text, however wide the font draws it.
        const int shift = std::max(0, QFontMetrics(bold).horizontalAdvance("  Port" + P) + 3 - 40);
        QLabel* sel = add(port == 0 ? "txtstatusBarPortA" : "txtstatusBarPortB", "  Port" + P, bold,
                          0, 0, Qt::AlignLeft | Qt::AlignVCenter);
        // The indicators are placed by hand inside this label and do not count in its size hint,
        // so the width is fixed to hold them: the last one ends at 106 + shift.
        sel->setFixedWidth(113 + shift);
        sel->setAutoFillBackground(true);
        QPalette pal = sel->palette();
        pal.setColor(QPalette::Window, Qt::red);
        sel->setPalette(pal);
        sel->setEnabled(port == 0);
        auto letter = [&](const QString& name, const char* text, int x, const QColor& fg,
                          const QString& tip) {
            auto* l = new QLabel(text, sel);
            l->setObjectName(name);
            l->setGeometry(x + shift, 1, 8, 12);
            l->setFont(bold);
            l->setAlignment(Qt::AlignCenter);
            l->setAutoFillBackground(true);
            QPalette lp = l->palette();
            lp.setColor(QPalette::WindowText, fg);
            lp.setColor(QPalette::Window, Qt::red);
            l->setPalette(lp);
            l->setEnabled(false);
            l->setToolTip(tip);
            labels_[name] = l;
        };
        letter("statusFValPort" + P, "F", 40, Qt::blue, "FVal Port " + P);
        letter("statusLValPort" + P, "L", 49, Qt::blue, "LVal Port " + P);
        letter("statusExsyncPort" + P, "E", 58, Qt::blue, tr("Exsync an Port ") + P);
        for (int k = 0; k < 3; ++k) {
            auto* f = new QFrame(sel);
            f->setObjectName("statusFillPort" + P + "1");
            f->setFrameStyle(QFrame::Box | QFrame::Plain);
            // Six pixels wide at a step of five, so neighbouring frames share a border line.
            f->setGeometry(74 + shift + 5 * k, 1, 6, 12);
            f->setAutoFillBackground(true);
            f->setToolTip(tr("Bufferfüllstand Port ") + P);
            fill_[size_t(port)][size_t(k)] = f;
        }
        letter("statusOverFlowPort" + P, "O", 98, Qt::red, tr("Überlauf Port ") + P);
        QLabel* pic = add(port == 0 ? "PixmapLabeDisplayAStatus" : "PixmapLabeDisplayBStatus", "",
                          font(), 0, 0);
        pic->setPixmap(statePicture(0));
        pic->setToolTip(tr("Display Port ") + P + tr(" geschlossen"));
    }
    add("txtstatusBarPicPerSec_Port_B", "", normal, 150, 0);
}

// Disabling a port label also disables the indicators inside it. Qt brings back only those not
// disabled themselves when the label is enabled again.
void MyWindow::selectPortLabel(int port) {
    labels_["txtstatusBarPortA"]->setEnabled(port == 0);
    labels_["txtstatusBarPortB"]->setEnabled(port == 1);
}

// The firmware version goes into the visible text only, as in "type - 2.5"; state_ and
// camera_type_ keep the bare type.
void MyWindow::showCameraTexts(const QString& maker, const QString& type) {
    labels_["txtstatusBarKameraHersteller"]->setText(maker);
    state_.setLibraryFileName(type);
    QString t = type;
    if (fg_) {
        // -1 marks a number that was not filled in; if either still holds it, the version is left
        // off.
        int32_t a = -1, b = -1;
        fgGetParameter(fg_, kFirmwareVersionMajor, &a, 0);
        fgGetParameter(fg_, kFirmwareVersionMinor, &b, 0);
        if (a != -1 && b != -1)
            t = type + " - " + QString::number(a) + "." + QString::number(b);
    }
    labels_["txtstatusBarKameraTyp"]->setText(t);
    camera_type_ = type;
    fitStatusBar();
}

void MyWindow::showBoardText(const QString& text) {
    labels_["txtstatusBarBoardNo"]->setText(text);
    fitStatusBar();
}

void MyWindow::fitStatusBar() {
    // The window is never narrower than the status fields' texts side by side (with the bar's
    // spacing and its size grip).
    int need = 24;
    // Direct children only: the port letters are in labels_ too, but lie inside labels already
    // counted. isHidden() is false for fields of a window not yet shown, so they count as well.
    // Fields of 100 and 150 give 24 + 108 + 158 = 290.
    for (QWidget* w : statusBar()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!w->isHidden() && labels_.count(w->objectName()))
            need += std::max(w->minimumSizeHint().width(), w->minimumWidth()) + 8;
    // The minimum only grows; a shorter text later does not lower it.
    if (need > minimumWidth())
        setMinimumWidth(need);
}

void MyWindow::eventsetFramesPerSec(double fps, int port) {
    if (port == 0 || port == 1)
        labels_[port == 0 ? "txtstatusBarPicPerSec_Port_A" : "txtstatusBarPicPerSec_Port_B"]
            ->setText(rateText(fps));
    fitStatusBar();
}

void MyWindow::eventDisplayStatus(int port, int st) {
    // The check also guards the index into kTips below.
    if ((port != 0 && port != 1) || st < 0 || st > 2)
        return;
    const QString P = port == 0 ? "A" : "B";
    QLabel* pic = labels_[port == 0 ? "PixmapLabeDisplayAStatus" : "PixmapLabeDisplayBStatus"];
    pic->setPixmap(statePicture(st));
    static const char* kTips[3] = {" geschlossen", " geöffnet", " aktiv"};
    pic->setToolTip(tr("Display Port ") + P + tr(kTips[st]));
    // A display that is closed, or open but not active, would otherwise go on showing its last
    // rate.
    if (st < 2)
        labels_[port == 0 ? "txtstatusBarPicPerSec_Port_A" : "txtstatusBarPicPerSec_Port_B"]
            ->setText(rateText(0));
}

void MyWindow::eventAVIgestartet() {
    QLabel* s = labels_["txtstatusBarStatus"];
    // A text already standing there is kept, along with its colour.
    if (!s->text().isEmpty())
        return;
    QPalette p = s->palette();
    p.setColor(QPalette::WindowText, Qt::red);
    s->setPalette(p);
    s->setText(tr("AVI wird geschrieben"));
}

void MyWindow::setAktivPortdecTimer(bool on) {
    if (on)
        port_timer_->start(800);
    else
        port_timer_->stop();
}

void MyWindow::checkKameraPortInfo() {
    if (!fg_)
        return;
    for (int port = 0; port < 2; ++port) {
        const int link = param(usb2grabber::FG_LINKSTATUS, port);
        const QString P = port == 0 ? "A" : "B";
        // Asked silently, since a missing clock is shown by the red background here and needs no
        // message.
        const QColor bg = isCamClockExist(port, false) ? Qt::green : Qt::red;
        for (const QString& name :
             {"txtstatusBarPort" + P, "statusFValPort" + P, "statusLValPort" + P,
              "statusExsyncPort" + P, "statusOverFlowPort" + P}) {
            QLabel* l = labels_[name];
            QPalette p = l->palette();
            p.setColor(QPalette::Window, bg);
            l->setPalette(p);
        }
        // Each indicator follows one bit of the link status. A value of 134 (128 + 4 + 2) enables
        // L and F, leaves E and O disabled, and gives a fill level of 2.
        labels_["statusLValPort" + P]->setEnabled(link & 2);
        labels_["statusFValPort" + P]->setEnabled(link & 4);
        labels_["statusExsyncPort" + P]->setEnabled(link & 8);
        labels_["statusOverFlowPort" + P]->setEnabled(link & 32);
        // Bits 6 and 7 hold the fill level, 0 to 3, which is the number of frames painted blue
        // from the left.
        const int n = (link >> 6) & 3;
        for (int k = 0; k < 3; ++k) {
            QPalette p = fill_[size_t(port)][size_t(k)]->palette();
            // The empty colour comes from the application's palette, because the frame's own may
            // still hold the blue of an earlier pass.
            p.setColor(QPalette::Window,
                       k < n ? QColor(Qt::blue) : QApplication::palette().color(QPalette::Window));
            fill_[size_t(port)][size_t(k)]->setPalette(p);
        }
    }
}

void MyWindow::checkAppletConfig() {
    const int p = state_.activePort;
    if (!control_->isDisplayOpen(p))
        return;
    const int mode = param(usb2grabber::FG_TRIGGERMODE, p), w = param(usb2grabber::FG_WIDTH, p),
              h = param(usb2grabber::FG_HEIGHT, p);
    // During a recording the display is left alone; the sizes still differ afterwards, so a later
    // call makes the change.
    if ((control_->displayWidth(p) != w || control_->displayHeight(p) != h) &&
        !control_->isRecording(p)) {
        // Read before the close, which ends the grab.
        const bool wasGrabbing = control_->isGrabbing(p);
        closePortDisplay(p);
        // Set again after the close, so that the port stays the active one whatever closing did to
        // it.
        state_.activePort = p;
        control_->openDisplay(p);
        // The new picture size (set in the setup dialog, say) needs a new display; a grab it
        // ended is not silently gone.
        if (wasGrabbing) {
            applyCommandEvent(CommandEvent::GrabStopped);
            message(tr("Die Bildgröße hat sich geändert: die Aufnahme an Port %1 wurde "
                       "angehalten.\nMit Grab geht sie in der neuen Größe weiter.")
                        .arg(p == 0 ? "A" : "B"));
        }
    }
    // Asked again whether the display is open, since it may just have been closed and reopened
    // above.
    const QPixmap icon = triggerModeIcon(mode);
    if (!icon.isNull() && control_->isDisplayOpen(p))
        control_->setDisplayIcon(icon, p);
}

bool MyWindow::isCamClockExist(int port, bool messageOn) {
    // Without a grabber or with another port number the answer is false and no message appears,
    // even when messageOn is set.
    if (!fg_ || (port != 0 && port != 1))
        return false;
    if (param(usb2grabber::FG_CAMERACLOCK, port) == 1)
        return true;
    if (messageOn) {
        message(port == 0 ? tr("Es ist keine Kameraclock an Port A aktiv !")
                          : tr("Es ist keine Kameraclock an Port B aktiv !"));
        repaintDisplay();
    }
    return false;
}
