// The About dialog, and the program's picture drawn in code for it and for the window icon.
#include "klxfinder/about_dialog.h"

#include "klxfinder/version.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

// Draws the program's picture at a requested pixel size and builds the About box around it, with
// the version text beside the picture. Everything is painted in code, so the picture needs no
// image file and the same drawing serves a small icon and the larger dialog.
QPixmap KLXFinderPicture(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Coordinates are on a 32 by 32 grid and u is the pixels per grid unit: size 64 gives u = 2,
    // so the pen is 4 pixels wide.
    const qreal u = size / 32.0;
    p.setPen(QPen(QColor(0, 70, 140), 2 * u));
    p.drawLine(QPointF(16 * u, 12 * u), QPointF(16 * u, 20 * u));
    p.drawLine(QPointF(6 * u, 20 * u), QPointF(26 * u, 20 * u));
    for (const qreal x : {6.0, 16.0, 26.0}) {
        p.drawLine(QPointF(x * u, 20 * u), QPointF(x * u, 24 * u));
        p.fillRect(QRectF((x - 3) * u, 24 * u, 6 * u, 5 * u), QColor(0, 70, 140));
    }
    p.fillRect(QRectF(9 * u, 3 * u, 14 * u, 9 * u), QColor(230, 120, 0));
    return pixmap;
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("About KLXFinder");
    auto* picture = new QLabel;
    picture->setPixmap(KLXFinderPicture(64));
    std::string version;
    // Without a build version the label shows the bare program name.
    version_ = new QLabel(klxfinder::ReadFileVersion(version) == 0
                              ? QString("KLXFinder %1").arg(QString::fromStdString(version))
                              : QString("KLXFinder"));
    auto* ok = new QPushButton("OK");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CAboutDlg::accept);
    auto* top = new QHBoxLayout;
    top->addWidget(picture);
    top->addWidget(version_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(ok, 0, Qt::AlignRight);
}

// Only the version label can be looked up; other ids give nullptr.
QWidget* CAboutDlg::GetDlgItem(int id) const {
    return id == kVersionText ? version_ : nullptr;
}
