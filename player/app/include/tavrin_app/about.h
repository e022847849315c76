// The program's title and the SDK version it shows, its picture, the splash window of the
// start-up and the About box.
//
// GUI thread only (AppTitle and SdkVersion from any thread).
#pragma once

#include "tavrin_ui/dialog.h"

#include <QPixmap>

#include <cstdint>

class QLabel;
class QTimer;

namespace tavrin {

// "VZ Tavrin 2.50".
QString AppTitle();
// "5.1.5.4563".
const char* SdkVersion();
// The program's picture, painted at the given size.
QPixmap TavrinPicture(QSize size);

// The main dialog gives the About box its title through this.
class AppTitleSource {
public:
    virtual ~AppTitleSource() = default;
    virtual QString GetAppTitle() const = 0;
};

// Picture, title in bold, SDK version and two notice lines; closes itself with result 1 after
// 2500 ms on platform/clock.
class SplashDlg : public TavrinDialog {
    Q_OBJECT
public:
    explicit SplashDlg(const QString& title, QWidget* parent = nullptr);
    static constexpr std::uint64_t kShowMs = 2500;

    // Ends the dialog once its time is up (the timer's tick).
    void OnTimer();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QTimer* timer_;
    std::uint64_t shown_at_ = 0;
};

class AboutBox : public TavrinDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent = nullptr);
};

} // namespace tavrin
