// The SDK version text, the program's picture drawn in code, the timed splash window and the
// About box.
#include "tavrin_app/about.h"

#include "platform/clock.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

namespace tavrin {

namespace {

const char kNotice1[] = "Dozive vAZI SDK";
const char kNotice2[] = "All rights reserved.";

// The title in bold and the SDK version line.
void add_texts(QLabel* title, QLabel* version, const QString& text) {
    QFont bold = title->font();
    bold.setWeight(QFont::Bold);
    title->setFont(bold);
    title->setText(text);
    version->setText(QString("vAZI SDK Version ") + SdkVersion());
}

} // namespace

QString AppTitle() {
    return QString::asprintf("VZ Tavrin %d.%d", 2, 50);
}

const char* SdkVersion() {
    return "5.1.5.4563";
}

QPixmap TavrinPicture(QSize size) {
    QPixmap picture(size);
    QPainter p(&picture);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(12, 38, 84));
    sky.setColorAt(1, QColor(40, 110, 170));
    p.fillRect(picture.rect(), sky);
    // A lens and its beam: the player's picture.
    p.setRenderHint(QPainter::Antialiasing);
    const int r = size.height() / 3;
    const QPoint c(size.width() / 4, size.height() / 2);
    p.setPen(QPen(QColor(230, 235, 245), 3));
    p.setBrush(QColor(20, 20, 30));
    p.drawEllipse(c, r, r);
    p.setBrush(QColor(90, 160, 230));
    p.drawEllipse(c, r / 2, r / 2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 60));
    p.drawPolygon(QPolygon({c + QPoint(r, -r / 3), QPoint(size.width(), 0),
                            QPoint(size.width(), size.height()), c + QPoint(r, r / 3)}));
    // The name in the right half, as large as a sixth of the height where it fits whole with a
    // margin (whatever the desktop's sans-serif font is).
    const QString name = "VZ Tavrin";
    const int margin = std::max(2, size.width() / 32);
    const QRect room(size.width() / 2 + margin, margin, size.width() / 2 - 2 * margin,
                     size.height() - 2 * margin);
    QFont f("Sans Serif");
    f.setBold(true);
    for (int px = std::max(8, size.height() / 6); px >= 4; --px) {
        f.setPixelSize(px);
        const QRect needed = QFontMetrics(f).boundingRect(name);
        if (needed.width() <= room.width() && needed.height() <= room.height())
            break;
    }
    p.setPen(Qt::white);
    p.setFont(f);
    p.drawText(room, Qt::AlignCenter, name);
    return picture;
}

SplashDlg::SplashDlg(const QString& title, QWidget* parent)
    : TavrinDialog(parent, "", 398, 260, nullptr), timer_(new QTimer(this)) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    auto* picture = Add(new QLabel(this), -1, 7, 7, 385, 186);
    picture->setPixmap(TavrinPicture(picture->size()));
    auto* name = Add(new QLabel(this), 1165, 7, 200, 300, 10);
    auto* version = Add(new QLabel(this), 1166, 7, 214, 300, 8);
    Add(new QLabel(kNotice1, this), 1167, 7, 228, 300, 8);
    Add(new QLabel(kNotice2, this), 1168, 7, 240, 300, 8);
    add_texts(name, version, title);
    // The tick polls the clock, so that tests on virtual time need not wait.
    timer_->setInterval(50);
    connect(timer_, &QTimer::timeout, this, &SplashDlg::OnTimer);
}

void SplashDlg::showEvent(QShowEvent* event) {
    shown_at_ = platform::clock::now_ms();
    timer_->start();
    TavrinDialog::showEvent(event);
}

void SplashDlg::OnTimer() {
    if (platform::clock::now_ms() - shown_at_ < kShowMs)
        return;
    timer_->stop();
    done(1);
}

AboutBox::AboutBox(QWidget* parent) : TavrinDialog(parent, "", 266, 222, nullptr) {
    auto* picture = Add(new QLabel(this), -1, 7, 7, 251, 121);
    picture->setPixmap(TavrinPicture(picture->size()));
    auto* name = Add(new QLabel(this), 1165, 7, 138, 100, 8);
    auto* version = Add(new QLabel(this), 1166, 7, 153, 132, 8);
    Add(new QLabel(kNotice1, this), 1167, 7, 166, 80, 8);
    Add(new QLabel(kNotice2, this), 1168, 7, 179, 79, 8);
    auto* ok = Add(new QPushButton("OK", this), 1, 209, 201, 50, 14);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    QString title = "Tavrin";
    if (const auto* main = dynamic_cast<const AppTitleSource*>(parent))
        title = main->GetAppTitle();
    setWindowTitle("About " + title);
    add_texts(name, version, title);
}

} // namespace tavrin
