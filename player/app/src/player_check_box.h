// A check box of the main dialog as the player drives it: the player may set it from the
// device's threads, so a change from another thread is carried over to the GUI thread.
#pragma once

#include "qtcall/qtcall.h"
#include "tavrin/player_controller.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QThread>

#include <atomic>

namespace tavrin {

class PlayerCheckBox : public QCheckBox, public ICheckBox {
public:
    PlayerCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {}

    bool IsWindowEnabled() const override { return enabled_; }
    void SetCheck(bool checked) override {
        // From a worker through our own hand-over, which the thread sanitizer can follow.
        vzqt::runOnThreadOf(
            this, [this, checked] { setChecked(checked); }, false);
    }

protected:
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::EnabledChange)
            enabled_ = isEnabled();
        QCheckBox::changeEvent(event);
    }

private:
    std::atomic<bool> enabled_{true};
};

} // namespace tavrin
